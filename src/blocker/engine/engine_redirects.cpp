// Stand-ins for blocked requests ($redirect, $redirect-rule): which rules
// answer this request, which of them exceptions cancel, and which wins.
#include <algorithm>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/query.h"
#include "blocker/engine/url_skip.h"

namespace tovra::blocker {

std::optional<std::string_view> EngineMatcher::stand_in(const Request& r) {
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  if (v.redirect_rules.empty()) return std::nullopt;
  State& st = *state_;
  Query m{e, v, st};
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(r.type), st.url, c)) return std::nullopt;
  c.method = method_bit(r.method);

  std::vector<std::uint32_t>& hits = st.param_hits;  // the same scratch: one query at a time
  Query::host_keyed_rules(v.redirect_keys, c, hits);
  if (hits.empty()) return std::nullopt;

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

std::optional<std::string> EngineMatcher::skip_target(const Request& r) {
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  if (v.skip_rules.empty()) return std::nullopt;
  State& st = *state_;
  Query m{e, v, st};
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(RequestType::kDocument), st.url, c)) {
    return std::nullopt;
  }
  std::vector<std::uint32_t>& hits = st.param_hits;
  Query::host_keyed_rules(v.skip_keys, c, hits);
  const RedirectRule* first = nullptr;
  for (std::uint32_t rule : hits) {
    const RedirectRule& rr = v.skip_rules[rule];
    const NetFilter& f = v.filters[rr.filter];
    if (!m.unindexed_allows(f, c) || !m.test(rr.filter, c, kNoPosition)) continue;
    if (f.flags & kException) return std::nullopt;
    if (!first) first = &rr;
  }
  if (!first) return std::nullopt;
  if (c.src_known && (m.page_exceptions(r.source) & kTypeDocument)) return std::nullopt;
  std::optional<std::string> to = follow_skip_steps(r.url, v.pool.substr(first->name_off, first->name_len));
  if (to && *to == r.url) return std::nullopt;
  return to;
}

}  // namespace tovra::blocker
