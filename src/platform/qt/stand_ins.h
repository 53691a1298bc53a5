#pragma once
// The stand-ins that answer blocked requests, served from a scheme of their
// own. A page's request is redirected there, so web pages can load from it:
// it answers nothing but stand-in resources, never one of our pages, and
// only at an address carrying this run's key, so a page cannot probe for it
// by name (to tell this browser apart, say).
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/page_policy.h"

namespace tovra::qt {

inline constexpr const char* kStandInScheme = "tovra-res";

// Registers the scheme with the engine. Must run before the application
// object exists.
void register_stand_in_scheme();

// Thread: the GUI thread (the engine's handler calls and the request
// interceptor both run there).
class StandInHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using Lookup = std::function<std::optional<StandIn>(std::string_view name)>;
  explicit StandInHandler(Lookup lookup, QObject* parent = nullptr);

  // Where a request answered by the stand-in `name` is sent.
  QUrl address_of(std::string_view name) const;
  // The name an address of ours names, or nothing for any other address
  // (another scheme, a wrong or missing key).
  std::optional<std::string> name_of(const QUrl& url) const;

  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // Refuses every later request; `lookup` may reach into state that ends first.
  void stop() { lookup_ = nullptr; }

 private:
  Lookup lookup_;
  QString key_;
};

}  // namespace tovra::qt
