#pragma once
// What the build made of each line of the lists, by kind of rule: applied,
// skipped by design (what this engine has no business doing), unsupported
// (what it cannot do yet) or broken (malformed). Every line lands in exactly
// one cell.
//
// The outcome is never decided here for rules the engine handles: a line is
// applied when the parser hands it to a builder step and that step keeps it.
// A feature's own code thus decides its row: when a parser change stops
// answering "skipped" for a kind of rule and a builder step takes it, the
// row turns to applied without a change here. Only lines the parser skips
// are sorted, below, into by design and unsupported.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "blocker/engine/filter_parser.h"

namespace tovra::blocker {

enum class Feature : std::uint8_t {
  kCommentsHeaders,  // comments, list headers, empty lines, "!#" directives
  kOtherPlatforms,   // lines inside "!#if" blocks for other platforms
  kNetworkPlain,
  kNetworkRegex,
  kNetworkExceptions,
  kBadfilter,
  kRedirect,  // $redirect, $redirect-rule, $empty, $mp4, $rewrite
  kRemoveparam,
  kPopup,
  kCsp,
  kPermissions,
  kUrlskip,
  kMethod,
  kHeader,
  kInlineTypes,       // $inline-script, $inline-font, $webrtc
  kResponseBody,      // $replace
  kOtherOptions,      // $uritransform, $urltransform, $ipaddress, $sitekey, $cname
  kSpecificHiding,
  kGenericHiding,
  kHidingExceptions,
  kProcedural,
  kCosmeticActions,   // :style(), :remove(), :remove-attr(), :remove-class()
  kHtmlFiltering,     // ##^
  kHeaderFiltering,   // ##^responseheader()
  kRegexDomainCosmetic,
  kOtherSyntax,       // #$#, #%#, ... (other blockers' extensions)
  kScriptlets,
  kTrustedScriptlets,
  kScriptletExceptions,
  kFrameScriptlets,   // host>>##+js()
  kFrameHiding,       // host>>## (other than +js)
  kCount
};
inline constexpr std::size_t kFeatureCount = static_cast<std::size_t>(Feature::kCount);

enum class Outcome : std::uint8_t { kApplied, kSkipped, kUnsupported, kBroken, kCount };
inline constexpr std::size_t kOutcomeCount = static_cast<std::size_t>(Outcome::kCount);

// The row's label in the coverage table ("$csp", "generic hiding").
std::string_view feature_name(Feature f);
// Why a row is not applied, for the table's notes; empty for none.
std::string_view feature_note(Feature f);

struct RuleCoverage {
  std::array<std::array<std::size_t, kOutcomeCount>, kFeatureCount> counts{};

  void add(Feature f, Outcome o) { ++counts[static_cast<std::size_t>(f)][static_cast<std::size_t>(o)]; }
  std::size_t at(Feature f, Outcome o) const {
    return counts[static_cast<std::size_t>(f)][static_cast<std::size_t>(o)];
  }
  std::size_t rules(Feature f) const;
  std::size_t lines() const;
};

// The row of a parsed line. `net` and `cos` are what parse_line() left for
// this line (read only for the kinds that fill them).
Feature rule_feature(std::string_view line, LineKind kind, const NetworkRule& net, const CosmeticRule& cos);

// The outcome of a line the parser understood and did not hand on.
Outcome skipped_outcome(Feature f);

}  // namespace tovra::blocker
