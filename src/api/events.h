#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "api/page_policy.h"

namespace tovra {

// The event kinds, each with only what it carries.
namespace event {

struct TitleChanged {
  std::uint64_t tab_id = 0;
  std::string title;
};
struct Navigation {
  std::uint64_t tab_id = 0;
  std::string url;
  bool starting = false;
  bool error_page = false;  // a load that ended on the engine's error page
};
struct IconChanged {
  std::uint64_t tab_id = 0;
  std::string url;
};
// Who asked for an address to open decides what may open: see AppEvent::open_url.
enum class OpenFrom : std::uint8_t { kProgram, kPage, kUser };
struct OpenUrl {
  std::string url;
  OpenFrom from = OpenFrom::kProgram;
  std::uint64_t tab_id = 0;  // the tab whose page asked (kPage)
  bool background = false;   // a middle or Ctrl click: a tab behind the active one
  bool private_tab = false;  // the program asked for a private tab (kProgram)
  // kPage: the user's click or key asked for it; without one the page opens
  // nothing unless its site may.
  bool gesture = true;
  // kPage: the backend holds the new page open already, still tied to its
  // opener (window.opener); the tab's webview takes it over (WebviewOptions::adopt).
  std::uint64_t adopt = 0;
};
struct NavigateTab {
  std::uint64_t tab_id = 0;
  std::string url;
};
struct Key {
  std::string code;
};
struct ToolbarMessage {
  std::string json;
};
struct PageMessage {
  std::string json;
  std::uint64_t tab_id = 0;  // 0: the popup
  // For a message from a tab: the address of the page that posted it, read
  // by the backend when the message arrived ("" when unknown).
  std::string sender_url;
};
// A command the program sends itself (scripted runs, results it posts back).
struct ProgramMessage {
  std::string json;
};
struct BlockedRequest {
  std::uint64_t tab_id = 0;
};
struct EngineReload {};
struct MonitorTick {
  std::uint32_t memory_mb = 0;
};
struct DownloadChanged {
  bool started = false;
};
// The tab's page turned into a download before the tab ever showed a page of
// its own: there is nothing in it to keep.
struct TabOnlyDownloaded {
  std::uint64_t tab_id = 0;
};
// Bookmarks were imported off the loop; the count is published.
struct ImportDone {};
// A page of a content tab asks for a permission that the program's rules
// leave to the user. The tab's webview waits for the answer
// (Webview::answer_permission) under `request_id`, its own number for it.
struct PermissionRequest {
  std::uint64_t tab_id = 0;
  std::uint64_t request_id = 0;
  std::string origin;  // the asking page's origin, in the program's form
  PermissionKind kind = PermissionKind::kUnknown;
};
// The engine dropped a request before it was answered (the page went away).
struct PermissionCancelled {
  std::uint64_t tab_id = 0;
  std::uint64_t request_id = 0;
};
// The user pressed a mouse button in a tab's page, or moved the keyboard
// into it from the window: whatever floats over the page is done with.
// Only the window reports it, never the page, and never for the program's
// own focus calls.
struct PageFocused {
  std::uint64_t tab_id = 0;
};
// A tab's page asks to show one of its elements full screen (on), or has
// left it (off: its own exitFullscreen(), a navigation, the engine). The
// program answers an entry through the tab's webview; a page's exit is
// already done when it arrives.
struct PageFullScreen {
  std::uint64_t tab_id = 0;
  bool on = false;
};

// The user asked for the menu of a tab's page (right button, menu key) at
// (x, y), window coordinates. What lies there, in the program's form; each
// is empty when absent.
struct ContextMenu {
  std::uint64_t tab_id = 0;
  int x = 0, y = 0;
  std::string link;
  std::string link_text;
  std::string image;  // an image's address
  std::string selection;
  bool editable = false;  // a text field, where the editing rows belong
};

// A content tab's page sent a form with a password (or looks about to):
// the program may offer to keep it. The shell vouches for the tab and the
// frame's origin; the texts are the page's. Held in memory only.
struct PasswordSent {
  std::uint64_t tab_id = 0;
  std::string origin;  // the frame's, as login_origin gives it
  std::string username;
  std::string password;
  bool submitted = false;  // see PasswordAsk::submitted
};

}  // namespace event

// Every event the loop receives besides the window's own.
struct AppEvent {
  using Payload = std::variant<event::TitleChanged, event::Navigation, event::IconChanged, event::OpenUrl,
                               event::NavigateTab, event::Key, event::ToolbarMessage, event::PageMessage,
                               event::ProgramMessage, event::BlockedRequest, event::EngineReload,
                               event::MonitorTick, event::DownloadChanged, event::TabOnlyDownloaded,
                               event::ImportDone, event::PermissionRequest, event::PermissionCancelled,
                               event::PageFocused, event::PageFullScreen, event::ContextMenu, event::PasswordSent>;
  // In the order of Payload's alternatives.
  enum class Kind {
    kTitleChanged,
    kNavigation,
    kIconChanged,
    kOpenUrl,
    kNavigateTab,
    kKey,
    kToolbarMessage,
    kPageMessage,
    kProgramMessage,
    kBlockedRequest,
    kEngineReload,
    kMonitorTick,
    kDownloadChanged,
    kTabOnlyDownloaded,
    kImportDone,
    kPermissionRequest,
    kPermissionCancelled,
    kPageFocused,
    kPageFullScreen,
    kContextMenu,
    kPasswordSent,
  };

