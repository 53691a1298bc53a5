// Request rules: the pattern, its anchors and the "$" option list.
#include <algorithm>
#include <array>

#include "blocker/engine/engine_format.h"
#include "blocker/engine/filter_parser_internal.h"
#include "core/split.h"

namespace tovra::blocker::parser_internal {
namespace {

// Reads one request-filter line into a NetworkRule. parse_network resets the rule, strips "@@",
// has options_start find the '$' that opens the options, passes each option to parse_option and
// reads the pattern last. Flags and domain lists go straight into the rule, while resource types
// gather in an OptionState, because they can be settled only after the whole list is read. The
// rule's views point into the caller's line, so that text must outlive them; only the pattern and
// the badfilter target are copies.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// Unknown names pass as long as they are well formed. "$foo" is therefore cut off as options and
// rejected by parse_option, not kept as part of the pattern.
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
      // p is the closing slash, so p + 1 is the '$'. p > 1 demands a non-empty expression.
      if (p > 1 && text[p - 1] != '\\' && valid_options(text.substr(p + 2))) return p + 1;
    }
  }
  // Moves left while the tail is not an option list. In "||a.com^$removeparam=/a$/" the last '$'
  // is followed by "/", which is no option, so the first one is taken. The test for d == 0 keeps d
  // - 1 from wrapping around.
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
  r.policy_kind = kPolicyNone;
  r.policy = {};
  r.failed_option = {};
  r.unknown_option = false;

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
      if (o == Opt::kUnsupported) r.failed_option = opt;
      unsupported |= o == Opt::kUnsupported;
      return !unsupported;
    });
    if (unsupported) return r.unknown_option ? LineKind::kUnsupported : LineKind::kBroken;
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
  // A policy is for documents: pages and frames, unless the rule names one.
  if (r.policy_kind) {
    constexpr std::uint32_t kDocuments = kTypeDocument | (1u << 5);
    st.pos = (st.pos & kDocuments) ? (st.pos & kDocuments) : kDocuments;
    r.popup_only = false;
  }
  if (st.pos) types = st.pos & ~st.neg;
  else if (r.popup_only) types = kAllNetworkTypes;  // not asked: a window has no request type
  else if (st.non_network_type) return LineKind::kSkipped;
  // A parameter rule without types also cleans the page's own address.
  else types = (kAllNetworkTypes | (r.param ? kTypeDocument : 0)) & ~st.neg;
  if (!r.exception) types &= kAllNetworkTypes | kTypeDocument;
  if (types == 0) return st.pos ? LineKind::kSkipped : LineKind::kBroken;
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
