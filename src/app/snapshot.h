#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace tovra {

struct AppState;
struct Bookmark;

// What the snapshot needs from outside AppState, gathered by the caller.
struct SnapshotInputs {
  std::string lang;
  bool bookmarks_bar = false;
  bool vertical_tabs = false;
  std::string update;                // "" unless a ready update is not dismissed
  bool active_bookmarked = false;    // ignored for a private active tab
  bool active_shields_off = false;
  std::vector<Bookmark> bar;         // the first 40 bookmarks; used only with the bar on
};

struct TabCount {
  std::uint32_t awake = 0, asleep = 0, off = 0;
  bool operator==(const TabCount&) const = default;
};

inline constexpr std::size_t kBarBookmarks = 40;

// The toolbar's whole state. `counts` receives the tabs per state.
json::Json build_snapshot(const AppState& state, const SnapshotInputs& in, TabCount* counts);

// "setState(" + compact JSON + ")".
std::string snapshot_script(const json::Json& snapshot);

}  // namespace tovra
