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
  bool operator==(const SavedTab&) const = default;
};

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

// From the live state: qualifying tabs, "active" counting every tab, and the
// groups that some tab carries, in number order.
Session session_from_state(const AppState& state);

// Compact JSON, keys in the file's order.
std::string serialize_session(const Session& session);

// Accepts the object form and the array form ([tabs, active, groups]); the
// records inside may also be arrays in field order. Nothing when the text is
// not a session; missing members take their defaults.
std::optional<Session> parse_session(std::string_view text);

}  // namespace tovra
