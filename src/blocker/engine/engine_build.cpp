// Builds the engine image from list texts.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"
#include "blocker/engine/engine_internal.h"
#include "blocker/engine/filter_parser.h"
#include "blocker/engine/pattern.h"

namespace tovra::blocker {
namespace {

// Tokens that nearly every address holds: indexing a rule under one of them
// would make that rule a candidate for most requests.
constexpr std::array<std::string_view, 40> kCommonTokens = {
    "http", "https", "www",  "com",  "net",    "org",    "js",   "html", "htm", "php",
    "jpg",  "jpeg",  "png",  "gif",  "svg",    "webp",   "css",  "json", "cdn", "static",
    "img",  "images", "assets", "min", "api", "v1",    "v2",   "de",   "uk",  "co",
    "io",   "amp",   "cdn",  "s",    "id",     "index",  "js",   "a",    "b",   "c"};

struct Candidate {
  std::uint32_t key;
  std::uint32_t bias;
  std::uint32_t at;  // token offset + 1 when a match must start that far before it; else 0
  std::uint32_t head_meta;  // head mask and offset bits of the index entry
  std::uint32_t head;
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
  std::uint32_t grams;                   // index-entry gram word for entries without a head
  bool to_tld_only;                      // every request domain is a bare top-level name
};

struct HostRule {
  std::uint64_t host;
  std::uint64_t line_hash;
  bool exception;
};

std::string lower_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::uint64_t hash_lower(std::string_view s, std::uint64_t seed) {
  char buf[256];
  if (s.size() > sizeof buf) return hash64(lower_copy(s), seed);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return hash64(std::string_view(buf, s.size()), seed);
}

// The pattern bytes beside a token that an index entry can compare without
// loading the rule: up to four bytes, in the '*'-free stretch around the
// token, just after the part the key covers (or else just before the token).
// '^' stands for several characters and is left out of the comparison.
void choose_head(std::string_view p, const TokenSpan& t, Candidate& c) {
  std::size_t a = p.rfind('*', t.begin);
  a = a == std::string_view::npos ? 0 : a + 1;
  std::size_t b = p.find('*', t.begin);
  if (b == std::string_view::npos) b = p.size();
  auto window = [&](std::ptrdiff_t start, std::uint32_t& bytes, std::uint32_t& mask) {
    bytes = mask = 0;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
      std::ptrdiff_t at = start + i;
      if (at < static_cast<std::ptrdiff_t>(a) || at >= static_cast<std::ptrdiff_t>(b) || p[at] == '^') continue;
      bytes |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[at])) << (8 * i);
      mask |= 1u << i;
      ++count;
    }
    return count;
  };
  std::ptrdiff_t after = static_cast<std::ptrdiff_t>(t.begin + t.len);
  std::ptrdiff_t before = static_cast<std::ptrdiff_t>(t.begin) - 4;
  std::uint32_t ab, am, bb, bm;
  int na = window(after, ab, am), nb = window(before, bb, bm);
  std::ptrdiff_t start = na >= nb ? after : before;
  std::uint32_t bytes = na >= nb ? ab : bb, mask = na >= nb ? am : bm;
  std::ptrdiff_t off = start - static_cast<std::ptrdiff_t>(t.begin);
  if (mask == 0 || off > 127) return;
  c.head = bytes;
  c.head_meta = (mask << kMetaHeadMaskShift) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(off)))
                 << kMetaHeadOffsetShift);
}

std::uint32_t next_pow2(std::size_t n) {
  std::uint32_t c = 16;
  while (c < n) c <<= 1;
  return c;
}

class Builder {
 public:
  explicit Builder(BuildStats& stats) : stats_(stats) {}

  void add_list(std::string_view text, std::uint8_t permission) {
    Preprocessor pre;
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = text.find('\n', i);
      if (j == std::string_view::npos) j = text.size();
      std::string_view line = text.substr(i, j - i);
      i = j + 1;
      if (!pre.accept(line)) continue;
      switch (parse_line(line, net_, cos_)) {
        case LineKind::kIgnored:
          break;
        case LineKind::kSkipped:
          ++stats_.skipped;
          break;
        case LineKind::kUnsupported:
          ++stats_.unsupported;
          break;
        case LineKind::kNetwork:
          add_network();
          break;
        case LineKind::kCosmetic:
          add_cosmetic();
          break;
        case LineKind::kScriptlet:
          add_scriptlet(permission);
          break;
      }
    }
  }

  std::vector<std::uint64_t> finish();

 private:
  void add_network();
  void add_cosmetic();
  void add_scriptlet(std::uint8_t permission);
  std::uint32_t add_string(std::string_view s) {
    std::uint32_t off = static_cast<std::uint32_t>(pool_.size());
    pool_.append(s);
    return off;
  }
  std::uint32_t selector_id(std::string_view sel);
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
  std::vector<StrRef> selectors_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cos_hosts_;
  std::vector<std::uint32_t> generic_hide_;
  std::vector<std::uint32_t> global_exc_;
  std::unordered_map<std::string, std::uint32_t> scriptlet_ids_;
  std::vector<ScriptletRef> scriptlets_;
  std::vector<std::uint32_t> generic_scripts_;
  std::uint32_t regex_count_ = 0;
  std::vector<RegexInfo> regex_info_;
  std::map<std::array<std::uint64_t, 4>, std::uint32_t> run_classes_;
};

