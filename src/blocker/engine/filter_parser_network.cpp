// Request rules: the pattern, its anchors and the "$" option list.
#include <algorithm>
#include <array>

#include "blocker/engine/engine_format.h"
#include "blocker/engine/filter_parser_internal.h"
#include "core/split.h"

namespace tovra::blocker::parser_internal {
namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

void split_list(std::string_view v, char sep, std::vector<std::string_view>& inc,
                std::vector<std::string_view>* exc, bool* bad) {
  std::size_t i = 0;
  while (i <= v.size()) {
    std::size_t j = v.find(sep, i);
    if (j == std::string_view::npos) j = v.size();
    std::string_view item = v.substr(i, j - i);
    i = j + 1;
    if (item.empty()) continue;
    bool neg = item[0] == '~';
    if (neg) item.remove_prefix(1);
    // Regular-expression domains and bare wildcards cannot be decided by hash.
    if (item.empty() || item[0] == '/' || item == "*") {
      *bad = true;
      continue;
    }
    if (neg) {
      if (exc) exc->push_back(item);
      else *bad = true;
    } else {
      inc.push_back(item);
    }
  }
}

enum class Opt { kOk, kSkip, kUnsupported };

struct TypeName {
  std::string_view name;
  std::uint32_t bits;
};
constexpr std::array<TypeName, 21> kTypeNames = {{
    {"script", 1u << 1},          {"image", 1u << 2},         {"stylesheet", 1u << 3},
    {"css", 1u << 3},             {"object", 1u << 4},        {"object-subrequest", 1u << 4},
    {"subdocument", 1u << 5},     {"frame", 1u << 5},         {"xmlhttprequest", 1u << 6},
    {"xhr", 1u << 6},             {"websocket", 1u << 7},     {"ping", 1u << 8},
    {"beacon", 1u << 8},          {"font", 1u << 9},          {"media", 1u << 10},
    {"other", 1u << 0},           {"xbl", 1u << 0},           {"dtd", 1u << 0},
    {"document", kTypeDocument},  {"doc", kTypeDocument},     {"all", kAllNetworkTypes | kTypeDocument},
}};

// Options that change a response or another stage, never the block decision.
// ($header decides by response headers, which this engine is never shown: an
// unknown option, so the rule counts as unsupported.)
constexpr std::array<std::string_view, 8> kOtherStageOptions = {
    "csp",     "permissions", "replace",
    "uritransform", "urltransform", "ipaddress", "sitekey", "cname"};

struct OptionState {
  std::uint32_t pos = 0, neg = 0;
  bool non_network_type = false;  // popup, inline-script, ...
  bool redirect_blocks = false;   // $redirect (and its spellings): a block with a stand-in
};

// The older spelling of stand-ins ($rewrite=abp-resource:<name>), by the
// names resources.json uses; "" for one it does not have.
std::string_view abp_resource(std::string_view value) {
  constexpr std::string_view kPrefix = "abp-resource:";
  if (value.substr(0, kPrefix.size()) != kPrefix) return {};
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"blank-text", "noop.txt"},          {"blank-css", "noop.css"},
      {"blank-js", "noop.js"},             {"blank-html", "noop.html"},
      {"blank-mp3", "noop-0.1s.mp3"},      {"blank-mp4", "noop-1s.mp4"},
      {"1x1-transparent-gif", "1x1.gif"},  {"2x2-transparent-png", "2x2.png"},
      {"3x2-transparent-png", "3x2.png"},  {"32x32-transparent-png", "32x32.png"},
  };
  for (const auto& [abp, name] : kNames) {
    if (value.substr(kPrefix.size()) == abp) return name;
  }
  return {};
}

