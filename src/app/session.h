#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

struct AppState;
struct Tab;

struct SavedTab {
  std::string url;
  std::string title;
  bool pinned = false;
  int group = 0;  // 0..6
  std::string icon;     // the site icon's address, http(s) only; "" when none
  std::string history;  // the webview's back and forward list (Webview::history_state)
  bool operator==(const SavedTab&) const = default;
};

// The format the writer produces. Version 1 (no "v" key) carried neither
// icons nor back and forward lists; its files still read.
inline constexpr int kSessionVersion = 2;
// What one tab may bring back: a larger list, or a longer icon address, is
// dropped on both sides and the tab keeps its plain address.
inline constexpr std::size_t kSavedHistoryMax = 256 * 1024;
inline constexpr std::size_t kSavedIconMax = 2048;

struct GroupSaved {
  int n = 0;  // 1..6
  std::string name;
  bool collapsed = false;
  bool operator==(const GroupSaved&) const = default;
};

// The plain content of "session.json".
struct Session {
  std::vector<SavedTab> tabs;
  std::uint64_t active = 0;  // index in the whole tab list at save time; not used on restore
  std::vector<GroupSaved> groups;
  bool operator==(const Session&) const = default;
};

// Only tabs that are not private, whose URL is at least 4 long, begins with
// "http" and is not one of our own pages.
bool tab_is_saved(const Tab& tab);

// What of a tab's icon and history a session keeps: an icon that is not a
// web address, or a value over its bound, becomes "".
std::string savable_icon(std::string_view icon);
std::string savable_history(std::string_view history);

// From the live state: qualifying tabs, "active" counting every tab, and the
// groups that some tab carries, in number order.
Session session_from_state(const AppState& state);

// Compact JSON, keys in the file's order, the version last.
std::string serialize_session(const Session& session);

// Accepts the object form and the array form ([tabs, active, groups]); the
// records inside may also be arrays in field order. Nothing when the text is
// not a session; missing members take their defaults.
std::optional<Session> parse_session(std::string_view text);

}  // namespace tovra
