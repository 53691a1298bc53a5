#pragma once
// The channel between the password script in a content tab's frames and the
// program. Like the content channel it is a scheme of ours asked from the
// script's isolated world, but its key is the asking page's own: each engine
// page gets a script with a key of its own, so an ask names its tab by a fact
// the program made, never by what a page says. The scheme is installed on
// the persistent profile only, and private pages get no script: a private
// tab cannot ask at all.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <map>

#include "api/password_asks.h"

namespace tovra::qt {

class Page;

inline constexpr const char* kPasswordScheme = "tovra-pw";

// Registers the scheme with the engine. Must run before the application
// object exists.
void register_password_scheme();

// Thread: the GUI thread (the engine calls the handler there).
class PasswordChannel final : public QWebEngineUrlSchemeHandler {
 public:
  explicit PasswordChannel(PasswordDesk* desk, QObject* parent = nullptr);

  // The script for `page`'s frames, with a fresh key that names it.
  QString script_for(Page* page);

  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // Refuses every later request; the desk may go first.
  void stop() { desk_ = nullptr; }

 private:
  PasswordDesk* desk_;
  std::map<QByteArray, QPointer<Page>> pages_;
};

}  // namespace tovra::qt
