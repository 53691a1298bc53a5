#pragma once
// The compiled engine image. Everything is little-endian, 8-byte aligned and
// addressed by offsets, so the same bytes serve in memory and on disk.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "blocker/engine/engine_hash.h"

namespace tovra::blocker {

inline constexpr char kMagic[8] = {'T', 'O', 'V', 'R', 'A', 'E', 'N', 'G'};
// Bump on every layout or hashing change, and when the same lists would build
// a different image (older images are then rebuilt).
inline constexpr std::uint32_t kFormatVersion = 30;

// Request type bits (RequestType values) and page-level bits for exceptions.
inline constexpr std::uint32_t kTypeDocument = 1u << 11;
inline constexpr std::uint32_t kAllNetworkTypes = (1u << 11) - 1;  // every type but document
inline constexpr std::uint32_t kTypeElemhide = 1u << 12;
inline constexpr std::uint32_t kTypeGenerichide = 1u << 13;
inline constexpr std::uint32_t kTypeSpecifichide = 1u << 14;
inline constexpr int kTypeCount = 12;
// $genericblock: past the index entries' type bits, so the page table files
// it under kPageGenericblock instead (see table_types).
inline constexpr std::uint32_t kTypeGenericblock = 1u << 15;
inline constexpr std::uint32_t kPageTypes =
    kTypeDocument | kTypeElemhide | kTypeGenerichide | kTypeSpecifichide | kTypeGenericblock;
inline constexpr int kTypeBits = 15;
inline constexpr std::uint32_t kRequestTypes = (1u << kTypeCount) - 1;  // what a request can be
inline constexpr int kNoTokenRequest = 0, kNoTokenPage = 15, kNoTokenOverride = 30, kNoTokenLists = 45;
// Whether no-token list i belongs to a table of requests (not of pages).
inline bool no_token_for_requests(std::size_t i) {
  return static_cast<int>(i) / kTypeBits != kNoTokenPage / kTypeBits;
}

enum FilterFlag : std::uint16_t {
  kFirstParty = 1 << 0,
  kThirdParty = 1 << 1,
  kImportant = 1 << 2,
  kException = 1 << 3,
  kMatchCase = 1 << 4,
  kStrict1p = 1 << 5,
  kStrict3p = 1 << 6,
  kHasOptions = 1 << 7,  // from=/to=/denyallow lists at opt_off
  kSpecific = 1 << 8,    // names the sites it is for ($domain= without ~): not generic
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
  std::uint16_t deny, entity_from, entity_to;
  std::uint16_t methods;  // method_bit()s the rule is for ($method); 0: any
};

// HTTP methods as $method names them, one bit each; 0 for a method this
// table does not know (and for an unknown one: a rule for methods then
// never applies).
inline std::uint16_t method_bit(std::string_view method) {
  static constexpr std::string_view kMethods[] = {"connect", "delete", "get",  "head",
                                                  "options", "patch",  "post", "put"};
  for (std::size_t i = 0; i < std::size(kMethods); ++i) {
    const std::string_view m = kMethods[i];
    if (method.size() != m.size()) continue;
    bool same = true;
    for (std::size_t j = 0; j < m.size() && same; ++j) same = (method[j] | 0x20) == m[j];
    if (same) return static_cast<std::uint16_t>(1u << i);
  }
  return 0;
}
inline constexpr std::uint16_t kAllMethods = 0xff;
static_assert(sizeof(OptHeader) == 16);

// Open-addressing table from a 32-bit key to a list in the id pool (list =
// the entry count, the union of the entries' types, then kEntryWords-word
// entries). Key 0 marks an empty slot. With the union, a scan passes over a
// list whose rules all want other types without reading its entries.
// A list of rules for different types may be stored as one sublist per type
// instead, flagged by kListByType in the count word (which then counts the
// stored entries, a rule of several types once per type): kTypeBits
// directory words (first entry << 16 | entry count) follow the header, then
// the sublists. A query then reads only the rules of its own type.
inline constexpr std::uint32_t kListHeaderWords = 2;
inline constexpr std::uint32_t kListByType = 1u << 31;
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

// Cosmetic entry: the low 29 bits are a selector or scriptlet id. A
// procedural rule's selector is its compiled program (see procedural.h);
// selectors and programs share ids, so one exception list cancels either.
inline constexpr std::uint32_t kEntryException = 1u << 31;
inline constexpr std::uint32_t kEntryScriptlet = 1u << 30;
inline constexpr std::uint32_t kEntryProcedural = 1u << 29;
inline constexpr std::uint32_t kEntryIdMask = (1u << 29) - 1;

// Literals every match of a regular expression holds, checked before the
// expression runs: the address must contain each (end with it when
// `at_end`). len 0: an unused place.
inline constexpr int kRegexLiterals = 3;
struct RegexLiteral {
  std::uint32_t off;
  std::uint16_t len;
  std::uint8_t at_end;
  std::uint8_t pad;
};
struct RegexInfo {
  RegexLiteral lit[kRegexLiterals];
  // And a run of at least run_min characters from the run_chars set (run_min
  // 0: none).
  std::uint32_t run_min;
  std::uint32_t pad;
  std::uint64_t run_chars[4];
};
static_assert(sizeof(RegexInfo) == 64);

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

// A query-parameter rule ($removeparam): its filter (in no rule table)
// picks the requests by pattern, types, party and domains; the value says
// which parameters go.
enum ParamMode : std::uint8_t {
  kParamName,   // the parameter of this exact name
  kParamRegex,  // parameters whose "name=value" the expression finds
  kParamAll,    // every parameter
};
struct ParamRule {
  std::uint32_t filter;     // NetFilter id
  std::uint32_t value_off;  // into the pool: the name or the expression
  std::uint32_t value_len;
  std::uint8_t mode;
  std::uint8_t negated;  // every parameter but the ones named
  std::uint16_t pad;
};
static_assert(sizeof(ParamRule) == 16);

// A stand-in rule ($redirect, $redirect-rule, or an exception to them):
// its filter (in no rule table) picks the blocked requests it answers.
struct RedirectRule {
  std::uint32_t filter;    // NetFilter id
  std::uint32_t name_off;  // into the pool: the resource's name; empty: every one (exceptions)
  std::uint32_t name_len;
  std::int32_t priority;   // the higher answers when several apply
};
static_assert(sizeof(RedirectRule) == 16);

// Rules kept out of the tables, by a hash of what must be in the address
// for them to apply, sorted; hash 0 holds the rules asked about every time.
// Parameter rules are keyed by the parameter's name; stand-in rules by the
// request's host or the page's site (each with a seed of its own).
struct RuleKey {
  std::uint64_t name_hash;
  std::uint32_t rule;
  std::uint32_t pad;
};
static_assert(sizeof(RuleKey) == 16);


enum Section : std::uint32_t {
  kSecFilters = 0,    // NetFilter[]
  kSecPool,           // bytes
  kSecOpts,           // u64[]
  kSecIds,            // u32[]
  kSecRequestTable,   // Slot[]: blocking rules, $important ones among them, and exceptions
  kSecBlockHosts,     // u64[] open-addressing set of host hashes
  kSecExcHosts,       // u64[]
  kSecNoToken,        // u32[3 * 15]: unindexed rule lists per type bit (request, page, override)
  kSecCosHosts,       // HostSlot[]
  kSecCosEntries,     // u32[]
  kSecSelectors,      // StrRef[]
  kSecGenericHide,    // u32[] selector ids
  kSecScriptlets,     // ScriptletRef[]
  kSecGenericScripts, // u32[] scriptlet ids (and exceptions, flagged)
  kSecGlobalExc,      // u32[] sorted selector ids excepted everywhere
  kSecPageTable,      // Slot[]: exceptions that apply to whole pages ($document, $elemhide, ...)
  kSecRegexInfo,      // RegexInfo[] by regex slot
  kSecOverrideTable,  // Slot[]: the $important blocking rules and the exceptions again: all
                      // that can change the verdict on an address its host already blocks
  kSecPrefixKeys,     // u32[]: every prefix key (kSeedPrefix) the tables use, sorted; few
                      // rules need one, so a query only probes the prefixes these may match
  kSecParamRules,     // ParamRule[]
  kSecParamKeys,      // RuleKey[]
  kSecRedirectRules,  // RedirectRule[]
  kSecRedirectKeys,   // RuleKey[]
  kSecPopupRules,     // u32[]: the filters of window rules ($popup), in no rule table
  kSecPopupKeys,      // RuleKey[], as for stand-in rules
  kSecSkipRules,      // RedirectRule[]: skip rules ($urlskip), the steps where a stand-in has its name
  kSecSkipKeys,       // RuleKey[], as for stand-in rules
  kSecPolicyRules,    // RedirectRule[]: document policies ($csp, $permissions), the text where a
                      // stand-in has its name and the PolicyKind where it has its priority
  kSecPolicyKeys,     // RuleKey[], as for stand-in rules
  kSecGenericKeys,    // RuleKey[]: generic hiding rules led by a class or an id, by that
                      // name's hash (generic_name_hash); `rule` is the selector id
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

// Index list entries: three words per rule, so a scan rejects most
// candidates without loading the rule. Word 0 is the rule id, word 1 the
// meta bits below, word 2 up to four pattern bytes ("head") that must stand
// at a fixed distance from the token the rule was found by.
inline constexpr std::uint32_t kEntryWords = 3;
inline constexpr std::uint32_t kMetaTypes = (1u << 15) - 1;  // the rule's type bits
// In the request table, where only request types are kept, the first
// page-level type bit marks an exception: one walk of one table then finds
// a request's blocking rules and the exceptions that may undo them.
inline constexpr std::uint32_t kMetaException = 1u << kTypeCount;
inline constexpr std::uint32_t kMetaFirstParty = 1u << 15;
inline constexpr std::uint32_t kMetaThirdParty = 1u << 16;
inline constexpr std::uint32_t kMetaStrict1p = 1u << 17;
inline constexpr std::uint32_t kMetaStrict3p = 1u << 18;
inline constexpr std::uint32_t kMetaParty = kMetaFirstParty | kMetaThirdParty | kMetaStrict1p | kMetaStrict3p;
inline constexpr std::uint32_t kMetaImportant = 1u << 19;  // the rule is $important
inline constexpr int kMetaHeadMaskShift = 20;  // 4 bits: which head bytes are compared
inline constexpr int kMetaHeadOffsetShift = 24;  // signed byte: head start minus token start

// An entry without head bytes may instead name three or four characters of
// the rule's literal text that the lower-cased address must hold somewhere:
// word 2 is then those bytes, little-endian, with a zero top byte for three.
// No literal byte is zero. An expression that needs a long address names
// that length instead, which rules out more addresses than a few letters
// would: word 2 is then length << 8, its low byte zero. Word 2 is 0 when the
// entry names neither.
inline std::uint32_t literal_mask(std::uint32_t literal) {
  return (literal >> 24) ? 0xffffffffu : 0x00ffffffu;
}

// In the request tables a blocking rule for every site (no $domain= it is
// limited to) carries this bit, so a page with a $genericblock exception
// turns all such rules away while gathering. Request entries keep only the
// request types and the exception bit below it, so the bit is free there.
inline constexpr std::uint32_t kMetaGeneric = 1u << (kTypeCount + 1);
// The page table's type bits: the page-level ones, with $genericblock on
// bit 0, which no page query asks as a request type.
inline constexpr std::uint32_t kPageGenericblock = 1u << 0;
inline constexpr std::uint32_t kPageQueryTypes =
    kTypeDocument | kTypeElemhide | kTypeGenerichide | kTypeSpecifichide | kPageGenericblock;
inline constexpr std::uint32_t table_types(std::uint32_t types, bool request_table) {
  if (request_table) return types & kRequestTypes;
  return (types & kPageQueryTypes & ~kPageGenericblock) | ((types & kTypeGenericblock) ? kPageGenericblock : 0);
}

inline std::uint32_t meta_party(std::uint16_t flags) {
  return ((flags & kFirstParty) ? kMetaFirstParty : 0) | ((flags & kThirdParty) ? kMetaThirdParty : 0) |
         ((flags & kStrict1p) ? kMetaStrict1p : 0) | ((flags & kStrict3p) ? kMetaStrict3p : 0) |
         ((flags & kImportant) ? kMetaImportant : 0);
}
// The meta bits of a rule's index entries in the request or the page table
// (head bits aside).
inline std::uint32_t entry_meta(std::uint32_t types, std::uint16_t flags, bool request_table) {
  if (!request_table) return table_types(types, false) | meta_party(flags);
  return table_types(types, true) | ((flags & kException) ? kMetaException : 0) |
         ((flags & (kException | kSpecific)) ? 0 : kMetaGeneric) | meta_party(flags);
}

// The image, viewed in place.
struct EngineView {
  std::span<const NetFilter> filters;
  std::string_view pool;
  std::span<const std::uint64_t> opts;
  std::span<const std::uint32_t> ids;
  std::span<const Slot> request_table, override_table;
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
  std::span<const RegexInfo> regex_info;
  std::span<const std::uint32_t> prefix_keys;
  std::span<const ParamRule> param_rules;
  std::span<const RuleKey> param_keys;
  std::span<const RedirectRule> redirect_rules;
  std::span<const RuleKey> redirect_keys;
  std::span<const std::uint32_t> popup_rules;
  std::span<const RuleKey> popup_keys;
  std::span<const RedirectRule> skip_rules;
  std::span<const RuleKey> skip_keys;
  std::span<const RedirectRule> policy_rules;
  std::span<const RuleKey> policy_keys;
  std::span<const RuleKey> generic_keys;
  std::uint32_t regex_count = 0;
};

}  // namespace tovra::blocker
