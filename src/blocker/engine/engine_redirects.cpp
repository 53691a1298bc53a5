// Stand-ins for blocked requests ($redirect, $redirect-rule): which rules
// answer this request, which of them exceptions cancel, and which wins.
#include <algorithm>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/query.h"

namespace tovra::blocker {

std::optional<std::string_view> EngineMatcher::stand_in(const Request& r) {
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  if (v.redirect_rules.empty()) return std::nullopt;
  State& st = *state_;
  Query m{e, v, st};
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(r.type), st.url, c)) return std::nullopt;

  std::vector<std::uint32_t>& hits = st.param_hits;  // the same scratch: one query at a time
  hits.clear();
  Query::keyed_rules(v.redirect_keys, 0, hits);
  each_suffix(c.host, [&](std::string_view h) { Query::keyed_rules(v.redirect_keys, hash64(h, kSeedRedirectHost), hits); });
  if (!c.src_host.empty()) {
    each_suffix(c.src_host,
                [&](std::string_view s) { Query::keyed_rules(v.redirect_keys, hash64(s, kSeedRedirectSite), hits); });
  }
  if (hits.empty()) return std::nullopt;
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());

  auto name_of = [&](const RedirectRule& rr) { return v.pool.substr(rr.name_off, rr.name_len); };
  std::size_t kept = 0;
  bool cancel_all = false;
  for (std::uint32_t rule : hits) {
    const RedirectRule& rr = v.redirect_rules[rule];
    const NetFilter& f = v.filters[rr.filter];
    if (!m.unindexed_allows(f, c) || !m.test(rr.filter, c, kNoPosition)) continue;
    if ((f.flags & kException) && rr.name_len == 0) cancel_all = true;
    hits[kept++] = rule;
  }
  hits.resize(kept);
  if (cancel_all) return std::nullopt;
  auto cancelled = [&](std::string_view name) {
    for (std::uint32_t x : hits) {
      const RedirectRule& rr = v.redirect_rules[x];
      if ((v.filters[rr.filter].flags & kException) && name_of(rr) == name) return true;
    }
    return false;
  };
  // The highest priority wins; among equals, the rule the lists gave first.
  const RedirectRule* best = nullptr;
  for (std::uint32_t rule : hits) {
    const RedirectRule& rr = v.redirect_rules[rule];
    if (v.filters[rr.filter].flags & kException) continue;
    if ((best && rr.priority <= best->priority) || cancelled(name_of(rr))) continue;
    best = &rr;
  }
  if (!best) return std::nullopt;
  return name_of(*best);
}

}  // namespace tovra::blocker
