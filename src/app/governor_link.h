#pragma once
// The resource governor and monitor as the handler runs them: after each
// event and at the governor's own deadline, and when a tab goes to the back.
// Owns: AppState::governor_at.
// Thread: the loop only.
#include <cstddef>
#include <cstdint>

#include "app/app.h"

namespace tovra {

class GovernorLink {
 public:
  GovernorLink(AppDeps& d, AppState& s) : d_(d), s_(s) {}

  // Sleeps or unloads due tabs and keeps the next deadline.
  void refresh();
  // Runs the pass when its deadline is due; true when it ran.
  bool on_deadline(std::int64_t now);
  void tab_hidden(std::size_t index);
  void monitor_tick(std::uint32_t memory_mb);

 private:
  AppDeps& d_;
  AppState& s_;
};

}  // namespace tovra
