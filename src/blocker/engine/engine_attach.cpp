// Checking an image before use: every offset a query follows is tested once
// here, so queries can trust them. A rejected image says why, naming the
// section and the item at fault.
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/filter_parser.h"
#include "blocker/engine/psl.h"

namespace tovra::blocker {
namespace {

constexpr std::string_view kSectionNames[] = {
    "filters",      "pool",        "options",          "ids",           "request table",
    "block hosts",  "exception hosts", "no-token lists", "cosmetic hosts", "cosmetic entries",
    "selectors",    "generic hiding",  "scriptlets",     "generic scriptlets", "global exceptions",
    "page table",   "regex info",  "override table",   "prefix keys",     "parameter rules",
    "parameter keys", "stand-in rules", "stand-in keys", "window rules", "window keys", "skip rules", "skip keys",
    "policy rules", "policy keys", "generic keys"};
static_assert(std::size(kSectionNames) == kSecCount);

Status bad(std::string_view what) { return Status::corruption(what); }

std::string num(std::uint64_t n) { return std::to_string(n); }

template <typename T>
Status section(const Header& h, const char* body, Section s, std::span<const T>& out) {
  const SectionRef& r = h.sections[s];
  const std::string name(kSectionNames[s]);
  if (r.off % 8 != 0 || r.size % sizeof(T) != 0) {
    return bad("section " + name + " misaligned (offset " + num(r.off) + ", " + num(r.size) + " bytes)");
  }
  if (std::uint64_t{r.off} + r.size > h.body_size) {
    return bad("section " + name + " (offset " + num(r.off) + ", " + num(r.size) + " bytes) out of the body's " +
               num(h.body_size) + " bytes");
  }
  out = {reinterpret_cast<const T*>(body + r.off), r.size / sizeof(T)};
  return Status::ok();
}

bool pow2(std::size_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Open addressing ends a probe at an empty slot, so a table needs one.
template <typename T>
Status hash_table(std::span<const T> t, std::string_view name, auto&& key_of) {
  if (!pow2(t.size())) return bad(std::string(name) + ": " + num(t.size()) + " slots, not a power of two");
  if (std::none_of(t.begin(), t.end(), [&](const T& s) { return key_of(s) == 0; })) {
    return bad(std::string(name) + ": no empty slot");
  }
  return Status::ok();
}

// Why the rule list at `off` cannot be used, or nullptr. An entry's meta
// bits must say what its rule says: scans act on them alone. A list split by
// type must hold under each type only rules of that type.
const char* list_fault(const EngineView& v, std::uint32_t off, bool request_table) {
  if (std::uint64_t{off} + kListHeaderWords > v.ids.size()) return "header out of the ids";
  const bool by_type = v.ids[off] & kListByType;
  const std::uint64_t n = v.ids[off] & ~kListByType;
  const std::uint64_t entries = off + kListHeaderWords + (by_type ? kTypeBits : 0);
  if (entries + kEntryWords * n > v.ids.size()) return "entries out of the ids";
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint32_t* e = &v.ids[entries + kEntryWords * i];
    if (e[0] >= v.filters.size()) return "an entry names a filter out of the filters";
    const NetFilter& f = v.filters[e[0]];
    if ((e[1] & (kMetaTypes | kMetaParty | kMetaImportant)) != entry_meta(f.types, f.flags, request_table)) {
      return "an entry's meta bits disagree with its filter";
    }
  }
  for (int b = 0; by_type && b < kTypeBits; ++b) {
    const std::uint32_t d = v.ids[off + kListHeaderWords + static_cast<std::uint32_t>(b)];
    if ((d >> 16) + (d & 0xffff) > n) return "a type's sublist runs past the entries";
    for (std::uint64_t i = d >> 16; i < (d >> 16) + (d & 0xffff); ++i) {
      if (!(v.ids[entries + kEntryWords * i + 1] & (1u << b))) return "a type's sublist holds a rule of another type";
    }
  }
  return nullptr;
}

Status rule_table(const EngineView& v, std::span<const Slot> t, std::string_view name, bool request_table) {
  if (Status s = hash_table(t, name, [](const Slot& x) { return x.key; }); !s.is_ok()) return s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].key == 0) continue;
    if (const char* fault = list_fault(v, t[i].list_off, request_table)) {
      return bad(std::string(name) + ": slot " + num(i) + ": " + fault);
    }
  }
  return Status::ok();
}

