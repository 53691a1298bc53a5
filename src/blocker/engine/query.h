#pragma once
// Internal: the query machinery shared by request and cosmetic lookups.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"
#include "blocker/engine/engine_internal.h"
#include "blocker/engine/psl.h"

namespace tovra::blocker {

// Zero bytes kept after the lower-cased address, so index entries can read
// their head bytes near the end, and literals be looked for 32 bytes at a
// time, without a bounds test.
inline constexpr std::size_t kUrlPadding = 32;

// Calls f(suffix) for the host and each parent: "a.b.c", "b.c", "c".
template <typename F>
void each_suffix(std::string_view host, F&& f) {
  std::size_t i = 0;
  for (;;) {
    f(host.substr(i));
    std::size_t dot = host.find('.', i);
    if (dot == std::string_view::npos || dot + 1 >= host.size()) return;
    i = dot + 1;
  }
}

// One query of a matcher: the engine it asks and the matcher's state.
struct Query {
  const Engine& e;
  const EngineView& v;
  EngineMatcher::State& st;

  struct Ctx {
    std::string_view raw, url;  // original and lower-cased address
    std::size_t host_b = 0, host_e = 0;
    std::string_view host;
    std::string_view src_host;
    // Hashes of the request host and each parent (seed kSeedHost), most
    // specific first: they key host rules and ask the host sets.
    int n_host = 0;
    std::uint64_t host_h[128];  // a host name has at most 127 labels
    bool src_known = false;
    std::uint32_t type_bits = 0;
    std::uint16_t method = 0;  // method_bit() of the request's method, 0 when unknown
    std::uint32_t reject = 0;  // meta bits that turn an entry away besides type and party
    int third = -1;
    // Names of the request host (plain suffixes, then entities such as
    // "example.*"), hashed for option lists; filled on first use. The
    // source's are kept in the scratch, across queries from one page.
    int n_req = -1, n_req_plain = 0;
    std::uint64_t req_h[32];
  };

  bool prepare(std::string_view url, std::string_view source, std::uint32_t type_bits,
               std::string& url_buf, Ctx& c);
  // Adds the probes of the host's names and the source's to the address's.
  void collect_probes(const Ctx& c);
  const std::uint32_t* lookup(std::span<const Slot> table, std::uint32_t key) const;
  static bool host_set_has(std::span<const std::uint64_t> set, std::uint64_t h);
  bool third_party(Ctx& c);
  // The registrable domain of a lower-case host, through a small cache.
  std::string_view registrable(std::string_view host);
  // The same, with the host's hash (seed kSeedHost) already at hand.
  std::string_view registrable(std::string_view host, std::uint64_t host_hash);
  // The registrable domain of the current query's source host.
  std::string_view source_site();
  // Whether the request goes to its source's own host (REQUIRES a known
  // source). Decided on the two hosts' hashes, as the host sets are.
  bool same_host(const Ctx& c) const { return c.host_h[0] == st.source->host_h; }
  // Calls f(name) for each suffix of `host` and then each entity form of it.
  template <typename F>
  int each_name(std::string_view host, bool entities, F&& f);
  // Hashes of those names (seed 0); returns the count, plain ones first.
  int name_hashes(std::string_view host, std::uint64_t* out, int max, int* plain);
  bool options_match(const NetFilter& f, Ctx& c);
  bool pattern_match(const NetFilter& f, std::uint32_t pos, const Ctx& c);
  bool test(std::uint32_t id, Ctx& c, std::uint32_t pos);
  // Types and party, which index entries decide for the rules in the tables,
  // for a rule kept out of them (parameter and stand-in rules).
  // A window has no request type: `types` false leaves them out.
  bool unindexed_allows(const NetFilter& f, Ctx& c, bool types = true);
  // Appends the rules a key list holds under hash `h`.
  static void keyed_rules(std::span<const RuleKey> keys, std::uint64_t h, std::vector<std::uint32_t>& out);
  // The rules of a host-keyed list (stand-ins, windows, skips) that may
  // apply: those asked every time, and those keyed by the request host or a
  // parent, or by the source's site or a parent; sorted, each once.
  static void host_keyed_rules(std::span<const RuleKey> keys, const Ctx& c, std::vector<std::uint32_t>& out);
  // The rule tables, in the order of the engine's key bit sets.
  enum class Table { kRequest, kPage, kOverride };
  // Gathers a table's candidates for the address into the scratch; returns
  // their count.
  std::size_t gather(Table table, Ctx& c);
  // Of the first n gathered candidates: the blocking rule that decides (an
  // $important one before any other; with important_only, only those), or
  // -1; and whether an exception applies.
  std::int64_t first_block(std::size_t n, Ctx& c, bool important_only);
  bool any_exception(std::size_t n, Ctx& c);
  // The page-level exception bits (document, elemhide, generichide,
  // specifichide) that apply to a page address.
  std::uint32_t page_exceptions(std::string_view page_url);
};

template <typename F>
int Query::each_name(std::string_view host, bool entities, F&& f) {
  int plain = 0;
  each_suffix(host, [&](std::string_view sfx) {
    f(sfx);
    ++plain;
  });
  if (!entities || is_ip_address(host)) return plain;
  // "www.example.co.uk" -> "www.example.*", "example.*".
  std::string_view reg = registrable(host);
  std::size_t dot = reg.find('.');
  if (dot == std::string_view::npos) return plain;
  std::size_t suffix_len = reg.size() - dot - 1;
  std::string_view stem = host.substr(0, host.size() - suffix_len);  // keeps the final '.'
  char buf[260];
  each_suffix(stem, [&](std::string_view sfx) {
    if (sfx.size() < dot + 1 || sfx.size() + 1 > sizeof buf) return;
    std::memcpy(buf, sfx.data(), sfx.size());
    buf[sfx.size()] = '*';
    f(std::string_view(buf, sfx.size() + 1));
  });
  return plain;
}

}  // namespace tovra::blocker
