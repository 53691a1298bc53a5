#pragma once
// Shared between the engine's translation units; not part of its interface.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"
#include "blocker/engine/lazy_regex.h"

namespace re2 {
class RE2;
}

namespace tovra::blocker {


// The image as 8-byte words: header then body.
std::vector<std::uint64_t> build_image(std::span<const ListInput> lists, BuildStats& stats);

// Where the image lives: owned words or a read-only file mapping.
struct Engine::Storage {
  std::vector<std::uint64_t> words;
  void* map = nullptr;
  std::size_t map_size = 0;
  const char* data = nullptr;
  std::size_t size = 0;
  ~Storage();
};

inline constexpr std::size_t kHostBitsWords = 16384;  // 2^20 bits
inline bool host_bit(const std::vector<std::uint64_t>& bits, std::uint64_t h) {
  std::uint64_t b = h >> 40;  // bits the set's own slot index does not use
  return bits[(b >> 6) & (kHostBitsWords - 1)] & (1ull << (b & 63));
}
inline constexpr std::uint32_t kNoPosition = 0xffffffffu;
// The set of prefix keys the tables use (see kSecPrefixKeys): few enough for
// 4 096 bits, which stay in the nearest cache.
inline constexpr std::size_t kPrefixBitsWords = 64;
inline void set_prefix_bit(std::uint64_t* bits, std::uint32_t key) {
  bits[(key >> 6) % kPrefixBitsWords] |= std::uint64_t{1} << (key & 63);
}
inline std::uint64_t prefix_bit(const std::uint64_t* bits, std::uint32_t key) {
  return (bits[(key >> 6) % kPrefixBitsWords] >> (key & 63)) & 1;
}
// A table's key filter: each key sets two bits of one 64-bit word, so an
// absent key gets through about one time in a hundred and fifty at the cost
// of one load.
inline std::uint64_t key_bits_of(std::uint32_t key) {
  return (1ull << (key & 63)) | (1ull << ((key >> 6) & 63));
}
inline std::uint32_t key_bits_word(std::uint32_t key) { return key >> 12; }

// A table key to look up, with where its token starts in the address
// (kNoPosition for host and site keys).
struct Probe {
  std::uint32_t key;
  std::uint32_t pos;
};

// A matcher's working memory and caches, reused so a warm query allocates
// nothing. Everything here that depends on the engine is dropped by reset().
struct EngineMatcher::State {
  State();
  // Forgets what was learnt from an engine (sources, page bits, regular
  // expressions) and sizes the expression cache for `regex_count`.
  void reset(std::size_t regex_count);
  std::size_t memory_bytes() const;

  std::string url;  // lower-cased request address
  // Grown to the longest address met, so a query allocates nothing once warm.
  std::vector<Probe> probes;
  std::vector<std::uint64_t> token_bits;
  // The stages of a table scan (see Query::gather).
  struct ListRef {
    const std::uint32_t* list;
    std::uint32_t pos;
  };
  struct Cand {
    std::uint32_t id, pos, meta;
  };
  std::vector<Probe> hits;
  std::vector<ListRef> lists;
  std::vector<Cand> cands;
  std::size_t n_probes = 0;
  // What recent source addresses gave: a page and its frames issue their
  // requests in turns, and a source's names, hashes and page-level exception
  // bits cost more than the rest of a query.
  struct Source {
    std::string address;  // as the request gave it
    bool valid = false;
    bool known = false;   // whether it has a host
    std::string host;     // lower-cased
    std::uint64_t host_h = 0;  // its hash, seed kSeedHost
    int site_off = -1;    // where its registrable domain starts; -1 until first needed
    int n_from = -1;      // from-keys of the host's names; -1 until first needed
    std::uint32_t from_keys[64];
    int n_names = -1, n_names_plain = 0;  // option-list hashes; -1 until first needed
    std::uint64_t name_h[32];
    bool have_page_bits = false;  // page-level exception bits of the address
    std::uint32_t page_bits = 0;
  };
  static constexpr std::size_t kSources = 8;
  Source sources[kSources];
  std::size_t next_source = 0;  // the entry a new source replaces
  Source* source = nullptr;     // the current query's
  // Registrable-domain cache: host hash -> offset of the domain in the host.
  // A miss costs a public-suffix lookup (thousands of instructions), so it is
  // sized for the few thousand hosts a long browsing session meets.
  static constexpr std::size_t kRegCacheSize = 8192;
  struct RegEntry {
    std::uint64_t key;
    std::uint32_t off;
  };
  RegEntry reg_cache[kRegCacheSize] = {};
  // The engine's regular expressions by slot, compiled on first use.
  std::vector<LazyRegex> regex;
  // The same for the expressions of parameter rules, by rule; sized on first use.
  std::vector<LazyRegex> param_regex;
  std::vector<std::uint32_t> param_hits;  // scratch: rules that apply to the address
};

}  // namespace tovra::blocker
