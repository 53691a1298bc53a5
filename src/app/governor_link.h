#pragma once
// The resource governor and monitor as the handler runs them: after each
// event, at the governor's own deadline and on every monitor tick. They
// return plans; the tab strip carries out what they decide for the tabs.
// Owns: AppState::governor_at, tick.
// Thread: the loop only.
#include <cstdint>

#include "app/app.h"

namespace tovra {

class TabStrip;

class GovernorLink {
 public:
  GovernorLink(AppDeps& d, AppState& s, TabStrip& tabs) : d_(d), s_(s), tabs_(tabs) {}

  // Sleeps or unloads due tabs and keeps the next deadline.
  void refresh();
  // Runs the pass when its deadline is due; true when it ran.
  bool on_deadline(std::int64_t now);
  void monitor_tick(std::uint32_t memory_mb);

 private:
  AppDeps& d_;
  AppState& s_;
  TabStrip& tabs_;
};

}  // namespace tovra
