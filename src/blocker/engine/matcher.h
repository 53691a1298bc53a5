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
    int n_src = -1, n_req = -1;
    std::uint64_t src_h[16];
    std::uint64_t req_h[16];
  };

  bool prepare(std::string_view url, std::string_view source, std::uint32_t type_bits,
               std::string& url_buf, Ctx& c);
  void collect_probes(const Ctx& c, bool with_source);
  void add_probe(std::uint32_t key);
  const std::uint32_t* lookup(std::span<const Slot> table, std::uint32_t key) const;
  static bool host_set_has(std::span<const std::uint64_t> set, std::uint64_t h);
  bool third_party(Ctx& c);
  int suffix_hashes(std::string_view host, bool entities, std::uint64_t* out, int max);
  bool options_match(const NetFilter& f, Ctx& c);
  bool pattern_match(const NetFilter& f, std::uint32_t index, const Ctx& c);
  bool test(std::uint32_t id, Ctx& c);
  std::int64_t scan(std::span<const Slot> table, int no_token_base, Ctx& c, bool important_only,
                    std::uint32_t* matched_types);
  // The page-level exception bits (document, elemhide, generichide,
  // specifichide) that apply to a page address.
  std::uint32_t page_exceptions(std::string_view page_url);
};

}  // namespace tovra::blocker
