// New windows a page opens ($popup): the window rules keyed by the target's
// host or the opener's site, their exceptions, and the opener's own.
#include <algorithm>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/query.h"

namespace tovra::blocker {

bool EngineMatcher::blocks_window(const Request& r) {
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  if (v.popup_rules.empty()) return false;
  State& st = *state_;
  Query m{e, v, st};
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(RequestType::kDocument), st.url, c)) return false;

  std::vector<std::uint32_t>& hits = st.param_hits;  // the same scratch: one query at a time
  Query::host_keyed_rules(v.popup_keys, c, hits);
  bool blocked = false;
  for (std::uint32_t rule : hits) {
    const std::uint32_t id = v.popup_rules[rule];
    const NetFilter& f = v.filters[id];
    if (!m.unindexed_allows(f, c, false) || !m.test(id, c, kNoPosition)) continue;
    if (f.flags & kException) return false;
    blocked = true;
  }
  if (!blocked) return false;
  return !(c.src_known && (m.page_exceptions(r.source) & kTypeDocument));
}

}  // namespace tovra::blocker