Opt parse_option(std::string_view opt, NetworkRule& r, OptionState& st) {
  bool neg = !opt.empty() && opt[0] == '~';
  if (neg) opt.remove_prefix(1);
  std::string_view name = opt, value;
  if (std::size_t eq = opt.find('='); eq != std::string_view::npos) {
    name = opt.substr(0, eq);
    value = opt.substr(eq + 1);
  }
  for (const auto& t : kTypeNames) {
    if (name == t.name) {
      if (!value.empty() || (neg && name == "all")) return Opt::kUnsupported;
      (neg ? st.neg : st.pos) |= t.bits;
      return Opt::kOk;
    }
  }
  if (name == "third-party" || name == "3p") {
    r.flags |= neg ? kFirstParty : kThirdParty;
  } else if (name == "first-party" || name == "1p") {
    r.flags |= neg ? kThirdParty : kFirstParty;
  } else if (name == "strict1p" || name == "strict-first-party") {
    r.flags |= kStrict1p;
  } else if (name == "strict3p" || name == "strict-third-party") {
    r.flags |= kStrict3p;
  } else if (name == "domain" || name == "from") {
    bool bad = false;
    split_list(value, '|', r.from_inc, &r.from_exc, &bad);
    if (bad) return Opt::kUnsupported;
    r.flags |= kHasOptions;
  } else if (name == "to") {
    bool bad = false;
    split_list(value, '|', r.to_inc, &r.to_exc, &bad);
    if (bad) return Opt::kUnsupported;
    r.flags |= kHasOptions;
  } else if (name == "denyallow") {
    bool bad = false;
    split_list(value, '|', r.deny, nullptr, &bad);
    if (bad) return Opt::kUnsupported;
    r.flags |= kHasOptions;
  } else if (name == "important") {
    r.flags |= kImportant;
  } else if (name == "match-case") {
    r.flags |= kMatchCase;
  } else if (name == "badfilter") {
    r.badfilter = true;
  } else if (name == "removeparam" || name == "queryprune") {
    if (neg) return Opt::kUnsupported;
    r.param = true;
    r.param_value = value;
  } else if (name == "method") {
    // "get|post" or "~get|~head"; a mix of both reads as the named ones less the others.
    std::uint16_t pos = 0, negs = 0;
    bool bad = value.empty() || neg;
    for_each_part(value, '|', [&](std::string_view m) {
      const bool n = !m.empty() && m[0] == '~';
      if (n) m.remove_prefix(1);
      const std::uint16_t bit = method_bit(m);
      if (!bit) bad = true;
      (n ? negs : pos) |= bit;
    });
    if (bad) return Opt::kUnsupported;
    r.methods = static_cast<std::uint16_t>((pos ? pos : kAllMethods) & ~negs);
    if (r.methods == 0) return Opt::kUnsupported;
    r.flags |= kHasOptions;
  } else if (name == "urlskip") {
    // Only an exception may leave the steps out.
    if (neg || (value.empty() && !r.exception)) return Opt::kUnsupported;
    r.urlskip = true;
    r.urlskip_steps = value;
  } else if (name == "popup" || name == "popunder") {
    if (!neg) r.popup = true;
  } else if (name == "inline-script" || name == "inline-font" || name == "webrtc") {
    if (!neg) st.non_network_type = true;
  } else if (name == "elemhide" || name == "ehide") {
    st.pos |= kTypeElemhide;
  } else if (name == "generichide" || name == "ghide") {
    st.pos |= kTypeGenerichide;
  } else if (name == "specifichide" || name == "shide") {
    st.pos |= kTypeSpecifichide;
  } else if (name == "redirect" || name == "redirect-rule" || name == "rewrite" || name == "empty" ||
             name == "mp4") {
    if (neg) return Opt::kUnsupported;
    std::string_view resource = value;
    if (name == "empty") {
      resource = "empty";
    } else if (name == "mp4") {
      resource = "noop-1s.mp4";
      st.pos |= 1u << 10;
    } else if (name == "rewrite") {
      resource = abp_resource(value);
      if (resource.empty()) return Opt::kUnsupported;
    }
    // Only an exception may leave the name out: it then cancels every stand-in.
    if (resource.empty() && !r.exception) return Opt::kUnsupported;
    r.redirect = true;
    r.redirect_priority = 0;
    // "name:priority"; a name may hold colons of its own ("abp-resource:...").
    if (std::size_t colon = resource.rfind(':'); colon != std::string_view::npos && colon + 1 < resource.size()) {
      std::string_view digits = resource.substr(colon + 1);
      const bool negative = digits[0] == '-';
      if (negative) digits.remove_prefix(1);
      if (!digits.empty() && digits.size() <= 6 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int p = 0;
        for (char c : digits) p = p * 10 + (c - '0');
        r.redirect_priority = negative ? -p : p;
        resource = resource.substr(0, colon);
      }
    }
    r.redirect_name = resource;
    if (name != "redirect-rule") st.redirect_blocks = true;
  } else if (name == "reason" || name == "collapse" || name == "stealth" || name == "_" ||
             (!name.empty() && name.find_first_not_of('_') == std::string_view::npos)) {
    // Informational or cosmetic-only options.
  } else if (std::find(kOtherStageOptions.begin(), kOtherStageOptions.end(), name) !=
             kOtherStageOptions.end()) {
    return Opt::kSkip;
  } else {
    return Opt::kUnsupported;
  }
  return Opt::kOk;
}

