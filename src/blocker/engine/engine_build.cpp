// Compiles list texts: network rules and their index candidates.
#include <algorithm>
#include <cstring>

#include "blocker/engine/document_policy.h"
#include "blocker/engine/engine_builder.h"
#include "blocker/engine/engine_internal.h"
#include "core/split.h"

namespace tovra::blocker {
namespace build {
namespace {

// Tokens that nearly every address holds: indexing a rule under one of them
// would make that rule a candidate for most requests.
constexpr std::string_view kCommonTokens[] = {
    "http", "https", "www", "com", "net",  "org",    "js",     "html", "htm", "php",
    "jpg",  "jpeg",  "png", "gif", "svg",  "webp",   "css",    "json", "cdn", "static",
    "img",  "images", "assets", "min", "api", "v1", "v2", "de",   "uk",  "co",
    "io",   "amp",   "s",   "id",  "index", "a",     "b",      "c"};
// An address this long or longer is rarer than most short literals.
constexpr std::uint32_t kLongAddress = 100;
// And those every web address holds: a rule keyed by one is walked for every
// request, so any other word is better.
constexpr std::string_view kSchemeTokens[] = {"http", "https"};

// The pattern bytes an index entry can compare without loading the rule: up
// to four bytes in the '*'-free stretch around the token, at a fixed distance
// from it. Rules that share a token usually share the text next to it too
// ("pagead2.googlesyndication.com/..."), so the window farthest from the
// token that is whole and outside the key's own letters is taken. '^' stands
// for several characters and is left out of the comparison.
void choose_head(std::string_view p, const TokenSpan& t, Candidate& c) {
  std::size_t a = p.rfind('*', t.begin);
  a = a == std::string_view::npos ? 0 : a + 1;
  std::size_t b = p.find('*', t.begin);
  if (b == std::string_view::npos) b = p.size();
  const std::ptrdiff_t tb = static_cast<std::ptrdiff_t>(t.begin);
  const std::ptrdiff_t key_end = tb + static_cast<std::ptrdiff_t>(t.len);
  int best_score = 0;
  std::uint32_t best_bytes = 0, best_mask = 0;
  std::ptrdiff_t best_off = 0;
  for (std::ptrdiff_t start = static_cast<std::ptrdiff_t>(a) - 3; start < static_cast<std::ptrdiff_t>(b); ++start) {
    const std::ptrdiff_t off = start - tb;
    if (off < -128 || off > 127) continue;
    std::uint32_t bytes = 0, mask = 0;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
      std::ptrdiff_t at = start + i;
      if (at < static_cast<std::ptrdiff_t>(a) || at >= static_cast<std::ptrdiff_t>(b) || p[at] == '^') continue;
      if (at >= tb && at < key_end) continue;  // the key has these already
      bytes |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[at])) << (8 * i);
      mask |= 1u << i;
      ++count;
    }
    const std::ptrdiff_t distance = off < 0 ? -off : off;
    const int score = count * 256 + static_cast<int>(distance);
    if (count > 0 && score > best_score) {
      best_score = score;
      best_bytes = bytes;
      best_mask = mask;
      best_off = off;
    }
  }
  if (best_mask == 0) return;
  c.head = best_bytes;
  c.head_meta = (best_mask << kMetaHeadMaskShift) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(best_off)))
                 << kMetaHeadOffsetShift);
}

}  // namespace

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

std::uint32_t next_pow2(std::size_t n) {
  std::uint32_t c = 16;
  while (c < n) c <<= 1;
  return c;
}

