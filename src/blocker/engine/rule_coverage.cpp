#include "blocker/engine/rule_coverage.h"

#include <algorithm>
#include <span>

#include "blocker/engine/engine_format.h"

namespace tovra::blocker {
namespace {

struct Row {
  Feature feature;
  std::string_view name;
  std::string_view note;
};

// In Feature order.
constexpr Row kRows[] = {
    {Feature::kCommentsHeaders, "comments, headers, directives", ""},
    {Feature::kOtherPlatforms, "!#if blocks for other platforms", ""},
    {Feature::kNetworkPlain, "network plain", ""},
    {Feature::kNetworkRegex, "network regex", ""},
    {Feature::kNetworkExceptions, "network exceptions", ""},
    {Feature::kBadfilter, "$badfilter", ""},
    {Feature::kRedirect, "$redirect / $redirect-rule", ""},
    {Feature::kRemoveparam, "$removeparam", ""},
    {Feature::kPopup, "$popup", ""},
    {Feature::kCsp, "$csp", "a policy element in the page's head, not a response header: no sandbox or frame-ancestors"},
    {Feature::kPermissions, "$permissions",
     "only feature=() for what the permission requests ask (geolocation, camera, microphone, "
     "display-capture, clipboard-read, sensors); other features cannot be set without the response header"},
    {Feature::kUrlskip, "$urlskip", ""},
    {Feature::kMethod, "$method", ""},
    {Feature::kHeader, "$header", "decides by response headers, which this engine is never shown"},
    {Feature::kInlineTypes, "$inline-script, $inline-font, $webrtc", ""},
    {Feature::kResponseBody, "$replace", "rewrites response bodies, which this engine is never shown"},
    {Feature::kOtherOptions, "$uritransform, $ipaddress, $cname, ...", ""},
    {Feature::kSpecificHiding, "specific hiding", ""},
    {Feature::kGenericHiding, "generic hiding", ""},
    {Feature::kHidingExceptions, "hiding exceptions", ""},
    {Feature::kProcedural, "procedural selectors", ""},
    {Feature::kCosmeticActions, "cosmetic actions", ""},
    {Feature::kHtmlFiltering, "HTML filtering ##^", "needs the response body"},
    {Feature::kHeaderFiltering, "response-header filtering", "needs the response headers"},
    {Feature::kRegexDomainCosmetic, "cosmetic with /regex/ sites", ""},
    {Feature::kOtherSyntax, "other blockers' syntax (#$#, #%#)", "not the syntax of these lists' blocker"},
    {Feature::kScriptlets, "scriptlets", ""},
    {Feature::kTrustedScriptlets, "trusted scriptlets", "skipped: from a list that may not use them"},
    {Feature::kScriptletExceptions, "scriptlet exceptions", ""},
    {Feature::kFrameScriptlets, "host>>##+js", ""},
    {Feature::kFrameHiding, "host>>## hiding", ""},
};
static_assert(std::size(kRows) == kFeatureCount);

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Option names, in the order a rule with several is counted by: the first
// that names a feature of its own decides the row.
struct OptionFeature {
  std::string_view name;
  Feature feature;
};
constexpr OptionFeature kOptionFeatures[] = {
    {"csp", Feature::kCsp},
    {"permissions", Feature::kPermissions},
    {"header", Feature::kHeader},
    {"removeparam", Feature::kRemoveparam},
    {"queryprune", Feature::kRemoveparam},
    {"redirect", Feature::kRedirect},
    {"redirect-rule", Feature::kRedirect},
    {"rewrite", Feature::kRedirect},
    {"empty", Feature::kRedirect},
    {"mp4", Feature::kRedirect},
    {"urlskip", Feature::kUrlskip},
    {"popup", Feature::kPopup},
    {"popunder", Feature::kPopup},
    {"method", Feature::kMethod},
    {"replace", Feature::kResponseBody},
    {"inline-script", Feature::kInlineTypes},
    {"inline-font", Feature::kInlineTypes},
    {"webrtc", Feature::kInlineTypes},
    {"uritransform", Feature::kOtherOptions},
    {"urltransform", Feature::kOtherOptions},
    {"ipaddress", Feature::kOtherOptions},
    {"sitekey", Feature::kOtherOptions},
    {"cname", Feature::kOtherOptions},
};

// The rank of an option's feature (lower decides), or npos.
std::size_t option_rank(std::string_view opt) {
  if (starts_with(opt, "~")) opt.remove_prefix(1);
  opt = opt.substr(0, opt.find('='));
  for (std::size_t i = 0; i < std::size(kOptionFeatures); ++i) {
    if (kOptionFeatures[i].name == opt) return i;
  }
  return std::string_view::npos;
}

Feature network_feature(const NetworkRule& net) {
  if (net.badfilter) return Feature::kBadfilter;
  std::size_t best = std::string_view::npos;
  if (!net.failed_option.empty()) best = option_rank(net.failed_option);
  if (!net.key.empty()) {
    for (const NetworkRule::KeyOption& o : net.key_options) best = std::min(best, option_rank(o.name));
  }
  if (best != std::string_view::npos) return kOptionFeatures[best].feature;
  if (net.exception) return Feature::kNetworkExceptions;
  // A line cut short by a bad option never got as far as its pattern.
  const bool regex = net.kind == kPatRegex ||
                     (!net.failed_option.empty() && starts_with(net.line, "/") &&
                      net.line.find("/$") != std::string_view::npos);
  return regex ? Feature::kNetworkRegex : Feature::kNetworkPlain;
}

constexpr std::string_view kActions[] = {":style(", ":remove()", ":remove-attr(", ":remove-class("};
constexpr std::string_view kProceduralOps[] = {
    ":has-text(", ":upward(", ":xpath(", ":matches-css(", ":matches-css-before(", ":matches-css-after(",
    ":matches-attr(", ":matches-path(", ":matches-media(", ":matches-prop(", ":min-text-length(",
    ":others(", ":watch-attr(", ":nth-ancestor(", ":if(", ":if-not(", ":-abp-has(", ":-abp-contains(",
    ":contains(", ":shadow(", ":-abp-properties("};

bool contains_any(std::string_view s, std::span<const std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

// A line the network parser never saw: its cosmetic separator decides.
Feature cosmetic_feature(std::string_view line) {
  struct Sep {
    std::string_view text;
    bool exception, procedural, other;
  };
  static constexpr Sep kSeps[] = {
      {"##", false, false, false},   {"#@#", true, false, false},   {"#?#", false, true, false},
      {"#@?#", true, true, false},   {"#$#", false, false, true},   {"#%#", false, false, true},
      {"#@$#", true, false, true},   {"#@%#", true, false, true},   {"#$?#", false, false, true},
      {"#@$?#", true, false, true},
  };
  for (std::size_t i = line.find('#'); i != std::string_view::npos; i = line.find('#', i + 1)) {
    const std::string_view rest = line.substr(i);
    const Sep* sep = nullptr;
    for (const Sep& s : kSeps) {
      if (starts_with(rest, s.text) && (!sep || s.text.size() > sep->text.size())) sep = &s;
    }
    if (!sep) continue;
    const std::string_view domains = line.substr(0, i);
    const std::string_view body = rest.substr(sep->text.size());
    const bool script = starts_with(body, "+js(");
    if (domains.find(">>") != std::string_view::npos) {
      return script ? Feature::kFrameScriptlets : Feature::kFrameHiding;
    }
    if (domains.size() > 1 && domains.front() == '/' && domains.back() == '/') return Feature::kRegexDomainCosmetic;
    if (sep->other) return Feature::kOtherSyntax;
    if (script) {
      if (sep->exception) return Feature::kScriptletExceptions;
      std::string_view name = trim(body.substr(4));
      if (!name.empty() && (name[0] == '\'' || name[0] == '"')) name.remove_prefix(1);
      return starts_with(name, "trusted-") ? Feature::kTrustedScriptlets : Feature::kScriptlets;
    }
    if (starts_with(body, "^responseheader(")) return Feature::kHeaderFiltering;
    if (starts_with(body, "^")) return Feature::kHtmlFiltering;
    if (body.empty()) return Feature::kSpecificHiding;
    // "selector {style}" is the older spelling of :style().
    if (contains_any(body, kActions) || (body.back() == '}' && body.find(" {") != std::string_view::npos)) {
      return Feature::kCosmeticActions;
    }
    if (sep->procedural || contains_any(body, kProceduralOps)) return Feature::kProcedural;
    if (sep->exception) return Feature::kHidingExceptions;
    bool positive = false;
    std::size_t b = 0;
    while (b <= domains.size()) {
      std::size_t e = domains.find(',', b);
      if (e == std::string_view::npos) e = domains.size();
      const std::string_view d = trim(domains.substr(b, e - b));
      positive |= !d.empty() && d[0] != '~';
      b = e + 1;
    }
    return positive ? Feature::kSpecificHiding : Feature::kGenericHiding;
  }
  return Feature::kNetworkPlain;
}

}  // namespace

std::string_view feature_name(Feature f) { return kRows[static_cast<std::size_t>(f)].name; }
std::string_view feature_note(Feature f) { return kRows[static_cast<std::size_t>(f)].note; }

std::size_t RuleCoverage::rules(Feature f) const {
  std::size_t n = 0;
  for (std::size_t c : counts[static_cast<std::size_t>(f)]) n += c;
  return n;
}

std::size_t RuleCoverage::lines() const {
  std::size_t n = 0;
  for (std::size_t f = 0; f < kFeatureCount; ++f) n += rules(static_cast<Feature>(f));
  return n;
}

Feature rule_feature(std::string_view line, LineKind kind, const NetworkRule& net, const CosmeticRule&) {
  if (kind == LineKind::kIgnored) return Feature::kCommentsHeaders;
  // The builder clears the network rule's line before each parse: set, the
  // line went through the network parser.
  if (!net.line.empty()) return network_feature(net);
  return cosmetic_feature(trim(line));
}

Outcome skipped_outcome(Feature f) {
  switch (f) {
    case Feature::kCommentsHeaders:
    case Feature::kOtherPlatforms:
    case Feature::kHtmlFiltering:
    case Feature::kHeaderFiltering:
    case Feature::kResponseBody:
    case Feature::kOtherSyntax:
      return Outcome::kSkipped;
    default:
      return Outcome::kUnsupported;
  }
}

}  // namespace tovra::blocker
