#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <string_view>

namespace tovra {

class KnownIcons;

struct AppState;
struct Bookmark;

// What the snapshot needs from outside AppState, gathered by the caller.
struct SnapshotInputs {
  std::string lang;
  bool bookmarks_bar = false;
  bool vertical_tabs = false;
  bool home_button = false;
  std::string update;                // "" unless a ready update is not dismissed
  std::string save_error;            // "" unless saving the user's data keeps failing
  bool active_bookmarked = false;    // ignored for a private active tab
  bool active_shields_off = false;
  std::vector<Bookmark> bar;         // the first 40 bookmarks; used only with the bar on
  const KnownIcons* icons = nullptr;  // a bar bookmark's site icon, when one is known
};

struct TabCount {
  std::uint32_t awake = 0, asleep = 0, off = 0;
  bool operator==(const TabCount&) const = default;
};

inline constexpr std::size_t kBarBookmarks = 40;

// The toolbar's whole state as compact JSON. `counts` receives the tabs per
// state. Written straight to text: it is rebuilt on every push.
std::string build_snapshot(const AppState& state, const SnapshotInputs& in, TabCount* counts);

// "setState(" + snapshot + ")".
std::string snapshot_script(std::string_view snapshot_json);

// Appends `text` as a JSON string literal; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tovra