void Builder::add_list(std::string_view text, std::uint8_t permission) {
  Preprocessor pre;
  RuleCoverage& cov = stats_.coverage;
  for_each_part(text, '\n', [&](std::string_view line) {
    if (line.empty() && line.data() == text.data() + text.size()) return;  // after the last line feed
    if (!pre.accept(line)) {
      const bool directive = line.substr(0, 2) == "!#";
      cov.add(directive ? Feature::kCommentsHeaders : Feature::kOtherPlatforms, Outcome::kSkipped);
      return;
    }
    net_.line = {};
    const LineKind kind = parse_line(line, net_, cos_);
    const Feature feature = rule_feature(line, kind, net_, cos_);
    Outcome outcome = Outcome::kApplied;
    switch (kind) {
      case LineKind::kIgnored:
        outcome = Outcome::kSkipped;
        break;
      case LineKind::kSkipped:
        ++stats_.skipped;
        outcome = skipped_outcome(feature);
        break;
      case LineKind::kUnsupported:
        ++stats_.unsupported;
        outcome = Outcome::kUnsupported;
        break;
      case LineKind::kBroken:
        ++stats_.unsupported;
        outcome = Outcome::kBroken;
        break;
      case LineKind::kNetwork:
      case LineKind::kParam:
      case LineKind::kRedirect:
      case LineKind::kPopup:
      case LineKind::kUrlskip:
      case LineKind::kPolicy:
        if (!add_network()) outcome = Outcome::kUnsupported;
        break;
      case LineKind::kCosmetic:
        if (!add_cosmetic()) outcome = Outcome::kUnsupported;
        break;
      case LineKind::kScriptlet:
        add_scriptlet(permission);
        // Kept, but a list without the permission never runs them.
        if (feature == Feature::kTrustedScriptlets && !(permission & 1)) outcome = Outcome::kSkipped;
        break;
      case LineKind::kProcedural:
        if (!add_procedural()) outcome = Outcome::kUnsupported;
        break;
    }
    cov.add(feature, outcome);
  });
}

void Builder::write_sorted(std::vector<std::string_view>& items, std::uint16_t& count,
                           std::uint16_t* entities) {
  std::size_t start = opts_.size();
  for (std::string_view d : items) {
    if (entities && d.size() > 2 && d.substr(d.size() - 2) == ".*") ++*entities;
    opts_.push_back(hash_lower(d, kSeedName));
  }
  std::sort(opts_.begin() + static_cast<std::ptrdiff_t>(start), opts_.end());
  count = static_cast<std::uint16_t>(std::min<std::size_t>(items.size(), 0xffff));
  opts_.resize(start + count);
}

// Stand-in and window rules are asked about only when a request is blocked
// or a window opens, but lists hold thousands of them: each is keyed by the
// request host its pattern names ("||host^", "||host/"), else by the sites
// its domain option names, else asked every time.
void Builder::add_host_keys(TmpFilter& t) {
  const NetworkRule& r = net_;
  RedirectRule& rr = t.redirect_rule;
  rr = RedirectRule{};
  if (r.redirect) {
    rr.name_off = add_string(r.redirect_name);
    rr.name_len = static_cast<std::uint32_t>(r.redirect_name.size());
    rr.priority = r.redirect_priority;
  } else if (r.urlskip) {
    rr.name_off = add_string(r.urlskip_steps);
    rr.name_len = static_cast<std::uint32_t>(r.urlskip_steps.size());
  } else if (r.policy_kind) {
    rr.name_off = add_string(r.policy);
    rr.name_len = static_cast<std::uint32_t>(r.policy.size());
    rr.priority = r.policy_kind;
  }
  t.rkey_begin = static_cast<std::uint32_t>(host_keys_.size());
  std::string_view host;
  if (r.kind == kPatHost) {
    host = r.pattern;
  } else if ((r.anchors & kAnchorHost) && (r.kind == kPatPlain || r.kind == kPatGlob)) {
    std::string_view p = r.pattern;
    std::size_t end = 0;
    while (end < p.size() && ((p[end] >= 'a' && p[end] <= 'z') || (p[end] >= '0' && p[end] <= '9') ||
                              p[end] == '.' || p[end] == '-' || p[end] == '_')) {
      ++end;
    }
    // Only a whole host: "||ads." may be the start of many.
    if (end < p.size() && (p[end] == '/' || p[end] == '^' || p[end] == ':') &&
        p.substr(0, end).find('.') != std::string_view::npos && !(r.flags & kMatchCase)) {
      host = p.substr(0, end);
    }
  }
  const bool entities = std::any_of(r.from_inc.begin(), r.from_inc.end(),
                                    [](std::string_view d) { return d.size() > 2 && d.substr(d.size() - 2) == ".*"; });
  if (!host.empty()) {
    host_keys_.push_back(hash64(host, kSeedRedirectHost));
  } else if (!r.from_inc.empty() && !entities) {
    for (std::string_view d : r.from_inc) host_keys_.push_back(hash64(lower_copy(d), kSeedRedirectSite));
  }
  t.rkey_count = static_cast<std::uint32_t>(host_keys_.size()) - t.rkey_begin;
}

