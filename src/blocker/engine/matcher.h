#pragma once
// Internal: the query machinery shared by request and cosmetic lookups.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"

namespace tovra::blocker {

struct UrlSpan {
  std::size_t host_b = 0, host_e = 0;
};

// Host bounds of "scheme://[user@]host[:port]...". False without a host.
bool split_url(std::string_view url, UrlSpan& out);

struct Matcher {
  const Engine& e;
  const EngineView& v;

  struct Ctx {
    std::string_view raw, url;  // original and lower-cased address
    std::size_t host_b = 0, host_e = 0;
    std::string_view host;
    std::string_view src_host;
    bool src_known = false;
    std::uint32_t type_bits = 0;
    int third = -1;
    // Names of the request host (plain suffixes, then entities such as
    // "example.*"), hashed for option lists; filled on first use. The
    // source's are kept in the scratch, across queries from one page.
    int n_req = -1, n_req_plain = 0;
    std::uint64_t req_h[32];
  };

  bool prepare(std::string_view url, std::string_view source, std::uint32_t type_bits,
               std::string& url_buf, Ctx& c);
  void collect_probes(const Ctx& c, bool with_source);
  void add_probe(std::uint32_t key, std::uint32_t pos);
  const std::uint32_t* lookup(std::span<const Slot> table, std::uint32_t key) const;
  static bool host_set_has(std::span<const std::uint64_t> set, std::uint64_t h);
  bool third_party(Ctx& c);
  // The registrable domain of a lower-case host, through a small cache.
  std::string_view registrable(std::string_view host);
  // Calls f(name) for each suffix of `host` and then each entity form of it.
  template <typename F>
  int each_name(std::string_view host, bool entities, F&& f);
  // Hashes of those names (seed 0); returns the count, plain ones first.
  int name_hashes(std::string_view host, std::uint64_t* out, int max, int* plain);
  bool options_match(const NetFilter& f, Ctx& c);
  bool pattern_match(const NetFilter& f, std::uint32_t pos, const Ctx& c);
  bool test(std::uint32_t id, Ctx& c, std::uint32_t pos);
  std::int64_t scan(std::span<const Slot> table, int no_token_base, Ctx& c, bool important_only,
                    std::uint32_t* matched_types);
  const std::uint64_t* key_bits(std::span<const Slot> table) const;
  // The page-level exception bits (document, elemhide, generichide,
  // specifichide) that apply to a page address.
  std::uint32_t page_exceptions(std::string_view page_url);
};

}  // namespace tovra::blocker