bool in_pool(const EngineView& v, std::uint32_t off, std::uint32_t len) {
  return std::uint64_t{off} + len <= v.pool.size();
}

Status check_filters(const EngineView& v) {
  for (std::size_t i = 0; i < v.filters.size(); ++i) {
    const NetFilter& f = v.filters[i];
    auto fault = [&](std::string_view what) { return bad("filter " + num(i) + ": " + std::string(what)); };
    if (!in_pool(v, f.pattern_off, f.pattern_len)) return fault("pattern out of the pool");
    if (f.kind > kPatRegex) return fault("unknown pattern kind " + num(f.kind));
    if (f.kind == kPatRegex && f.aux >= v.regex_count) return fault("regex slot out of the regex info");
    if (f.kind != kPatRegex && f.aux > f.pattern_len) return fault("token offset past its pattern");
    if (f.flags & kHasOptions) {
      if (std::uint64_t{f.opt_off} + 2 > v.opts.size()) return fault("option header out of the options");
      OptHeader h;
      std::memcpy(&h, &v.opts[f.opt_off], sizeof h);
      std::uint64_t n = std::uint64_t{h.from_inc} + h.from_exc + h.to_inc + h.to_exc + h.deny;
      if (f.opt_off + 2 + n > v.opts.size()) return fault("option lists out of the options");
    }
  }
  return Status::ok();
}

Status check_keys(std::span<const RuleKey> keys, std::size_t rules, std::string_view what) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].rule >= rules) return bad(std::string(what) + " " + num(i) + ": rule out of the rules");
    if (i > 0 && keys[i - 1].name_hash > keys[i].name_hash) return bad(std::string(what) + " out of order");
  }
  return Status::ok();
}

// Parameter and stand-in rules.
Status check_unindexed(const EngineView& v) {
  for (std::size_t i = 0; i < v.param_rules.size(); ++i) {
    const ParamRule& p = v.param_rules[i];
    auto fault = [&](std::string_view what) { return bad("parameter rule " + num(i) + ": " + std::string(what)); };
    if (p.filter >= v.filters.size()) return fault("filter out of the filters");
    if (!in_pool(v, p.value_off, p.value_len)) return fault("value out of the pool");
    if (p.mode > kParamAll) return fault("unknown mode " + num(p.mode));
  }
  for (const auto& list : {std::pair{v.redirect_rules, "stand-in rule "}, std::pair{v.skip_rules, "skip rule "},
                           std::pair{v.policy_rules, "policy rule "}}) {
    const std::span<const RedirectRule> rules = list.first;
    const std::string what = list.second;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].filter >= v.filters.size()) return bad(what + num(i) + ": filter out of the filters");
      if (!in_pool(v, rules[i].name_off, rules[i].name_len)) return bad(what + num(i) + ": name out of the pool");
    }
  }
  if (Status s = check_keys(v.skip_keys, v.skip_rules.size(), "skip keys"); !s.is_ok()) return s;
  if (Status s = check_keys(v.policy_keys, v.policy_rules.size(), "policy keys"); !s.is_ok()) return s;
  for (std::size_t i = 0; i < v.policy_rules.size(); ++i) {
    const std::int32_t kind = v.policy_rules[i].priority;
    if (kind != kPolicyCsp && kind != kPolicyPermissions) return bad("policy rule " + num(i) + ": unknown kind " + num(static_cast<std::uint32_t>(kind)));
  }
  for (std::size_t i = 0; i < v.popup_rules.size(); ++i) {
    if (v.popup_rules[i] >= v.filters.size()) return bad("window rule " + num(i) + ": filter out of the filters");
  }
  if (Status s = check_keys(v.popup_keys, v.popup_rules.size(), "window keys"); !s.is_ok()) return s;
  if (Status s = check_keys(v.param_keys, v.param_rules.size(), "parameter keys"); !s.is_ok()) return s;
  if (Status s = check_keys(v.generic_keys, v.selectors.size(), "generic keys"); !s.is_ok()) return s;
  return check_keys(v.redirect_keys, v.redirect_rules.size(), "stand-in keys");
}