bool is_option_name(std::string_view s) {
  if (!s.empty() && s[0] == '~') s.remove_prefix(1);
  s = s.substr(0, s.find('='));
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Calls f(option) for each option of an option list. A value may hold commas
// (header=, replace=, ...): a piece that does not start like an option
// continues the value before it and is passed over.
template <typename F>
bool each_option(std::string_view options, F&& f) {
  bool prev_valued = false;
  return for_each_part(options, ',', [&](std::string_view opt) {
    if (!is_option_name(opt)) return prev_valued;
    prev_valued = opt.find('=') != std::string_view::npos;
    return static_cast<bool>(f(opt));
  });
}

bool valid_options(std::string_view options) {
  return each_option(options, [](std::string_view) { return true; });
}

// Where the options of a network rule begin ('$'), or npos: the '$' after
// which a well-formed option list follows, looking from the right.
std::size_t options_start(std::string_view text) {
  if (text.size() > 2 && text.front() == '/') {
    // A regular expression ends at an unescaped "/$"; its own '$' anchors
    // and the options' values may hold both characters.
    for (std::size_t p = text.find("/$", 1); p != std::string_view::npos; p = text.find("/$", p + 1)) {
      if (p > 1 && text[p - 1] != '\\' && valid_options(text.substr(p + 2))) return p + 1;
    }
  }
  for (std::size_t d = text.rfind('$'); d != std::string_view::npos;
       d = d == 0 ? std::string_view::npos : text.rfind('$', d - 1)) {
    if (valid_options(text.substr(d + 1))) return d;
  }
  return std::string_view::npos;
}

// Spellings of one option; the first of each row is the one keys use.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kOptionAliases = {{
    {"css", "stylesheet"},        {"object-subrequest", "object"},   {"frame", "subdocument"},
    {"xhr", "xmlhttprequest"},    {"beacon", "ping"},                {"doc", "document"},
    {"3p", "third-party"},        {"1p", "first-party"},             {"from", "domain"},
    {"strict-first-party", "strict1p"}, {"strict-third-party", "strict3p"}, {"ehide", "elemhide"},
    {"ghide", "generichide"},     {"shide", "specifichide"},         {"queryprune", "removeparam"},
    {"rewrite", "redirect"},      {"popunder", "popup"},             {"xbl", "other"},
}};

// The rule's text with each option in one spelling and the options sorted.
void write_key(std::string_view head, std::string_view options, NetworkRule& r) {
  r.key_options.clear();
  each_option(options, [&](std::string_view opt) {
    NetworkRule::KeyOption o{false, opt, {}};
    if (!opt.empty() && opt[0] == '~') {
      o.neg = true;
      o.name.remove_prefix(1);
    }
    if (std::size_t eq = o.name.find('='); eq != std::string_view::npos) {
      o.value = o.name.substr(eq + 1);
      o.name = o.name.substr(0, eq);
    }
    for (const auto& [alias, name] : kOptionAliases) {
      if (o.name == alias) o.name = name;
    }
    // Not third-party is first-party, and the other way round.
    if (o.neg && (o.name == "third-party" || o.name == "first-party")) {
      o.neg = false;
      o.name = o.name == "third-party" ? "first-party" : "third-party";
    }
    if (o.name != "badfilter") r.key_options.push_back(o);
    return true;
  });
  std::sort(r.key_options.begin(), r.key_options.end());
  r.key.assign(head);
  char sep = '$';
  for (const auto& o : r.key_options) {
    r.key += sep;
    sep = ',';
    if (o.neg) r.key += '~';
    r.key += o.name;
    if (!o.value.empty()) {
      r.key += '=';
      r.key += o.value;
    }
  }
}

}  // namespace

