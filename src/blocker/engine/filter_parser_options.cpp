// The "$" option list of a request rule, one option at a time.
#include <algorithm>
#include <array>

#include "blocker/engine/engine_format.h"
#include "blocker/engine/filter_parser_internal.h"
#include "core/split.h"

namespace tovra::blocker::parser_internal {
namespace {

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
constexpr std::array<std::string_view, 6> kOtherStageOptions = {
    "replace", "uritransform", "urltransform", "ipaddress", "sitekey", "cname"};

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

}  // namespace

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
    r.unknown_option |= bad;  // a /regex/ or '*' site: a form we do not take
    if (bad) return Opt::kUnsupported;
    r.flags |= kHasOptions;
  } else if (name == "to") {
    bool bad = false;
    split_list(value, '|', r.to_inc, &r.to_exc, &bad);
    r.unknown_option |= bad;  // a /regex/ or '*' site: a form we do not take
    if (bad) return Opt::kUnsupported;
    r.flags |= kHasOptions;
  } else if (name == "denyallow") {
    bool bad = false;
    split_list(value, '|', r.deny, nullptr, &bad);
    r.unknown_option |= bad;  // a /regex/ or '*' site: a form we do not take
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
  } else if (name == "genericblock") {
    st.pos |= kTypeGenericblock;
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
  } else if (name == "csp" || name == "permissions") {
    // Only an exception may leave the policy out: it then cancels every one of its kind.
    if (neg || (value.empty() && !r.exception)) return Opt::kUnsupported;
    r.policy_kind = name == "csp" ? kPolicyCsp : kPolicyPermissions;
    r.policy = value;
  } else if (name == "reason" || name == "collapse" || name == "stealth" || name == "_" ||
             (!name.empty() && name.find_first_not_of('_') == std::string_view::npos)) {
    // Informational or cosmetic-only options.
  } else if (std::find(kOtherStageOptions.begin(), kOtherStageOptions.end(), name) !=
             kOtherStageOptions.end()) {
    return Opt::kSkip;
  } else {
    r.unknown_option = true;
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

}  // namespace tovra::blocker::parser_internal
