#pragma once
// The compiled engine image. Everything is little-endian, 8-byte aligned and
// addressed by offsets, so the same bytes serve in memory and on disk.
#include <cstdint>
#include <span>
#include <string_view>

#include <xxhash.h>

namespace tovra::blocker {

inline constexpr char kMagic[8] = {'T', 'O', 'V', 'R', 'A', 'E', 'N', 'G'};
// Bump on every layout or hashing change: older images are then rebuilt.
inline constexpr std::uint32_t kFormatVersion = 9;

// Request type bits (RequestType values) and page-level bits for exceptions.
inline constexpr std::uint32_t kTypeDocument = 1u << 11;
inline constexpr std::uint32_t kAllNetworkTypes = (1u << 11) - 1;  // every type but document
inline constexpr std::uint32_t kTypeElemhide = 1u << 12;
inline constexpr std::uint32_t kTypeGenerichide = 1u << 13;
inline constexpr std::uint32_t kTypeSpecifichide = 1u << 14;
inline constexpr int kTypeCount = 12;
inline constexpr std::uint32_t kPageTypes = kTypeDocument | kTypeElemhide | kTypeGenerichide | kTypeSpecifichide;
inline constexpr int kTypeBits = 15;
inline constexpr int kNoTokenBlock = 0, kNoTokenExc = 15, kNoTokenPage = 30, kNoTokenImportant = 45,
                     kNoTokenLists = 60;

enum FilterFlag : std::uint16_t {
  kFirstParty = 1 << 0,
  kThirdParty = 1 << 1,
  kImportant = 1 << 2,
  kException = 1 << 3,
  kMatchCase = 1 << 4,
  kStrict1p = 1 << 5,
  kStrict3p = 1 << 6,
  kHasOptions = 1 << 7,  // from=/to=/denyallow lists at opt_off
};

enum PatternKind : std::uint8_t {
  kPatEmpty = 0,  // every address
  kPatHost,       // ||host^ : the request host or one of its parents
  kPatPlain,      // literal text
  kPatGlob,       // with * and ^
  kPatRegex,
};

enum Anchor : std::uint8_t { kAnchorLeft = 1, kAnchorRight = 2, kAnchorHost = 4 };

struct NetFilter {
  std::uint32_t pattern_off;  // into the string pool
  std::uint32_t pattern_len;
  std::uint32_t types;
  std::uint32_t opt_off;  // into the option pool (u64 words) when kHasOptions
  std::uint32_t aux;      // regex slot for kPatRegex; else 1 + the offset of the indexing
                          // token when a match starts that far before it, or 0
  std::uint16_t flags;
  std::uint8_t kind;
  std::uint8_t anchors;
};
static_assert(sizeof(NetFilter) == 24);

// Option block header: counts of the sorted hash arrays that follow, in this
// order: from-include, from-exclude, to-include, to-exclude, denyallow.
struct OptHeader {
  std::uint16_t from_inc, from_exc, to_inc, to_exc;
  std::uint16_t deny, entity_from, entity_to, pad;
};
static_assert(sizeof(OptHeader) == 16);

// Open-addressing table from a 32-bit key to a list in the id pool
// (list = count followed by (id, types) pairs). Key 0 marks an empty slot.
struct Slot {
  std::uint32_t key;
  std::uint32_t list_off;
};

// Host-keyed table for cosmetic and scriptlet rules (64-bit keys, 0 = empty).
struct HostSlot {
  std::uint64_t key;
  std::uint32_t off;  // into the cosmetic entry pool
  std::uint32_t count;
};
static_assert(sizeof(HostSlot) == 16);

// Cosmetic entry: the low 30 bits are a selector or scriptlet id.
inline constexpr std::uint32_t kEntryException = 1u << 31;
inline constexpr std::uint32_t kEntryScriptlet = 1u << 30;
inline constexpr std::uint32_t kEntryIdMask = (1u << 30) - 1;

// A literal every match of a regular expression holds: checked before the
// expression runs. len 0: none.
struct RegexInfo {
  std::uint32_t off;
  std::uint16_t len;
  std::uint8_t at_end;
  std::uint8_t pad;
};

struct StrRef {
  std::uint32_t off;
  std::uint32_t len;
};

struct ScriptletRef {
  std::uint32_t off;
  std::uint16_t len;
  std::uint8_t permission;
  std::uint8_t pad;
};

enum Section : std::uint32_t {
  kSecFilters = 0,    // NetFilter[]
  kSecPool,           // bytes
  kSecOpts,           // u64[]
  kSecIds,            // u32[]
  kSecBlockTable,     // Slot[]
  kSecExcTable,       // Slot[]
  kSecBlockHosts,     // u64[] open-addressing set of host hashes
  kSecExcHosts,       // u64[]
  kSecNoToken,        // u32[4 * 15]: unindexed rule lists per type bit (block, exception, page, important)
  kSecCosHosts,       // HostSlot[]
  kSecCosEntries,     // u32[]
  kSecSelectors,      // StrRef[]
  kSecGenericHide,    // u32[] selector ids
  kSecScriptlets,     // ScriptletRef[]
  kSecGenericScripts, // u32[] scriptlet ids (and exceptions, flagged)
  kSecGlobalExc,      // u32[] sorted selector ids excepted everywhere
  kSecPageTable,      // Slot[]: exceptions that apply to whole pages ($document, $elemhide, ...)
  kSecRegexInfo,      // RegexInfo[] by regex slot
  kSecImportantTable, // Slot[]: the $important blocking rules again, so asking whether one
                      // applies does not walk the whole blocking table
  kSecCount
};

struct SectionRef {
  std::uint32_t off;  // from the start of the body
  std::uint32_t size;  // bytes
};

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t section_count;
  std::uint64_t body_size;
  std::uint64_t body_hash;  // XXH3-64 of the body
  std::uint32_t regex_count;
  std::uint32_t pad;
  SectionRef sections[kSecCount];
};

