#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "api/events.h"
#include "api/page_policy.h"
#include "api/webview.h"

class QWebEngineProfile;
class QWebEngineDownloadRequest;

namespace tovra {
class DataStore;
}

namespace tovra::qt {

class Page;
class Downloads;
class SchemeHandler;
class StandInHandler;
class ContentChannel;
class PasswordChannel;

// What every webview of the window shares: the two profiles, the host
// widget, the loop's proxy, the program's page policy, and the process-wide
// colour scheme.
// Owned by the shell for the whole run; every webview is gone before it is.
struct ShellContext {
  QWidget* host = nullptr;                  // the main window
  QWebEngineProfile* profile = nullptr;     // persistent, "profile" in the data directory
  QWebEngineProfile* private_profile = nullptr;  // off the record
  EventProxy* proxy = nullptr;
  PagePolicy* policy = nullptr;  // REQUIRES: set before the first webview exists
  DataStore* data = nullptr;     // downloads are recorded here; set with the policy
  Downloads* downloads = nullptr;  // REQUIRES: set before the profiles are made
  SchemeHandler* scheme = nullptr;  // REQUIRES: set before the first webview exists
  StandInHandler* stand_ins = nullptr;  // REQUIRES: set before the profiles are made
  ContentChannel* content = nullptr;    // the frames' content scripts; set before the profiles are made
  PasswordChannel* passwords = nullptr;  // the password scripts; set before the profiles are made
  // The scheme the engine was started with (its answer to prefers-color-scheme).
  ColorScheme process_scheme = ColorScheme::kLight;
  bool system_dark = false;      // what "auto" means for this run
  // The tab whose page shows an element full screen (0: none), for the key
  // that leaves it.
  std::uint64_t fullscreen_tab = 0;
  QString qwebchannel_js;
  // Pages opened for a page (window.open with a size) that wait for the tab
  // the program makes for them, by the number the OpenUrl event carries.
  std::map<std::uint64_t, QPointer<Page>> held_pages;
  std::uint64_t last_held = 0;
  // Whether the interface speaks Norwegian now (the setting, else the system).
  std::function<bool()> norwegian;
  // The tab whose next download asks where it goes ("Save … as"), until when.
  std::uint64_t save_as_tab = 0;
  std::int64_t save_as_until_ms = 0;
};

// "dark", "light" or "" (no override needed) for a page that should show
// `wanted` in an engine started with `process`.
QString scheme_override_mode(ColorScheme wanted, ColorScheme process, bool system_dark);

}  // namespace tovra::qt