LineKind parse_network(std::string_view line, NetworkRule& r) {
  r.line = line;
  r.exception = false;
  r.badfilter = false;
  r.types = 0;
  r.flags = 0;
  r.kind = kPatPlain;
  r.anchors = 0;
  r.pattern.clear();
  r.from_inc.clear();
  r.from_exc.clear();
  r.to_inc.clear();
  r.to_exc.clear();
  r.deny.clear();
  r.key.clear();
  r.param = false;
  r.param_value = {};
  r.redirect = false;
  r.redirect_only = false;
  r.redirect_name = {};
  r.redirect_priority = 0;
  r.popup = false;
  r.popup_only = false;
  r.urlskip = false;
  r.urlskip_steps = {};
  r.methods = 0;

  std::string_view text = line;
  if (starts_with(text, "@@")) {
    r.exception = true;
    r.flags |= kException;
    text.remove_prefix(2);
  }
  std::string_view pattern = text, options;
  std::size_t d = options_start(text);
  if (d != std::string_view::npos) {
    pattern = text.substr(0, d);
    options = text.substr(d + 1);
  }

  OptionState st;
  bool skip = false;
  if (d != std::string_view::npos) {
    bool unsupported = false;
    each_option(options, [&](std::string_view opt) {
      Opt o = parse_option(opt, r, st);
      if (o == Opt::kSkip) skip = true;
      unsupported |= o == Opt::kUnsupported;
      return !unsupported;
    });
    if (unsupported) return LineKind::kUnsupported;
    write_key(line.substr(0, line.size() - options.size() - 1), options, r);
  }
  if (r.badfilter) {
    // Its target is the rule whose key it shares.
    return LineKind::kNetwork;
  }
  if (skip) return LineKind::kSkipped;
  // An exception exempts only the stand-in; $redirect-rule blocks nothing itself.
  r.redirect_only = r.redirect && (r.exception || !st.redirect_blocks);

  std::uint32_t types;
  // A rule for new windows alone is kept for them; with request types too,
  // it also filters those requests.
  r.popup_only = r.popup && !st.pos;
  // A skip rule reads page addresses only, and does nothing else.
  if (r.urlskip) {
    st.pos = kTypeDocument;
    r.popup_only = false;
  }
  if (st.pos) types = st.pos & ~st.neg;
  else if (r.popup_only) types = kAllNetworkTypes;  // not asked: a window has no request type
  else if (st.non_network_type) return LineKind::kSkipped;
  // A parameter rule without types also cleans the page's own address.
  else types = (kAllNetworkTypes | (r.param ? kTypeDocument : 0)) & ~st.neg;
  if (!r.exception) types &= kAllNetworkTypes | kTypeDocument;
  if (types == 0) return st.pos ? LineKind::kSkipped : LineKind::kUnsupported;
  r.types = types;
  if ((r.flags & (kFirstParty | kThirdParty)) == (kFirstParty | kThirdParty)) {
    r.flags &= ~(kFirstParty | kThirdParty);
  }

  // Pattern.
  bool match_case = r.flags & kMatchCase;
  if (pattern.size() > 2 && pattern.front() == '/' && pattern.back() == '/') {
    r.kind = kPatRegex;
    r.pattern.assign(pattern.substr(1, pattern.size() - 2));
    return LineKind::kNetwork;
  }
  if (starts_with(pattern, "||")) {
    r.anchors |= kAnchorHost;
    pattern.remove_prefix(2);
  } else if (starts_with(pattern, "|")) {
    r.anchors |= kAnchorLeft;
    pattern.remove_prefix(1);
  }
  if (!pattern.empty() && pattern.back() == '|') {
    r.anchors |= kAnchorRight;
    pattern.remove_suffix(1);
  }
  while (!pattern.empty() && pattern.front() == '*') {
    pattern.remove_prefix(1);
    r.anchors &= ~(kAnchorLeft | kAnchorHost);
  }
  while (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    r.anchors &= ~kAnchorRight;
  }
  if (pattern.empty()) {
    r.kind = kPatEmpty;
    r.anchors = 0;
    return LineKind::kNetwork;
  }
  r.pattern.reserve(pattern.size());
  bool wild = false;
  for (char c : pattern) {
    if (c == '*') {
      if (!r.pattern.empty() && r.pattern.back() == '*') continue;
      wild = true;
    } else if (c == '^') {
      wild = true;
    }
    r.pattern.push_back(match_case ? c : lower(c));
  }
  r.kind = wild ? kPatGlob : kPatPlain;
  if (r.anchors == kAnchorHost && r.pattern.size() > 1 && r.pattern.back() == '^' &&
      std::all_of(r.pattern.begin(), r.pattern.end() - 1,
                  [](char c) { return is_host_char(lower(c)); })) {
    r.kind = kPatHost;
    r.pattern.pop_back();
    if (match_case) {
      for (char& c : r.pattern) c = lower(c);
    }
  }
  return LineKind::kNetwork;
}

}  // namespace tovra::blocker::parser_internal
