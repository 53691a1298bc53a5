#pragma once
// The engine's cookies and cache, cleared at the user's word. The engine
// tells no cookie's age, so each one is stamped when this run first sees it
// (set by a site, or read from disk at start): "the last hour" right after a
// start also takes older cookies the engine reported then, never fewer.
#include <QNetworkCookie>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "api/services.h"
#include "core/clock.h"

class QWebEngineProfile;

namespace tovra::qt {

struct ShellContext;

// Thread: the loop (the GUI thread) only.
class SiteData final : public SiteDataControl {
 public:
  SiteData(ShellContext& ctx, const Clock& clock) : ctx_(ctx), clock_(clock) {}

  // Starts stamping the cookies of the two profiles. REQUIRES: they exist.
  void watch();
  void clear_cookies(std::int64_t since) override;
  void clear_cache() override;

 private:
  using Key = std::tuple<QByteArray, QString, QString, bool>;  // name, domain, path, private
  struct Seen {
    QNetworkCookie cookie;
    std::int64_t at = 0;
  };
  void watch(QWebEngineProfile* profile, bool is_private);

  ShellContext& ctx_;
  const Clock& clock_;
  std::map<Key, Seen> seen_;
  std::unique_ptr<QObject> connections_ = std::make_unique<QObject>();
};

}  // namespace tovra::qt
