// Lays the compiled rules out as the engine image: index tables, host sets,
// the cosmetic table and the section directory.
#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "blocker/engine/engine_builder.h"

namespace tovra::blocker::build {
namespace {

// Sections are appended 8-byte aligned into one u64 vector.
class ImageWriter {
 public:
  ImageWriter() : words_(sizeof(Header) / 8, 0) {}
  template <typename T>
  void put(Section s, const T* data, std::size_t count) {
    std::size_t bytes = sizeof(T) * count;
    std::size_t off = words_.size() * 8;
    words_.resize(words_.size() + (bytes + 7) / 8, 0);
    if (bytes) std::memcpy(reinterpret_cast<char*>(words_.data()) + off, data, bytes);
    header_.sections[s] = {static_cast<std::uint32_t>(off - sizeof(Header)),
                           static_cast<std::uint32_t>(bytes)};
  }
  template <typename V>
  void put(Section s, const V& v) {
    put(s, v.data(), v.size());
  }
  std::vector<std::uint64_t> finish(std::uint32_t regex_count) {
    std::memcpy(header_.magic, kMagic, sizeof kMagic);
    header_.version = kFormatVersion;
    header_.section_count = kSecCount;
    header_.regex_count = regex_count;
    const char* base = reinterpret_cast<const char*>(words_.data());
    header_.body_size = words_.size() * 8 - sizeof(Header);
    header_.body_hash = XXH3_64bits(base + sizeof(Header), header_.body_size);
    std::memcpy(words_.data(), &header_, sizeof header_);
    return std::move(words_);
  }