Status check_cosmetics(const EngineView& v) {
  for (std::size_t i = 0; i < v.selectors.size(); ++i) {
    if (!in_pool(v, v.selectors[i].off, v.selectors[i].len)) return bad("selector " + num(i) + " out of the pool");
  }
  for (std::size_t i = 0; i < v.scriptlets.size(); ++i) {
    if (!in_pool(v, v.scriptlets[i].off, v.scriptlets[i].len)) return bad("scriptlet " + num(i) + " out of the pool");
  }
  if (Status s = hash_table(v.cos_hosts, "cosmetic hosts", [](const HostSlot& x) { return x.key; }); !s.is_ok()) {
    return s;
  }
  for (std::size_t i = 0; i < v.cos_hosts.size(); ++i) {
    const HostSlot& s = v.cos_hosts[i];
    if (s.key != 0 && std::uint64_t{s.off} + s.count > v.cos_entries.size()) {
      return bad("cosmetic hosts: slot " + num(i) + " out of the cosmetic entries");
    }
  }
  auto entry_ok = [&](std::uint32_t e) {
    std::uint32_t id = e & kEntryIdMask;
    return (e & kEntryScriptlet) ? id < v.scriptlets.size() : id < v.selectors.size();
  };
  auto ids_ok = [&](std::span<const std::uint32_t> ids, std::string_view name, auto&& ok) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!ok(ids[i])) return bad(std::string(name) + ": entry " + num(i) + " names a missing rule");
    }
    return Status::ok();
  };
  auto selector_ok = [&](std::uint32_t id) { return id < v.selectors.size(); };
  for (Status s : {ids_ok(v.cos_entries, "cosmetic entries", entry_ok),
                   ids_ok(v.generic_hide, "generic hiding", selector_ok),
                   ids_ok(v.global_exc, "global exceptions", selector_ok),
                   ids_ok(v.generic_scripts, "generic scriptlets",
                          [&](std::uint32_t e) { return (e & kEntryScriptlet) && entry_ok(e); })}) {
    if (!s.is_ok()) return s;
  }
  return Status::ok();
}

Status validate(const EngineView& v) {
  if (v.regex_count > v.filters.size() || v.regex_info.size() != v.regex_count) {
    return bad("regex count " + num(v.regex_count) + " disagrees with the regex info (" + num(v.regex_info.size()) +
               ") or the filters (" + num(v.filters.size()) + ")");
  }
  if (Status s = check_filters(v); !s.is_ok()) return s;
  for (Status s : {rule_table(v, v.request_table, "request table", true),
                   rule_table(v, v.page_table, "page table", false),
                   rule_table(v, v.override_table, "override table", true)}) {
    if (!s.is_ok()) return s;
  }
  for (Status s : {hash_table(v.block_hosts, "block hosts", [](std::uint64_t h) { return h; }),
                   hash_table(v.exc_hosts, "exception hosts", [](std::uint64_t h) { return h; })}) {
    if (!s.is_ok()) return s;
  }
  if (v.no_token.size() != kNoTokenLists) {
    return bad("no-token lists: " + num(v.no_token.size()) + ", expected " + num(kNoTokenLists));
  }
  for (std::size_t i = 0; i < v.no_token.size(); ++i) {
    if (v.no_token[i] == 0) continue;
    if (const char* fault = list_fault(v, v.no_token[i], no_token_for_requests(i))) {
      return bad("no-token list " + num(i) + ": " + fault);
    }
  }
  for (std::size_t i = 0; i < v.regex_info.size(); ++i) {
    for (const RegexLiteral& l : v.regex_info[i].lit) {
      if (!in_pool(v, l.off, l.len)) return bad("regex info " + num(i) + ": literal out of the pool");
    }
  }
  if (Status s = check_unindexed(v); !s.is_ok()) return s;
  return check_cosmetics(v);
}

}  // namespace

