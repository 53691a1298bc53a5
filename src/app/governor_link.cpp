#include "app/governor_link.h"

#include <utility>

#include "app/tab_strip.h"

namespace tovra {

void GovernorLink::refresh() {
  GovernorPlan plan = d_.services.governor.governor_pass(std::as_const(s_));
  tabs_.apply(plan.tabs);
  s_.governor_at = plan.next_at;
}

bool GovernorLink::on_deadline(std::int64_t now) {
  if (!s_.governor_at || *s_.governor_at > now) return false;
  refresh();
  return true;
}

void GovernorLink::monitor_tick(std::uint32_t memory_mb) {
  MonitorPlan plan = d_.services.monitor.monitor_tick_pass(std::as_const(s_), memory_mb);
  if (plan.tick) s_.tick = *plan.tick;
  tabs_.apply(plan.tabs);
  // What it changed the toolbar shows through the snapshot, compared after the event.
}

}  // namespace tovra
