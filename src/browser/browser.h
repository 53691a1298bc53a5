#pragma once
// The program: the vault and local data, the page server, the content
// blocker, the event handler and the background threads, assembled once and
// owned here. A shell (Qt, or the headless one) supplies only the window, the
// webviews, the event loop and the platform services, then drives this.
#include <cstdint>
#include <memory>
#include <string>

#include "api/events.h"
#include "api/page_policy.h"
#include "api/password_asks.h"
#include "api/services.h"
#include "api/startup.h"
#include "api/webview.h"
#include "app/app.h"
#include "app/governor.h"
#include "core/clock.h"
#include "core/key_protector.h"
#include "data/bookmark_import.h"
#include "ui/page_server.h"

namespace tovra {

class App;
class DataStore;
class SettingsStore;
class Vault;

// What a shell provides. Every member outlives the Browser.
struct BrowserPlatform {
  Window& window;
  WebviewFactory& webviews;
  Desktop& desktop;
  // The loop's proxy: background threads post here, from any thread.
  EventProxy& proxy;
  // The same loop, for threads that may outlive it (the list refresh is
  // detached): its posts are dropped once the loop has ended.
  std::shared_ptr<EventProxy> lasting_proxy;
  KeyProtector& keys;  // protects the vault's key
  const Clock& clock;
  ShellServices services;
};

// Thread: constructed, started and finished on the loop thread; serve() and
// policy() are for the shell's callbacks on that same thread.
class Browser {
 public:
  // REQUIRES: ctx.settings set; `ctx` and `platform` outlive the Browser.
  Browser(const StartupContext& ctx, BrowserPlatform platform);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // After the window exists: creates the toolbar, restores the session,
  // loads the filter engine and starts the background threads.
  void start();
  // After the loop has ended: stops the threads, runs the exit steps and
  // returns the process's exit code.
  int finish();

  App& app();
  // What the shell's webviews ask about their pages. It outlives every
  // webview the handler made: the handler's tabs close before it goes.
  PagePolicy& policy();
  // For the shell's download reports.
  DataStore& data();
  // What the password script in content tabs asks, answered from the store.
  PasswordDesk& passwords();
  // The internal origin's response for one request.
  PageResponse serve(const std::string& url) const;

 private:
  struct Parts;
  const StartupContext& ctx_;
  BrowserPlatform platform_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tovra