void Builder::write_sorted(std::vector<std::string_view>& items, std::uint16_t& count,
                           std::uint16_t* entities) {
  std::size_t start = opts_.size();
  for (std::string_view d : items) {
    if (entities && d.size() > 2 && d.substr(d.size() - 2) == ".*") ++*entities;
    opts_.push_back(hash_lower(d, 0));
  }
  std::sort(opts_.begin() + static_cast<std::ptrdiff_t>(start), opts_.end());
  count = static_cast<std::uint16_t>(std::min<std::size_t>(items.size(), 0xffff));
  opts_.resize(start + count);
}

void Builder::add_network() {
  NetworkRule& r = net_;
  if (r.badfilter) {
    badfilters_.insert(hash64(r.badfilter_target));
    return;
  }
  ++stats_.network;
  std::uint64_t line_hash = hash64(r.line);
  if (r.kind == kPatHost && (r.flags & ~kException) == 0 && r.types == kAllNetworkTypes) {
    host_rules_.push_back({hash64(r.pattern, kSeedHost), line_hash, r.exception});
    ++stats_.host_only;
    return;
  }
  TmpFilter t{};
  t.line_hash = line_hash;
  NetFilter& f = t.f;
  f.pattern_off = add_string(r.pattern);
  f.pattern_len = static_cast<std::uint32_t>(r.pattern.size());
  f.types = r.types;
  f.flags = r.flags;
  f.kind = r.kind;
  f.anchors = r.anchors;
  if (r.flags & kHasOptions) {
    f.opt_off = static_cast<std::uint32_t>(opts_.size());
    opts_.resize(opts_.size() + 2);  // OptHeader
    OptHeader h{};
    write_sorted(r.from_inc, h.from_inc, &h.entity_from);
    write_sorted(r.from_exc, h.from_exc, &h.entity_from);
    write_sorted(r.to_inc, h.to_inc, &h.entity_to);
    write_sorted(r.to_exc, h.to_exc, &h.entity_to);
    write_sorted(r.deny, h.deny, nullptr);
    std::memcpy(&opts_[f.opt_off], &h, sizeof h);
  }
  if (r.kind == kPatRegex) {
    f.aux = regex_count_++;
    ++stats_.regex;
    RegexInfo info{};
    int used = 0;
    for (RequiredLiteral& lit : regex_required_literals(r.pattern)) {
      if (used == kRegexLiterals) break;
      if (!(r.flags & kMatchCase)) lit.text = lower_copy(lit.text);
      if (lit.text.size() > 0xffff) continue;
      info.lit[used++] = {add_string(lit.text), static_cast<std::uint16_t>(lit.text.size()),
                          static_cast<std::uint8_t>(lit.at_end), 0};
    }
    // A short run is in most addresses anyway.
    ClassRun run = regex_class_run(r.pattern, !(r.flags & kMatchCase));
    if (run.min >= 8) {
      info.run_min = run.min;
      std::copy(run.chars.begin(), run.chars.end(), info.run_chars);
      auto [it, added] = run_classes_.try_emplace(run.chars, static_cast<std::uint32_t>(run_classes_.size()));
      info.run_class = it->second;
    }
    regex_info_.push_back(info);
  }

  // Index candidates.
  t.cand_begin = static_cast<std::uint32_t>(cands_.size());
  if (r.kind == kPatHost) {
    cands_.push_back({key32(r.pattern, kSeedHost), 0, 0, 0, 0});
  } else if (r.kind == kPatPlain || r.kind == kPatGlob || r.kind == kPatRegex) {
    std::string_view src = r.pattern;
    if ((r.flags & kMatchCase) || r.kind == kPatRegex) {
      lowered_ = lower_copy(r.pattern);
      src = lowered_;
    }
    if (r.kind == kPatRegex) regex_tokens(r.pattern, spans_);
    else pattern_tokens(src, r.anchors, spans_);
    for (const TokenSpan& s : spans_) {
      std::string_view tok = src.substr(s.begin, s.len);
      if (tok.size() < kMinTokenLength) continue;  // the query does not look them up
      std::uint32_t bias = 0;
      if (std::find(kCommonTokens.begin(), kCommonTokens.end(), tok) != kCommonTokens.end()) {
        bias += 5000;
      }
      // Before the first '*' the token's place in the address fixes where the
      // match begins, so the query tests one position instead of searching.
      bool fixed = r.kind != kPatRegex && src.substr(0, s.begin).find('*') == std::string_view::npos;
      // A prefix key is shared by every word that starts alike: rank it below whole tokens.
      if (s.prefix) bias += 100;
      Candidate c{word_key(tok, s.prefix ? kSeedPrefix : kSeedToken), bias, fixed ? s.begin + 1 : 0, 0, 0};
      if (r.kind != kPatRegex) choose_head(src, s, c);
      cands_.push_back(c);
    }
  }
  t.cand_count = static_cast<std::uint32_t>(cands_.size()) - t.cand_begin;
  t.grams = required_grams(r.pattern, r.kind);
  t.from_begin = static_cast<std::uint32_t>(from_keys_.size());
  // Entities ("example.*") are probed in the same key space as names.
  for (std::string_view d : r.from_inc) from_keys_.push_back(key32(lower_copy(d), kSeedFrom));
  t.from_count = static_cast<std::uint32_t>(from_keys_.size()) - t.from_begin;
  // Request domains are the request host's own names, which every query
  // probes anyway; their entity forms are not, so a list with one cannot key.
  t.to_begin = static_cast<std::uint32_t>(to_keys_.size());
  bool to_keys = !r.to_inc.empty();
  for (std::string_view d : r.to_inc) to_keys = to_keys && !(d.size() > 2 && d.substr(d.size() - 2) == ".*");
  if (to_keys) {
    for (std::string_view d : r.to_inc) to_keys_.push_back(key32(lower_copy(d), kSeedHost));
  }
  t.to_count = static_cast<std::uint32_t>(to_keys_.size()) - t.to_begin;
  t.to_tld_only = std::none_of(r.to_inc.begin(), r.to_inc.end(),
                               [](std::string_view d) { return d.find('.') != std::string_view::npos; });
  filters_.push_back(t);
}