Status Engine::attach() {
  const char* data = storage_->data;
  const std::size_t size = storage_->size;
  if (size < sizeof(Header)) return bad("truncated: " + num(size) + " bytes, shorter than the header");
  if (size % 8 != 0) return bad("size " + num(size) + " is not a whole number of 8-byte words");
  Header h;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return bad("not an engine image");
  if (h.version != kFormatVersion) {
    return bad("format version " + num(h.version) + ", this build reads " + num(kFormatVersion));
  }
  if (h.section_count != kSecCount) return bad(num(h.section_count) + " sections, expected " + num(kSecCount));
  if (h.body_size != size - sizeof(Header)) {
    return bad("truncated or overlong: the header gives a body of " + num(h.body_size) + " bytes, the image has " +
               num(size - sizeof(Header)));
  }
  const char* body = data + sizeof(Header);
  if (XXH3_64bits(body, h.body_size) != h.body_hash) return bad("checksum mismatch");
  EngineView& v = *view_;
  std::span<const char> pool;
  for (Status s : {section(h, body, kSecFilters, v.filters), section(h, body, kSecPool, pool),
                   section(h, body, kSecOpts, v.opts), section(h, body, kSecIds, v.ids),
                   section(h, body, kSecRequestTable, v.request_table),
                   section(h, body, kSecBlockHosts, v.block_hosts), section(h, body, kSecExcHosts, v.exc_hosts),
                   section(h, body, kSecNoToken, v.no_token), section(h, body, kSecCosHosts, v.cos_hosts),
                   section(h, body, kSecCosEntries, v.cos_entries), section(h, body, kSecSelectors, v.selectors),
                   section(h, body, kSecGenericHide, v.generic_hide),
                   section(h, body, kSecScriptlets, v.scriptlets),
                   section(h, body, kSecGenericScripts, v.generic_scripts),
                   section(h, body, kSecGlobalExc, v.global_exc), section(h, body, kSecPageTable, v.page_table),
                   section(h, body, kSecRegexInfo, v.regex_info),
                   section(h, body, kSecOverrideTable, v.override_table),
                   section(h, body, kSecPrefixKeys, v.prefix_keys),
                   section(h, body, kSecParamRules, v.param_rules),
                   section(h, body, kSecParamKeys, v.param_keys),
                   section(h, body, kSecRedirectRules, v.redirect_rules),
                   section(h, body, kSecRedirectKeys, v.redirect_keys),
                   section(h, body, kSecPopupRules, v.popup_rules),
                   section(h, body, kSecPopupKeys, v.popup_keys),
                   section(h, body, kSecSkipRules, v.skip_rules),
                   section(h, body, kSecSkipKeys, v.skip_keys),
                   section(h, body, kSecPolicyRules, v.policy_rules),
                   section(h, body, kSecPolicyKeys, v.policy_keys),
                   section(h, body, kSecGenericKeys, v.generic_keys)}) {
    if (!s.is_ok()) return s;
  }
  v.pool = {pool.data(), pool.size()};
  v.regex_count = h.regex_count;
  if (Status s = validate(v); !s.is_ok()) return s;

  // One word of filter per eight slots.
  auto bits_of = [](std::span<const Slot> table, std::vector<std::uint64_t>& bits) {
    bits.assign(std::max<std::size_t>(1, table.size() / 8), 0);
    const std::size_t mask = bits.size() - 1;
    for (const Slot& s : table) {
      if (s.key) bits[key_bits_word(s.key) & mask] |= key_bits_of(s.key);
    }
  };
  bits_of(v.request_table, key_bits_[0]);
  bits_of(v.page_table, key_bits_[1]);
  bits_of(v.override_table, key_bits_[2]);
  static_assert(std::tuple_size_v<decltype(prefix_bits_)> == kPrefixBitsWords);
  prefix_bits_.fill(0);
  for (std::uint32_t k : v.prefix_keys) set_prefix_bit(prefix_bits_.data(), k);
  host_bits_.assign(kHostBitsWords, 0);
  for (std::uint64_t hh : v.block_hosts) {
    if (!hh) continue;
    std::uint64_t b = hh >> 40;
    host_bits_[(b >> 6) & (kHostBitsWords - 1)] |= 1ull << (b & 63);
  }
  genericblock_ = std::any_of(v.filters.begin(), v.filters.end(),
                              [](const NetFilter& f) { return (f.types & kTypeGenericblock) != 0; });
  psl_ = std::make_shared<PublicSuffixList>();
  return Status::ok();
}

}  // namespace tovra::blocker
