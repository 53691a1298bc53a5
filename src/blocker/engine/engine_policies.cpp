// Document policies ($csp, $permissions): the rules keyed by the document's
// host or the page's site, and the exceptions that cancel one text or all
// of a kind.
#include <algorithm>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/filter_parser.h"
#include "blocker/engine/query.h"

namespace tovra::blocker {

DocumentPolicies EngineMatcher::document_policies(const Request& r) {
  DocumentPolicies out;
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  if (v.policy_rules.empty()) return out;
  State& st = *state_;
  Query m{e, v, st};
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(r.type), st.url, c)) return out;

  std::vector<std::uint32_t>& hits = st.param_hits;  // the same scratch: one query at a time
  Query::host_keyed_rules(v.policy_keys, c, hits);
  std::size_t kept = 0;
  bool cancel_all[3] = {false, false, false};
  for (std::uint32_t rule : hits) {
    const RedirectRule& rr = v.policy_rules[rule];
    const NetFilter& f = v.filters[rr.filter];
    if (!m.unindexed_allows(f, c) || !m.test(rr.filter, c, kNoPosition)) continue;
    if ((f.flags & kException) && rr.name_len == 0) cancel_all[rr.priority] = true;
    hits[kept++] = rule;
  }
  hits.resize(kept);
  if (hits.empty()) return out;
  if (c.src_known && (m.page_exceptions(r.source) & kTypeDocument)) return out;
  auto text_of = [&](const RedirectRule& rr) { return v.pool.substr(rr.name_off, rr.name_len); };
  auto cancelled = [&](const RedirectRule& rule) {
    if (cancel_all[rule.priority]) return true;
    return std::any_of(hits.begin(), hits.end(), [&](std::uint32_t x) {
      const RedirectRule& rr = v.policy_rules[x];
      return (v.filters[rr.filter].flags & kException) && rr.priority == rule.priority && text_of(rr) == text_of(rule);
    });
  };
  for (std::uint32_t rule : hits) {
    const RedirectRule& rr = v.policy_rules[rule];
    if ((v.filters[rr.filter].flags & kException) || cancelled(rr)) continue;
    std::vector<std::string_view>& to = rr.priority == kPolicyCsp ? out.csp : out.permissions;
    if (std::find(to.begin(), to.end(), text_of(rr)) == to.end()) to.push_back(text_of(rr));
  }
  return out;
}

}  // namespace tovra::blocker
