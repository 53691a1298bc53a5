// What a rule's party and option lists say about a request: registrable
// domains, names and their entity forms, and the include/exclude decisions.
#include <algorithm>
#include <cstring>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/psl.h"
#include "blocker/engine/query.h"

namespace tovra::blocker {

// An address whose page is unknown ("about:blank", empty) is judged as a
// third party of everything: such requests come from frames and popups that
// the page did not identify, and treating them as foreign is the careful side.
inline constexpr bool kUnknownOriginIsThirdParty = true;

std::string_view Query::registrable(std::string_view host) {
  return registrable(host, hash64(host, kSeedHost));
}

std::string_view Query::registrable(std::string_view host, std::uint64_t key) {
  EngineMatcher::State& s = st;
  EngineMatcher::State::RegEntry& entry = s.reg_cache[key & (EngineMatcher::State::kRegCacheSize - 1)];
  if (entry.key == key && entry.off <= host.size()) return host.substr(entry.off);
  std::string_view reg = e.psl_->registrable(host);
  entry.key = key;
  entry.off = static_cast<std::uint32_t>(host.size() - reg.size());
  return reg;
}

bool Query::third_party(Ctx& c) {
  if (c.third < 0) {
    if (!c.src_known) c.third = kUnknownOriginIsThirdParty;
    else if (same_host(c)) c.third = 0;  // most requests go to their own page's host
    else c.third = registrable(c.host, c.host_h[0]) != source_site();
  }
  return c.third;
}

std::string_view Query::source_site() {
  EngineMatcher::State::Source& src = *st.source;
  if (src.site_off < 0) {
    src.site_off = static_cast<int>(src.host.size() - registrable(src.host, src.host_h).size());
  }
  return std::string_view(src.host).substr(static_cast<std::size_t>(src.site_off));
}

int Query::name_hashes(std::string_view host, std::uint64_t* out, int max, int* plain) {
  int n = 0;
  *plain = each_name(host, true, [&](std::string_view name) {
    if (n < max) out[n++] = hash64(name, kSeedName);
  });
  *plain = std::min(*plain, n);
  return n;
}

namespace {

// The most specific listed name decides; with none, only an all-negative list applies.
bool decide(const std::uint64_t* hashes, int n, const std::uint64_t* inc, std::uint16_t n_inc,
            const std::uint64_t* exc, std::uint16_t n_exc) {
  for (int i = 0; i < n; ++i) {
    if (n_exc && std::binary_search(exc, exc + n_exc, hashes[i])) return false;
    if (n_inc && std::binary_search(inc, inc + n_inc, hashes[i])) return true;
  }
  return n_inc == 0;
}

}  // namespace

bool Query::options_match(const NetFilter& f, Ctx& c) {
  OptHeader h;
  std::memcpy(&h, &v.opts[f.opt_off], sizeof h);
  const std::uint64_t* from_inc = &v.opts[f.opt_off + 2];
  const std::uint64_t* from_exc = from_inc + h.from_inc;
  const std::uint64_t* to_inc = from_exc + h.from_exc;
  const std::uint64_t* to_exc = to_inc + h.to_inc;
  const std::uint64_t* deny = to_exc + h.to_exc;
  if (h.methods && !(h.methods & c.method)) return false;
  if (h.from_inc || h.from_exc) {
    if (!c.src_known) {
      if (h.from_inc) return false;
    } else {
      EngineMatcher::State::Source& src = *st.source;
      if (src.n_names < 0) src.n_names = name_hashes(c.src_host, src.name_h, 32, &src.n_names_plain);
      int n = h.entity_from ? src.n_names : src.n_names_plain;
      if (!decide(src.name_h, n, from_inc, h.from_inc, from_exc, h.from_exc)) return false;
    }
  }
  if (h.to_inc || h.to_exc || h.deny) {
    // The host's own names are its hashes from reading the address; only
    // entity forms ("example.*") need more.
    const std::uint64_t* names = c.host_h;
    int n = c.n_host;
    if (h.entity_to) {
      if (c.n_req < 0) c.n_req = name_hashes(c.host, c.req_h, 32, &c.n_req_plain);
      names = c.req_h;
      n = c.n_req;
    }
    if ((h.to_inc || h.to_exc) && !decide(names, n, to_inc, h.to_inc, to_exc, h.to_exc)) return false;
    for (int i = 0; i < c.n_host && h.deny; ++i) {
      if (std::binary_search(deny, deny + h.deny, c.host_h[i])) return false;
    }
  }
  return true;
}

}  // namespace tovra::blocker