// Single-character tokens are everywhere in addresses and nearly useless as
// keys; neither side of the index uses them.
inline constexpr std::size_t kMinTokenLength = 2;

// Seeds keep the key spaces of one table apart.
inline constexpr std::uint64_t kSeedToken = 0x746f6b656eull;
inline constexpr std::uint64_t kSeedHost = 0x686f7374ull;
inline constexpr std::uint64_t kSeedFrom = 0x66726f6dull;
inline constexpr std::uint64_t kSeedPrefix = 0x707265ull;

inline std::uint64_t hash64(std::string_view s, std::uint64_t seed = 0) {
  std::uint64_t h = XXH3_64bits_withSeed(s.data(), s.size(), seed);
  return h ? h : 1;
}
// Index keys are hashed inline (FNV-1a, then a final mix): the query hashes
// every token of every address, and a library call per token costs more
// than the hash itself. Collisions only add candidates that are then tested.
inline constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
inline std::uint32_t finish_key(std::uint64_t h) {
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  std::uint32_t k = static_cast<std::uint32_t>(h);
  return k ? k : 1;
}
inline std::uint32_t key32(std::string_view s, std::uint64_t seed) {
  std::uint64_t h = kFnvBasis ^ seed;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return finish_key(h);
}

// The image, viewed in place.
struct EngineView {
  std::span<const NetFilter> filters;
  std::string_view pool;
  std::span<const std::uint64_t> opts;
  std::span<const std::uint32_t> ids;
  std::span<const Slot> block_table, exc_table;
  std::span<const std::uint64_t> block_hosts, exc_hosts;
  std::span<const std::uint32_t> no_token;
  std::span<const HostSlot> cos_hosts;
  std::span<const std::uint32_t> cos_entries;
  std::span<const StrRef> selectors;
  std::span<const std::uint32_t> generic_hide;
  std::span<const ScriptletRef> scriptlets;
  std::span<const std::uint32_t> generic_scripts;
  std::span<const std::uint32_t> global_exc;
  std::span<const Slot> page_table;
  std::span<const Slot> important_table;
  std::span<const RegexInfo> regex_info;
  std::uint32_t regex_count = 0;
};

}  // namespace tovra::blocker
