#pragma once
// What the toolbar and side panel show: the snapshot of the state they see,
// sent only when it differs from the last one sent (or a view is new), so no
// handler has to remember to ask. Also publishes the tab counts per state.
// Owns: the last snapshot sent; AppState::ui_push_at (a push put off).
// Thread: the loop only.
#include <cstdint>
#include <string>

#include "app/app.h"

namespace tovra {

class Frame;
class Saver;

inline constexpr std::int64_t kMaximizePushDelayMs = 40;
inline constexpr std::int64_t kBlockedPushDelayMs = 150;

class ToolbarSync {
 public:
  ToolbarSync(AppDeps& d, AppState& s, Frame& frame, const Saver& saver)
      : d_(d), s_(s), frame_(frame), saver_(saver) {}

  // Sends the snapshot when it changed since the last one sent.
  void push_if_changed();
  // Sends it `delay_ms` from now at the latest (counts that change often).
  void push_within(std::int64_t delay_ms);
  // True when the push put off is due (it is then no longer pending).
  bool take_due(std::int64_t now);

 private:
  AppDeps& d_;
  AppState& s_;
  Frame& frame_;
  const Saver& saver_;
  std::string last_sent_;
  std::uint64_t views_seen_ = 0;
};

}  // namespace tovra