 private:
  static_assert(sizeof(Header) % 8 == 0);
  std::vector<std::uint64_t> words_;
  Header header_{};
};

constexpr std::size_t kByTypeMinEntries = 2;

// Key -> entry lists, flattened into an open-addressing table about 70%
// full: the key bit filter turns most misses away before the table is read.
void build_table(std::vector<Posting>& postings, const std::vector<NetFilter>& filters, bool request_table,
                 std::vector<std::uint32_t>& ids, std::vector<Slot>& table) {
  auto types_of = [&](std::uint32_t id) { return table_types(filters[id].types, request_table); };
  std::sort(postings.begin(), postings.end());
  std::size_t keys = 0;
  for (std::size_t i = 0; i < postings.size(); ++i) {
    keys += i == 0 || postings[i].key != postings[i - 1].key;
  }
  std::uint32_t cap = next_pow2(keys + keys / 2 + 1);
  table.assign(cap, Slot{0, 0});
  for (std::size_t i = 0; i < postings.size();) {
    std::size_t j = i;
    while (j < postings.size() && postings[j].key == postings[i].key) ++j;
    std::uint32_t off = static_cast<std::uint32_t>(ids.size());
    std::uint32_t types = 0, stored = 0;
    for (std::size_t k = i; k < j; ++k) {
      const std::uint32_t t = types_of(postings[k].id);
      types |= t;
      stored += static_cast<std::uint32_t>(__builtin_popcount(t));
    }
    auto put = [&](const Posting& p) {
      const NetFilter& f = filters[p.id];
      ids.push_back(p.id);
      ids.push_back(entry_meta(f.types, f.flags, request_table) | p.head_meta);
      ids.push_back(p.head);
    };
    // Split only where it pays: rules for more than one type, most for one
    // type only, so few are stored twice.
    const std::size_t n = j - i;
    if (n >= kByTypeMinEntries && stored <= 2 * n && stored < 0xffff &&
        static_cast<std::uint32_t>(__builtin_popcount(types)) > 1) {
      ids.push_back(kListByType | stored);
      ids.push_back(types);
      const std::size_t dir = ids.size();
      ids.resize(dir + kTypeBits, 0);
      std::uint32_t first = 0;
      for (int b = 0; b < kTypeBits; ++b) {
        std::uint32_t count = 0;
        for (std::size_t k = i; k < j; ++k) {
          if (!(types_of(postings[k].id) & (1u << b))) continue;
          put(postings[k]);
          ++count;
        }
        ids[dir + static_cast<std::size_t>(b)] = first << 16 | count;
        first += count;
      }
    } else {
      ids.push_back(static_cast<std::uint32_t>(n));
      ids.push_back(types);
      for (std::size_t k = i; k < j; ++k) put(postings[k]);
    }
    std::uint32_t h = postings[i].key & (cap - 1);
    while (table[h].key != 0) h = (h + 1) & (cap - 1);
    table[h] = {postings[i].key, off};
    i = j;
  }
}

std::vector<std::uint64_t> build_host_set(std::vector<std::uint64_t>& hosts) {
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  // About two thirds full: a miss still ends within one or two cache lines.
  std::uint32_t cap = next_pow2(hosts.size() + hosts.size() / 3 + 1);
  std::vector<std::uint64_t> set(cap, 0);
  for (std::uint64_t h : hosts) {
    std::uint64_t i = h & (cap - 1);
    while (set[i] != 0) i = (i + 1) & (cap - 1);
    set[i] = h;
  }
  return set;
}

}  // namespace

std::vector<std::uint64_t> Builder::finish() {
  // Host-only rules.
  std::vector<std::uint64_t> block_hosts, exc_hosts;
  for (const HostRule& h : host_rules_) {
    if (badfilters_.count(h.line_hash)) {
      ++stats_.badfiltered;
      continue;
    }
    (h.exception ? exc_hosts : block_hosts).push_back(h.host);
  }
  // Token frequencies over the rules that survive badfilter.
  std::vector<std::uint8_t> alive(filters_.size(), 1);
  std::unordered_map<std::uint32_t, std::uint32_t> freq;
  freq.reserve(cands_.size());
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    if (badfilters_.count(filters_[i].line_hash)) {
      alive[i] = 0;
      ++stats_.badfiltered;
      continue;
    }
    const TmpFilter& t = filters_[i];
    for (std::uint32_t k = 0; k < t.cand_count; ++k) ++freq[cands_[t.cand_begin + k].key];
  }
  std::vector<NetFilter> out;
  std::vector<std::uint32_t> literals;  // by output id
  out.reserve(filters_.size());
  std::vector<Posting> request_pairs, page_pairs, override_pairs;
  std::array<std::vector<std::uint32_t>, kNoTokenLists> no_token;
  std::vector<ParamRule> param_rules;
  std::vector<RuleKey> param_keys;
  std::vector<RedirectRule> redirect_rules;
  std::vector<RuleKey> redirect_keys;
  std::vector<RedirectRule> skip_rules;
  std::vector<RuleKey> skip_keys;
  std::vector<RedirectRule> policy_rules;
  std::vector<RuleKey> policy_keys;
  std::vector<std::uint32_t> popup_rules;  // filter ids
  std::vector<RuleKey> popup_keys;
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    if (!alive[i]) continue;
    const TmpFilter& t = filters_[i];
    std::uint32_t id = static_cast<std::uint32_t>(out.size());
    out.push_back(t.f);
    literals.push_back(t.literal);
    if (t.param) {
      ParamRule p = t.param_rule;
      p.filter = id;
      const bool by_name = p.mode == kParamName && !p.negated;
      const std::uint64_t h = by_name ? param_name_hash(std::string_view(pool_).substr(p.value_off, p.value_len)) : 0;
      param_keys.push_back({h, static_cast<std::uint32_t>(param_rules.size()), 0});
      param_rules.push_back(p);
      continue;
    }
    // Stand-in and skip rules: the same record, a resource's name or the skip steps.
    auto keep = [&](std::vector<RedirectRule>& rules, std::vector<RuleKey>& keys) {
      RedirectRule rr = t.redirect_rule;
      rr.filter = id;
      const auto rule = static_cast<std::uint32_t>(rules.size());
      if (t.rkey_count == 0) keys.push_back({0, rule, 0});
      for (std::uint32_t k = 0; k < t.rkey_count; ++k) keys.push_back({host_keys_[t.rkey_begin + k], rule, 0});
      rules.push_back(rr);
    };
    if (t.redirect) keep(redirect_rules, redirect_keys);
    if (t.urlskip) keep(skip_rules, skip_keys);
    if (t.policy) keep(policy_rules, policy_keys);
    if (t.popup) {
      const auto rule = static_cast<std::uint32_t>(popup_rules.size());
      if (t.rkey_count == 0) popup_keys.push_back({0, rule, 0});
      for (std::uint32_t k = 0; k < t.rkey_count; ++k) popup_keys.push_back({host_keys_[t.rkey_begin + k], rule, 0});
      popup_rules.push_back(id);
    }
    if (t.unindexed_only) continue;
    bool exc = t.f.flags & kException;
    bool page = exc && (t.f.types & kPageTypes);
    bool net = !exc || (t.f.types & ~kPageTypes);
    bool overrides = net && (exc || (t.f.flags & kImportant));
    auto add = [&](std::uint32_t key, std::uint32_t head_meta, std::uint32_t head) {
      Posting p{key, id, head_meta, head};
      if (net) request_pairs.push_back(p);
      if (overrides) override_pairs.push_back(p);
      if (page) page_pairs.push_back(p);
    };
    const Candidate* best = nullptr;
    std::uint32_t best_score = UINT32_MAX;
    for (std::uint32_t k = 0; k < t.cand_count; ++k) {
      const Candidate& c = cands_[t.cand_begin + k];
      std::uint32_t score = freq[c.key] + c.bias;
      if (score < best_score) {
        best_score = score;
        best = &c;
      }
    }
    // A rule limited to a few sites, or to a few request domains, is better
    // keyed by those names than by a token most addresses hold.
    auto few = [&](std::uint32_t n) { return n > 0 && (best_score >= 5000 || (best_score >= 64 && n <= 4)); };
    // Request domains that are bare top-level names ("com") are in a large
    // share of all addresses: the rule's sites, when it names some, are better.
    bool to_weak = t.to_tld_only && t.from_count > 0;
    bool by_host = few(t.to_count) && !to_weak && (t.from_count == 0 || t.to_count <= t.from_count);
    bool by_site = !by_host && few(t.from_count);
    if (best && !by_site && !by_host) {
      if (out.back().kind != kPatRegex) out.back().aux = best->at;
      add(best->key, best->head_meta, best->head_meta ? best->head : t.literal);
      if (best->prefix) prefix_keys_.push_back(best->key);
    } else if (by_host) {
      for (std::uint32_t k = 0; k < t.to_count; ++k) add(to_keys_[t.to_begin + k], 0, t.literal);
    } else if (by_site) {
      for (std::uint32_t k = 0; k < t.from_count; ++k) add(from_keys_[t.from_begin + k], 0, t.literal);
    } else {
      ++stats_.tokenless;
      const std::uint32_t page_types = table_types(t.f.types, false);
      for (int b = 0; b < kTypeBits; ++b) {
        if (net && (t.f.types & kRequestTypes & (1u << b))) no_token[kNoTokenRequest + b].push_back(id);
        if (overrides && (t.f.types & kRequestTypes & (1u << b))) no_token[kNoTokenOverride + b].push_back(id);
        if (page && (page_types & (1u << b))) no_token[kNoTokenPage + b].push_back(id);
      }
    }
  }
  std::vector<std::uint32_t> ids{0};  // offset 0: the empty list
  std::vector<Slot> request_table, page_table, override_table;
  build_table(request_pairs, out, true, ids, request_table);
  build_table(page_pairs, out, false, ids, page_table);
  build_table(override_pairs, out, true, ids, override_table);
  std::vector<std::uint32_t> no_token_offs(no_token.size(), 0);
  for (std::size_t b = 0; b < no_token.size(); ++b) {
    if (no_token[b].empty()) continue;
    no_token_offs[b] = static_cast<std::uint32_t>(ids.size());
    ids.push_back(static_cast<std::uint32_t>(no_token[b].size()));
    ids.push_back(1u << (b % kTypeBits));
    for (std::uint32_t id : no_token[b]) {
      ids.push_back(id);
      ids.push_back(entry_meta(out[id].types, out[id].flags, no_token_for_requests(b)));
      ids.push_back(literals[id]);
    }
  }

  // Cosmetic host table.
  std::vector<HostSlot> cos_table(next_pow2(cos_hosts_.size() + cos_hosts_.size() / 2 + 1), HostSlot{0, 0, 0});
  std::vector<std::uint32_t> cos_entries;
  const std::uint64_t cmask = cos_table.size() - 1;
  for (auto& [key, entries] : cos_hosts_) {
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::uint64_t h = key & cmask;
    while (cos_table[h].key != 0) h = (h + 1) & cmask;
    cos_table[h] = {key, static_cast<std::uint32_t>(cos_entries.size()),
                    static_cast<std::uint32_t>(entries.size())};
    cos_entries.insert(cos_entries.end(), entries.begin(), entries.end());
  }
  std::sort(global_exc_.begin(), global_exc_.end());
  global_exc_.erase(std::unique(global_exc_.begin(), global_exc_.end()), global_exc_.end());
  std::sort(generic_hide_.begin(), generic_hide_.end());
  generic_hide_.erase(std::unique(generic_hide_.begin(), generic_hide_.end()), generic_hide_.end());
  generic_hide_.erase(std::remove_if(generic_hide_.begin(), generic_hide_.end(),
                                     [&](std::uint32_t id) {
                                       return std::binary_search(global_exc_.begin(),
                                                                 global_exc_.end(), id);
                                     }),
                      generic_hide_.end());

  ImageWriter w;
  w.put(kSecFilters, out);
  w.put(kSecPool, pool_);
  w.put(kSecOpts, opts_);
  w.put(kSecIds, ids);
  w.put(kSecRequestTable, request_table);
  std::vector<std::uint64_t> bh = build_host_set(block_hosts), eh = build_host_set(exc_hosts);
  w.put(kSecBlockHosts, bh);
  w.put(kSecExcHosts, eh);
  w.put(kSecNoToken, no_token_offs);
  w.put(kSecCosHosts, cos_table);
  w.put(kSecCosEntries, cos_entries);
  w.put(kSecSelectors, selectors_);
  w.put(kSecGenericHide, generic_hide_);
  w.put(kSecScriptlets, scriptlets_);
  w.put(kSecGenericScripts, generic_scripts_);
  w.put(kSecGlobalExc, global_exc_);
  w.put(kSecPageTable, page_table);
  w.put(kSecRegexInfo, regex_info_);
  w.put(kSecOverrideTable, override_table);
  std::sort(prefix_keys_.begin(), prefix_keys_.end());
  prefix_keys_.erase(std::unique(prefix_keys_.begin(), prefix_keys_.end()), prefix_keys_.end());
  w.put(kSecPrefixKeys, prefix_keys_);
  auto by_key = [](const RuleKey& a, const RuleKey& b) {
    return a.name_hash != b.name_hash ? a.name_hash < b.name_hash : a.rule < b.rule;
  };
  std::sort(param_keys.begin(), param_keys.end(), by_key);
  std::sort(redirect_keys.begin(), redirect_keys.end(), by_key);
  std::sort(popup_keys.begin(), popup_keys.end(), by_key);
  std::sort(skip_keys.begin(), skip_keys.end(), by_key);
  std::sort(policy_keys.begin(), policy_keys.end(), by_key);
  w.put(kSecParamRules, param_rules);
  w.put(kSecParamKeys, param_keys);
  w.put(kSecRedirectRules, redirect_rules);
  w.put(kSecRedirectKeys, redirect_keys);
  w.put(kSecPopupRules, popup_rules);
  w.put(kSecPopupKeys, popup_keys);
  w.put(kSecSkipRules, skip_rules);
  w.put(kSecSkipKeys, skip_keys);
  w.put(kSecPolicyRules, policy_rules);
  w.put(kSecPolicyKeys, policy_keys);
  std::vector<RuleKey> generic_keys = generic_keys_without(global_exc_);
  std::sort(generic_keys.begin(), generic_keys.end(), by_key);
  generic_keys.erase(std::unique(generic_keys.begin(), generic_keys.end(),
                                 [](const RuleKey& a, const RuleKey& b) {
                                   return a.name_hash == b.name_hash && a.rule == b.rule;
                                 }),
                     generic_keys.end());
  w.put(kSecGenericKeys, generic_keys);
  return w.finish(regex_count_);
}

}  // namespace tovra::blocker::build
