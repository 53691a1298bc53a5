#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovra {

// Every event the loop receives besides the window's own.
struct AppEvent {
  enum class Kind {
    kTitleChanged,     // tab_id, text = title
    kNavigation,       // tab_id, text = URL, flag = starting; number = 1 when a load
                       // ended on the engine's error page
    kIconChanged,      // tab_id, text = icon URL
    kOpenUrl,          // text = URL; tab_id = the tab whose page asked (0: no page);
                       // flag = asked by the user (see open_url)
    kNavigateTab,      // tab_id, text = URL
    kKey,              // text = command code
    kToolbarMessage,   // text = JSON
    kBlockedRequest,   // tab_id
    kEngineReload,     // nothing
    kPageMessage,      // text = JSON; tab_id of the sending tab, 0 for the popup
    kMonitorTick,      // number = memory in MB
    kDownloadChanged,  // flag = started
    kImportDone,       // bookmarks were imported off the loop; the count is published
    kProgramMessage,   // text = JSON the program sends itself (scripted runs, results)
  };
  Kind kind;
  std::uint64_t tab_id = 0;
  std::string text{};
  bool flag = false;
  std::uint32_t number = 0;
  // For a PageMessage from a tab: the address of the page that posted it, read
  // by the backend when the message arrived ("" when unknown).
  std::string sender_url{};

  static AppEvent title_changed(std::uint64_t id, std::string title) {
    return {Kind::kTitleChanged, id, std::move(title)};
  }
  static AppEvent navigation(std::uint64_t id, std::string url, bool starting, bool error_page = false) {
    return {Kind::kNavigation, id, std::move(url), starting, error_page ? 1u : 0u};
  }
  static AppEvent icon_changed(std::uint64_t id, std::string url) {
    return {Kind::kIconChanged, id, std::move(url)};
  }
  // An address to open in a new tab. Who asked decides what may open: another
  // program (command line, open queue) through open_url, a page's new-window
  // request through open_from_page, the user's own start-up list through
  // open_for_user. Only the last may name our own pages.
  static AppEvent open_url(std::string url) { return {Kind::kOpenUrl, 0, std::move(url)}; }
  // `number` of an OpenUrl: the user asked for a tab behind the active one
  // (a middle or Ctrl click on a link).
  static constexpr std::uint32_t kOpenInBackground = 1;
  static AppEvent open_from_page(std::string url, std::uint64_t tab_id, bool background = false) {
    return {Kind::kOpenUrl, tab_id, std::move(url), false, background ? kOpenInBackground : 0};
  }
  static AppEvent open_for_user(std::string url) { return {Kind::kOpenUrl, 0, std::move(url), true}; }
  static AppEvent navigate_tab(std::uint64_t id, std::string url) {
    return {Kind::kNavigateTab, id, std::move(url)};
  }
  static AppEvent key(std::string code) { return {Kind::kKey, 0, std::move(code)}; }
  static AppEvent toolbar_message(std::string json) {
    return {Kind::kToolbarMessage, 0, std::move(json)};
  }
  static AppEvent page_message(std::string json, std::uint64_t from_tab = 0) {
    return {Kind::kPageMessage, from_tab, std::move(json)};
  }
  static AppEvent page_message_from(std::string json, std::uint64_t tab, std::string sender) {
    AppEvent e{Kind::kPageMessage, tab, std::move(json)};
    e.sender_url = std::move(sender);
    return e;
  }
  static AppEvent blocked_request(std::uint64_t id) { return {Kind::kBlockedRequest, id}; }
  static AppEvent engine_reload() { return {Kind::kEngineReload}; }
  static AppEvent monitor_tick(std::uint32_t mb) {
    return {Kind::kMonitorTick, 0, {}, false, mb};
  }
  static AppEvent download_changed(bool started) {
    return {Kind::kDownloadChanged, 0, {}, started};
  }
  static AppEvent import_done() { return {Kind::kImportDone}; }
  // A command from the program itself, never from a page: it may send any.
  static AppEvent program_message(std::string json) { return {Kind::kProgramMessage, 0, std::move(json)}; }
};

// The only way a background thread reaches the loop. Cheap to copy; posting
// after the loop has ended is silently dropped.
class EventProxy {
 public:
  virtual ~EventProxy() = default;
  virtual void post(AppEvent event) = 0;
};

}  // namespace tovra