  Payload payload;

  Kind kind() const { return static_cast<Kind>(payload.index()); }
  // The event as kind T, or null when it is another kind.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&payload);
  }

  static AppEvent title_changed(std::uint64_t id, std::string title) {
    return {event::TitleChanged{id, std::move(title)}};
  }
  static AppEvent navigation(std::uint64_t id, std::string url, bool starting, bool error_page = false) {
    return {event::Navigation{id, std::move(url), starting, error_page}};
  }
  static AppEvent icon_changed(std::uint64_t id, std::string url) {
    return {event::IconChanged{id, std::move(url)}};
  }
  // An address to open in a new tab. Who asked decides what may open: another
  // program (command line, open queue) through open_url, a page's new-window
  // request through open_from_page, the user's own start-up list through
  // open_for_user. Only the last may name our own pages.
  static AppEvent open_url(std::string url, bool private_tab = false) {
    return {event::OpenUrl{std::move(url), event::OpenFrom::kProgram, 0, false, private_tab}};
  }
  static AppEvent open_from_page(std::string url, std::uint64_t tab_id, bool background = false,
                                 bool gesture = true, std::uint64_t adopt = 0) {
    return {event::OpenUrl{std::move(url), event::OpenFrom::kPage, tab_id, background, false, gesture, adopt}};
  }
  static AppEvent open_for_user(std::string url) { return {event::OpenUrl{std::move(url), event::OpenFrom::kUser}}; }
  static AppEvent navigate_tab(std::uint64_t id, std::string url) {
    return {event::NavigateTab{id, std::move(url)}};
  }
  static AppEvent key(std::string code) { return {event::Key{std::move(code)}}; }
  static AppEvent toolbar_message(std::string json) { return {event::ToolbarMessage{std::move(json)}}; }
  static AppEvent page_message(std::string json, std::uint64_t from_tab = 0) {
    return {event::PageMessage{std::move(json), from_tab, {}}};
  }
  static AppEvent page_message_from(std::string json, std::uint64_t tab, std::string sender) {
    return {event::PageMessage{std::move(json), tab, std::move(sender)}};
  }
  // A command from the program itself, never from a page: it may send any.
  static AppEvent program_message(std::string json) { return {event::ProgramMessage{std::move(json)}}; }
  static AppEvent blocked_request(std::uint64_t id) { return {event::BlockedRequest{id}}; }
  static AppEvent engine_reload() { return {event::EngineReload{}}; }
  static AppEvent monitor_tick(std::uint32_t mb) { return {event::MonitorTick{mb}}; }
  static AppEvent download_changed(bool started) { return {event::DownloadChanged{started}}; }
  static AppEvent tab_only_downloaded(std::uint64_t id) { return {event::TabOnlyDownloaded{id}}; }
  static AppEvent import_done() { return {event::ImportDone{}}; }
  static AppEvent permission_request(std::uint64_t tab, std::uint64_t request, std::string origin,
                                     PermissionKind kind) {
    return {event::PermissionRequest{tab, request, std::move(origin), kind}};
  }
  static AppEvent permission_cancelled(std::uint64_t tab, std::uint64_t request) {
    return {event::PermissionCancelled{tab, request}};
  }
  static AppEvent page_focused(std::uint64_t tab_id) { return {event::PageFocused{tab_id}}; }
  static AppEvent page_fullscreen(std::uint64_t id, bool on) { return {event::PageFullScreen{id, on}}; }
  static AppEvent context_menu(event::ContextMenu m) { return {std::move(m)}; }
  static AppEvent password_sent(event::PasswordSent p) { return {std::move(p)}; }
};

static_assert(std::variant_size_v<AppEvent::Payload> == static_cast<std::size_t>(AppEvent::Kind::kPasswordSent) + 1,
              "one Kind per alternative");

// The only way a background thread reaches the loop. Cheap to copy; posting
// after the loop has ended is silently dropped.
class EventProxy {
 public:
  virtual ~EventProxy() = default;
  virtual void post(AppEvent event) = 0;
};

}  // namespace tovra
