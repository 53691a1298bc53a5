#include "app/governor_link.h"

namespace tovra {

void GovernorLink::refresh() { s_.governor_at = d_.services.governor.governor_pass(s_); }

bool GovernorLink::on_deadline(std::int64_t now) {
  if (!s_.governor_at || *s_.governor_at > now) return false;
  refresh();
  return true;
}

void GovernorLink::tab_hidden(std::size_t index) { d_.services.governor.on_tab_hidden(s_, index); }

void GovernorLink::monitor_tick(std::uint32_t memory_mb) {
  // What it changes the toolbar shows through the snapshot, compared after the event.
  d_.services.monitor.monitor_tick_pass(s_, memory_mb);
}

}  // namespace tovra
