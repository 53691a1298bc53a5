// Query parameters taken off an address ($removeparam): the rules that
// apply to it, the parameters each takes, and the exceptions that keep some.
#include <algorithm>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/query.h"

namespace tovra::blocker {
namespace {

using State = EngineMatcher::State;

// Whether the rule takes this parameter ("name=value" as written).
bool takes(State& st, const EngineView& v, std::uint32_t rule, std::string_view param) {
  const ParamRule& p = v.param_rules[rule];
  bool hit = true;
  if (p.mode == kParamName) {
    hit = param.substr(0, param.find('=')) == v.pool.substr(p.value_off, p.value_len);
  } else if (p.mode == kParamRegex) {
    // Sized on first use: most engines' queries never reach an expression.
    if (st.param_regex.size() != v.param_rules.size()) {
      st.param_regex.clear();
      st.param_regex.resize(v.param_rules.size());
    }
    hit = st.param_regex[rule].search(v.pool.substr(p.value_off, p.value_len), true, param);
  }
  return p.negated ? !hit : hit;
}

bool same_value(const EngineView& v, const ParamRule& a, const ParamRule& b) {
  return a.mode == b.mode && a.negated == b.negated &&
         v.pool.substr(a.value_off, a.value_len) == v.pool.substr(b.value_off, b.value_len);
}

// Calls f(parameter) for each non-empty "name=value" piece of a query.
template <typename F>
void each_param(std::string_view query, F&& f) {
  std::size_t i = 0;
  while (i <= query.size()) {
    std::size_t j = query.find('&', i);
    if (j == std::string_view::npos) j = query.size();
    if (j > i) f(query.substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace

bool Query::unindexed_allows(const NetFilter& f, Ctx& c, bool types) {
  if (types && !(f.types & c.type_bits)) return false;
  if (f.flags & (kFirstParty | kThirdParty)) {
    const bool third = third_party(c);
    if ((f.flags & kFirstParty) && third) return false;
    if ((f.flags & kThirdParty) && !third) return false;
  }
  if (f.flags & (kStrict1p | kStrict3p)) {
    const bool same = c.src_known && same_host(c);
    if ((f.flags & kStrict3p) && same) return false;
    if ((f.flags & kStrict1p) && !same) return false;
  }
  return true;
}

void Query::keyed_rules(std::span<const RuleKey> keys, std::uint64_t h, std::vector<std::uint32_t>& out) {
  auto it = std::lower_bound(keys.begin(), keys.end(), h,
                             [](const RuleKey& k, std::uint64_t x) { return k.name_hash < x; });
  for (; it != keys.end() && it->name_hash == h; ++it) out.push_back(it->rule);
}

void Query::host_keyed_rules(std::span<const RuleKey> keys, const Ctx& c, std::vector<std::uint32_t>& out) {
  out.clear();
  keyed_rules(keys, 0, out);
  each_suffix(c.host, [&](std::string_view h) { keyed_rules(keys, hash64(h, kSeedRedirectHost), out); });
  if (!c.src_host.empty()) {
    each_suffix(c.src_host, [&](std::string_view s) { keyed_rules(keys, hash64(s, kSeedRedirectSite), out); });
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<std::string> EngineMatcher::strip_params(const Request& r) {
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  if (v.param_rules.empty()) return std::nullopt;
  const std::size_t hash_at = std::min(r.url.find('#'), r.url.size());
  const std::size_t q_at = r.url.substr(0, hash_at).find('?');
  if (q_at == std::string_view::npos) return std::nullopt;
  const std::string_view query = r.url.substr(q_at + 1, hash_at - q_at - 1);

  // The rules worth testing: those keyed by a name the query holds, and
  // those asked about every query (expressions, negations, every parameter).
  State& st = *state_;
  st.param_hits.clear();
  auto keyed = [&](std::uint64_t h) { Query::keyed_rules(v.param_keys, h, st.param_hits); };
  keyed(0);
  each_param(query, [&](std::string_view p) { keyed(param_name_hash(p.substr(0, p.find('=')))); });
  if (st.param_hits.empty()) return std::nullopt;
  std::sort(st.param_hits.begin(), st.param_hits.end());
  st.param_hits.erase(std::unique(st.param_hits.begin(), st.param_hits.end()), st.param_hits.end());

  Query m{e, v, st};
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(r.type), st.url, c)) return std::nullopt;
  c.method = method_bit(r.method);
  // Keep only the rules whose pattern, types, party and domains hold.
  std::size_t kept = 0;
  bool any_removal = false;
  for (std::uint32_t rule : st.param_hits) {
    const std::uint32_t id = v.param_rules[rule].filter;
    const NetFilter& f = v.filters[id];
    if (!m.unindexed_allows(f, c) || !m.test(id, c, kNoPosition)) continue;
    st.param_hits[kept++] = rule;
    any_removal |= !(f.flags & kException);
  }
  st.param_hits.resize(kept);
  if (!any_removal) return std::nullopt;
  // A page allowed as a whole, or a frame inside one, keeps its addresses as they are.
  if (r.enclosing & kExceptDocument) return std::nullopt;
  if (c.src_known && (m.page_exceptions(r.source) & kTypeDocument)) return std::nullopt;

  // A removal stands unless an exception names the same value, or every value.
  auto excepted = [&](std::uint32_t rule) {
    for (std::uint32_t x : st.param_hits) {
      const ParamRule& p = v.param_rules[x];
      if (!(v.filters[p.filter].flags & kException)) continue;
      if ((p.mode == kParamAll && !p.negated) || same_value(v, p, v.param_rules[rule])) return true;
    }
    return false;
  };
  std::string out(r.url.substr(0, q_at));
  bool removed = false;
  char sep = '?';
  each_param(query, [&](std::string_view p) {
    bool drop = false;
    for (std::uint32_t rule : st.param_hits) {
      if (v.filters[v.param_rules[rule].filter].flags & kException) continue;
      if (takes(st, v, rule, p) && !excepted(rule)) {
        drop = true;
        break;
      }
    }
    if (drop) {
      removed = true;
      return;
    }
    out += sep;
    out += p;
    sep = '&';
  });
  if (!removed) return std::nullopt;
  out += r.url.substr(hash_at);
  return out;
}

}  // namespace tovra::blocker
