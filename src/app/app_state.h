#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/events.h"
#include "api/webview.h"
#include "ui/address_bar.h"

namespace tovra {

// Instants below are milliseconds on the Clock's monotonic scale (Clock::now_ms).

enum class TabState { kAwake, kAsleep, kOff };
const char* tab_state_name(TabState s);  // "awake", "asleep", "off"

// What a tab showed before a navigation to another address started: a
// navigation that ends without a page of its own (a download, a stop) puts it back.
struct ShownPage {
  std::string url;
  std::string title;
  std::string icon;
};

struct Tab {
  std::uint64_t id = 0;
  std::string title;
  std::string url;
  std::string icon;
  std::unique_ptr<Webview> webview;  // absent while the tab is off
  double zoom = 1.0;
  bool loading = false;
  bool error_page = false;  // the last load failed: the engine shows its error page
  bool is_private = false;  // fixed at creation
  bool pinned = false;
  bool muted = false;
  TabState state = TabState::kOff;
  std::uint8_t group = 0;  // 0 = none, else 1..6
  std::int64_t last_active = 0;
  std::optional<std::int64_t> hidden_at;
  std::optional<std::int64_t> loaded_at;
  std::optional<std::int64_t> asleep_at;
  std::optional<ShownPage> before_nav;  // set while a navigation to another address runs
  std::optional<int> frame_cap;  // the saver's frame-cap script, while registered
  // The back and forward list kept while the tab has no webview (restored,
  // unloaded); handed to the next webview it gets.
  std::string history;
  // The tab whose page opened this one (0: none); its later children line up
  // behind it.
  std::uint64_t opener = 0;
};

// What the monitor's tick pass remembers from one tick to the next.
struct TickState {
  std::optional<std::int64_t> minimized_since;  // first tick that saw the window minimized
  // Bit i: tab i (below 64) played sound at the last tick. Only to notice a
  // change; the snapshot asks the webviews itself.
  std::uint64_t audible_mask = 0;
  bool game_engaged = false;  // the game-mode job limits are in force
  bool update_ready = false;  // an update was ready at the last tick
  bool operator==(const TickState&) const = default;
};

struct GroupInfo {
  std::string name;  // at most 24 characters
  bool collapsed = false;
  bool operator==(const GroupInfo&) const = default;
};

// Groups 1..6 (the number is also the colour). Other threads may read it, so
// every access goes through the lock; the loop is the only writer.
class GroupTable {
 public:
  static constexpr int kCount = 6;
  // Any n outside 1..6 reads as an empty entry and writes are dropped.
  GroupInfo get(int n) const;
  void set(int n, GroupInfo info);
  void set_name(int n, std::string name);
  void set_collapsed(int n, bool collapsed);
  void reset(int n);

 private:
  mutable std::mutex mu_;
  std::array<GroupInfo, kCount + 1> entries_;  // GUARDED_BY(mu_); entry 0 unused
};

struct ClosedTab {
  std::string url;
  std::string title;
  std::string icon;
  std::string history;     // as Tab::history
  std::size_t index = 0;   // where it stood in the strip
};

struct PopupState {
  std::unique_ptr<Webview> view;
  std::string kind;  // "" when none is open
  int anchor_x = 0;  // last context-click position, window coordinates
  int anchor_y = 0;
  // What the open context menu was asked for; its rows act on this, never
  // on what the menu page sends.
  std::optional<event::ContextMenu> context;
  std::string last_closed_kind;
  std::optional<std::int64_t> last_closed_at;
};

struct AppState {
  static constexpr std::size_t kClosedMax = 20;

  std::unique_ptr<Webview> toolbar;
  std::unique_ptr<Webview> side_panel;  // only while vertical_tabs is on
  PopupState popup;

  // Rows and highlight of the open suggestion popup; cleared with any popup.
  SuggestionState suggestions;

  std::vector<Tab> tabs;  // strip order; pinned tabs first
  std::optional<std::size_t> active;
  // The tab shown before the active one was selected: it gets the window
  // back when the active tab goes without having shown a page of its own.
  std::optional<std::uint64_t> shown_before;
  std::uint64_t next_id = 1;
  std::deque<ClosedTab> closed;  // newest last
  GroupTable groups;

  std::unordered_map<std::uint64_t, std::uint32_t> blocked_counts;
  // What each tab's page tried to open without the user asking, oldest first,
  // until its next page; the address bar shows the sign while there are any.
  std::unordered_map<std::uint64_t, std::vector<std::string>> blocked_popups;
  std::optional<std::string> start_url;

  std::optional<std::int64_t> ui_push_at;
  std::optional<std::int64_t> governor_at;
  std::optional<std::int64_t> save_at;

  // The monitor's tick pass keeps it; the handler stores what the pass returns.
  TickState tick;

  bool dirty = false;      // tabs or groups changed since the last save
  bool maximized = false;
  // In full screen the bars are hidden until the pointer reaches the top edge.
  bool fullscreen_bars = false;
  // The tab whose page shows an element full screen, and whether the window
  // was in full screen already (F11) when it was granted.
  std::optional<std::uint64_t> page_fullscreen_tab;
  bool fullscreen_before_page = false;
  // Some download started in this run: the toolbar keeps its downloads button.
  bool downloaded = false;
  std::string dismissed_update;  // for this run only
  // The user cleared all cookies and site data: the storage the engine gives
  // no way to clear while it runs goes once it has ended, as clear-on-exit does.
  bool wipe_at_exit = false;
  bool exit_requested = false;

  Tab* find_tab(std::uint64_t id);
  const Tab* find_tab(std::uint64_t id) const;
  std::optional<std::size_t> index_of(std::uint64_t id) const;
  Tab* active_tab();
  const Tab* active_tab() const;
  bool group_carried(int n) const;  // some tab carries group n
};

}  // namespace tovra