std::uint32_t Builder::selector_id(std::string_view sel) {
  auto [it, inserted] = selector_ids_.try_emplace(sel, static_cast<std::uint32_t>(selectors_.size()));
  if (inserted) selectors_.push_back({add_string(sel), static_cast<std::uint32_t>(sel.size())});
  return it->second;
}

template <typename F>
void Builder::each_domain(std::string_view list, F&& f) {
  std::size_t i = 0;
  while (i <= list.size()) {
    std::size_t j = list.find(',', i);
    if (j == std::string_view::npos) j = list.size();
    std::string_view d = list.substr(i, j - i);
    i = j + 1;
    bool neg = !d.empty() && d[0] == '~';
    if (neg) d.remove_prefix(1);
    if (d.empty()) continue;
    f(hash_lower(d, 0), neg);
  }
}

void Builder::add_cosmetic() {
  ++stats_.cosmetic;
  std::string_view sel = cos_.body;
  bool has_positive = false;
  each_domain(cos_.domains, [&](std::uint64_t, bool neg) { has_positive |= !neg; });
  if (!has_positive) {
    if (cos_.exception) {
      if (cos_.domains.empty()) global_exc_.push_back(selector_id(sel));
      return;
    }
    // Class- and id-keyed generic rules need the page's names, which are never asked for.
    if (sel[0] != '.' && sel[0] != '#') generic_hide_.push_back(selector_id(sel));
    std::uint32_t id = 0;
    bool have_id = false;
    each_domain(cos_.domains, [&](std::uint64_t h, bool) {
      if (!have_id) {
        id = selector_id(sel);
        have_id = true;
      }
      cos_hosts_[h].push_back(id | kEntryException);
    });
    return;
  }
  std::uint32_t id = selector_id(sel);
  each_domain(cos_.domains, [&](std::uint64_t h, bool neg) {
    if (neg && cos_.exception) return;
    cos_hosts_[h].push_back(id | ((neg || cos_.exception) ? kEntryException : 0));
  });
}