bool Builder::add_network() {
  NetworkRule& r = net_;
  if (r.badfilter) {
    badfilters_.insert(hash64(r.key));
    return true;
  }
  // A permissions policy is kept only when it denies something the program
  // decides itself; the rest would need the response header.
  if (r.policy_kind == kPolicyPermissions && !r.exception && !denies_any_enforced_feature(r.policy)) return false;
  if (r.policy_kind == kPolicyCsp && !r.exception && !csp_works_as_element(r.policy)) return false;
  ++stats_.network;
  std::uint64_t line_hash = hash64(r.key.empty() ? std::string_view(r.line) : r.key);
  if (r.kind == kPatHost && (r.flags & ~kException) == 0 && r.types == kAllNetworkTypes && !r.param &&
      !r.redirect && !r.popup && !r.urlskip && !r.policy_kind) {
    host_rules_.push_back({hash64(r.pattern, kSeedHost), line_hash, r.exception});
    ++stats_.host_only;
    return true;
  }
  TmpFilter t{};
  t.line_hash = line_hash;
  NetFilter& f = t.f;
  f.pattern_off = add_string(r.pattern);
  f.pattern_len = static_cast<std::uint32_t>(r.pattern.size());
  f.types = r.types;
  f.flags = r.flags;
  if (!r.from_inc.empty()) f.flags |= kSpecific;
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
    h.methods = r.methods;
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
    }
    regex_info_.push_back(info);
  }

  t.param = r.param;
  if (r.param) {
    ++stats_.params;
    std::string_view value = r.param_value;
    ParamRule& p = t.param_rule;
    p = ParamRule{};
    p.negated = !value.empty() && value[0] == '~';
    if (p.negated) value.remove_prefix(1);
    p.mode = kParamName;
    if (value.empty()) {
      p.mode = kParamAll;
    } else if (value.size() > 2 && value.front() == '/' && value.back() == '/') {
      p.mode = kParamRegex;
      value = value.substr(1, value.size() - 2);
    }
    p.value_off = add_string(value);
    p.value_len = static_cast<std::uint32_t>(value.size());
  }

  t.redirect = r.redirect;
  t.popup = r.popup;
  t.urlskip = r.urlskip;
  t.policy = r.policy_kind != kPolicyNone;
  stats_.policies += t.policy;
  t.unindexed_only = r.redirect_only || r.popup_only || r.urlskip || t.policy;
  if (r.redirect || r.popup || r.urlskip || t.policy) add_host_keys(t);

  // Index candidates (a parameter rule, or a stand-in or window rule alone, is in no table).
  t.cand_begin = static_cast<std::uint32_t>(cands_.size());
  if (r.param || t.unindexed_only) {
  } else if (r.kind == kPatHost) {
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
      if (std::find(std::begin(kCommonTokens), std::end(kCommonTokens), tok) != std::end(kCommonTokens)) {
        bias += 5000;
      }
      if (std::find(std::begin(kSchemeTokens), std::end(kSchemeTokens), tok) != std::end(kSchemeTokens)) {
        bias += 20000;
      }
      // Before the first '*' the token's place in the address fixes where the
      // match begins, so the query tests one position instead of searching.
      bool fixed = r.kind != kPatRegex && src.substr(0, s.begin).find('*') == std::string_view::npos;
      // A prefix key is shared by every word that starts alike: rank it below whole tokens.
      if (s.prefix) bias += 100;
      Candidate c{word_key(tok, s.prefix ? kSeedPrefix : kSeedToken), bias, fixed ? s.begin + 1 : 0, 0, 0, s.prefix};
      if (r.kind != kPatRegex) choose_head(src, s, c);
      cands_.push_back(c);
    }
  }
  t.cand_count = static_cast<std::uint32_t>(cands_.size()) - t.cand_begin;
  t.literal = required_literal(r.pattern, r.kind);
  if (r.kind == kPatRegex) {
    const std::uint32_t min_len = regex_min_length(r.pattern);
    if (min_len >= kLongAddress) t.literal = std::min<std::uint32_t>(min_len, 0xffffff) << 8;
  }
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
  return true;
}

}  // namespace build

std::vector<std::uint64_t> build_image(std::span<const ListInput> lists, BuildStats& stats) {
  build::Builder b(stats);
  for (const ListInput& l : lists) b.add_list(l.text, l.permission);
  return b.finish();
}

}  // namespace tovra::blocker
