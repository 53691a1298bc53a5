#pragma once
// Internal to the engine build: the list compiler and the pieces of the
// image it lays out. The compiler reads lines (engine_build.cpp,
// engine_build_cosmetic.cpp) and then lays out the image (engine_layout.cpp).
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"
#include "blocker/engine/filter_parser.h"
#include "blocker/engine/pattern.h"

namespace tovra::blocker::build {

struct Candidate {
  std::uint32_t key;
  std::uint32_t bias;
  std::uint32_t at;  // token offset + 1 when a match must start that far before it; else 0
  std::uint32_t head_meta;  // head mask and offset bits of the index entry
  std::uint32_t head;
  bool prefix = false;  // keyed by the first kPrefixLength letters of a longer word
};

// One index entry before the tables are laid out.
struct Posting {
  std::uint32_t key, id, head_meta, head;
  bool operator<(const Posting& o) const { return key != o.key ? key < o.key : id < o.id; }
};

struct TmpFilter {
  NetFilter f;
  std::uint64_t line_hash;
  std::uint32_t cand_begin, cand_count;
  std::uint32_t from_begin, from_count;  // include domains of the source, for site keys
  std::uint32_t to_begin, to_count;      // include domains of the request, for host keys
  std::uint32_t literal;                 // index-entry literal word for entries without a head
  bool to_tld_only;                      // every request domain is a bare top-level name
  bool param;                            // a parameter rule: kept out of the tables
  ParamRule param_rule;                  // its value (filter id set at layout)
  bool redirect;                         // a stand-in rule too
  bool popup;                            // a rule for new windows too
  bool urlskip;                          // a skip rule (alone; its steps in redirect_rule)
  bool policy;                           // a document policy (alone; its text in redirect_rule)
  bool unindexed_only;                   // ... and nothing else: kept out of the tables
  RedirectRule redirect_rule;            // its resource (filter id set at layout)
  std::uint32_t rkey_begin, rkey_count;  // its keys in host_keys_; none: asked every time
};

struct HostRule {
  std::uint64_t host;
  std::uint64_t line_hash;
  bool exception;
};

std::string lower_copy(std::string_view s);
std::uint64_t hash_lower(std::string_view s, std::uint64_t seed);
std::uint32_t next_pow2(std::size_t n);

class Builder {
 public:
  explicit Builder(BuildStats& stats) : stats_(stats) {}

  void add_list(std::string_view text, std::uint8_t permission);

  std::vector<std::uint64_t> finish();

 private:
  // Each returns whether the line takes effect (false: dropped as unsupported).
  bool add_network();
  void add_host_keys(TmpFilter& t);
  bool add_cosmetic();
  bool add_procedural();
  void add_scriptlet(std::uint8_t permission);
  std::uint32_t add_string(std::string_view s) {
    std::uint32_t off = static_cast<std::uint32_t>(pool_.size());
    pool_.append(s);
    return off;
  }
  std::uint32_t selector_id(std::string_view sel);
  // Keys a generic hiding rule by the class or id it starts with; false when
  // it starts with neither (or is a list whose later parts may not), which
  // leaves it among the rules every page gets.
  bool add_generic_keyed(std::string_view sel);
  // The keyed generic rules less those excepted everywhere.
  std::vector<RuleKey> generic_keys_without(const std::vector<std::uint32_t>& sorted_exc) const;
  // Calls f(hash, negated, entity) for each domain of a cosmetic rule.
  template <typename F>
  void each_domain(std::string_view list, F&& f);
  void write_sorted(std::vector<std::string_view>& items, std::uint16_t& count,
                    std::uint16_t* entities);

  BuildStats& stats_;
  NetworkRule net_;
  CosmeticRule cos_;
  std::string pool_;
  std::vector<std::uint64_t> opts_{0};  // offset 0 means "none"
  std::vector<TmpFilter> filters_;
  std::vector<Candidate> cands_;
  std::vector<std::uint32_t> from_keys_, to_keys_;
  std::vector<HostRule> host_rules_;
  std::unordered_set<std::uint64_t> badfilters_;
  std::vector<TokenSpan> spans_;
  std::string lowered_;

  std::unordered_map<std::string_view, std::uint32_t> selector_ids_;
  std::deque<std::string> compiled_;  // procedural programs, which selector_ids_ views
  std::vector<StrRef> selectors_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cos_hosts_;
  std::vector<std::uint32_t> generic_hide_;
  std::vector<RuleKey> generic_keys_;
  std::vector<std::uint32_t> global_exc_;
  std::unordered_map<std::string, std::uint32_t> scriptlet_ids_;
  std::vector<ScriptletRef> scriptlets_;
  std::vector<std::uint32_t> generic_scripts_;
  std::uint32_t regex_count_ = 0;
  std::vector<RegexInfo> regex_info_;
  std::vector<std::uint32_t> prefix_keys_;  // the prefix keys the tables use
  std::vector<std::uint64_t> host_keys_;  // hashes keying stand-in and window rules, by rule
};

}  // namespace tovra::blocker::build