void Builder::add_scriptlet(std::uint8_t permission) {
  ++stats_.scriptlets;
  std::string key(cos_.body);
  key.push_back(static_cast<char>('0' + permission));
  auto [it, inserted] = scriptlet_ids_.try_emplace(key, static_cast<std::uint32_t>(scriptlets_.size()));
  if (inserted) {
    std::string_view body = cos_.body.substr(0, 0xffff);
    scriptlets_.push_back({add_string(body), static_cast<std::uint16_t>(body.size()), permission, 0});
  }
  std::uint32_t entry = it->second | kEntryScriptlet;
  bool has_positive = false;
  each_domain(cos_.domains, [&](std::uint64_t, bool neg) { has_positive |= !neg; });
  if (!has_positive) {
    generic_scripts_.push_back(entry | (cos_.exception ? kEntryException : 0));
    each_domain(cos_.domains, [&](std::uint64_t h, bool) {
      if (!cos_.exception) cos_hosts_[h].push_back(entry | kEntryException);
    });
    return;
  }
  each_domain(cos_.domains, [&](std::uint64_t h, bool neg) {
    if (neg && cos_.exception) return;
    cos_hosts_[h].push_back(entry | ((neg || cos_.exception) ? kEntryException : 0));
  });
}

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

// Key -> entry lists, flattened into an open-addressing table about 70%
// full: the key bit filter turns most misses away before the table is read.
void build_table(std::vector<Posting>& postings, const std::vector<NetFilter>& filters,
                 std::vector<std::uint32_t>& ids, std::vector<Slot>& table) {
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
    ids.push_back(static_cast<std::uint32_t>(j - i));
    ids.push_back(0);
    std::uint32_t types = 0;
    for (std::size_t k = i; k < j; ++k) {
      const NetFilter& f = filters[postings[k].id];
      ids.push_back(postings[k].id);
      ids.push_back(f.types | meta_party(f.flags) | postings[k].head_meta);
      ids.push_back(postings[k].head);
      types |= f.types;
    }
    ids[off + 1] = types;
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
  std::vector<std::uint32_t> grams;  // by output id
  out.reserve(filters_.size());
  std::vector<Posting> block_pairs, exc_pairs, page_pairs, important_pairs;
  std::array<std::vector<std::uint32_t>, kNoTokenLists> no_token;
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    if (!alive[i]) continue;
    const TmpFilter& t = filters_[i];
    std::uint32_t id = static_cast<std::uint32_t>(out.size());
    out.push_back(t.f);
    grams.push_back(t.grams);
    bool exc = t.f.flags & kException;
    bool page = exc && (t.f.types & kPageTypes);
    bool net = !exc || (t.f.types & ~kPageTypes);
    bool important = !exc && (t.f.flags & kImportant);
    auto add = [&](std::uint32_t key, std::uint32_t head_meta, std::uint32_t head) {
      Posting p{key, id, head_meta, head};
      if (net) (exc ? exc_pairs : block_pairs).push_back(p);
      if (important) important_pairs.push_back(p);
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
      add(best->key, best->head_meta, best->head_meta ? best->head : t.grams);
    } else if (by_host) {
      for (std::uint32_t k = 0; k < t.to_count; ++k) add(to_keys_[t.to_begin + k], 0, t.grams);
    } else if (by_site) {
      for (std::uint32_t k = 0; k < t.from_count; ++k) add(from_keys_[t.from_begin + k], 0, t.grams);
    } else {
      ++stats_.tokenless;
      for (int b = 0; b < kTypeBits; ++b) {
        if (!(t.f.types & (1u << b))) continue;
        if (net) no_token[(exc ? kNoTokenExc : kNoTokenBlock) + b].push_back(id);
        if (page) no_token[kNoTokenPage + b].push_back(id);
        if (important) no_token[kNoTokenImportant + b].push_back(id);
      }
    }
  }
  std::vector<std::uint32_t> ids{0};  // offset 0: the empty list
  std::vector<Slot> block_table, exc_table, page_table, important_table;
  build_table(block_pairs, out, ids, block_table);
  build_table(important_pairs, out, ids, important_table);
  build_table(exc_pairs, out, ids, exc_table);
  build_table(page_pairs, out, ids, page_table);
  std::vector<std::uint32_t> no_token_offs(no_token.size(), 0);
  for (std::size_t b = 0; b < no_token.size(); ++b) {
    if (no_token[b].empty()) continue;
    no_token_offs[b] = static_cast<std::uint32_t>(ids.size());
    ids.push_back(static_cast<std::uint32_t>(no_token[b].size()));
    ids.push_back(1u << (b % kTypeBits));
    for (std::uint32_t id : no_token[b]) {
      ids.push_back(id);
      ids.push_back(out[id].types | meta_party(out[id].flags));
      ids.push_back(grams[id]);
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
  w.put(kSecBlockTable, block_table);
  w.put(kSecExcTable, exc_table);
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
  w.put(kSecImportantTable, important_table);
  return w.finish(regex_count_);
}

}  // namespace

std::vector<std::uint64_t> build_image(std::span<const ListInput> lists, BuildStats& stats) {
  Builder b(stats);
  for (const ListInput& l : lists) b.add_list(l.text, l.permission);
  return b.finish();
}

}  // namespace tovra::blocker
