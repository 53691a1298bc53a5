#pragma once
// Shared by the procedural compiler's translation units; not part of its interface.
#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::blocker::procedural_internal {

// The longest regular expressions lists publish (a "Sponsored" in every
// language) run to about a thousand characters; a longer one is more likely
// a mistake or an attempt to stall the page.
inline constexpr std::size_t kMaxPattern = 2048;
inline constexpr std::size_t kMaxArgument = 4096;
inline constexpr int kMaxDepth = 8;

enum class Arg {
  kPattern,   // text or /regex/flags
  kName,      // an exact name or /regex/flags (remove-attr, remove-class)
  kCount,     // a positive whole number
  kUpward,    // a count or a CSS selector
  kText,      // free text (an XPath expression, a media query)
  kNone,      // nothing
  kAttrs,     // attribute names separated by commas, or nothing
  kCssValue,  // "property: value"
  kAttrMatch, // name, or name="value"
  kSub,       // a selector, itself possibly procedural
  kStyle,     // CSS declarations
};

inline bool is_ident(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
inline bool is_space(char c) { return c == ' ' || c == '\t'; }
inline bool is_combinator(char c) { return c == '>' || c == '+' || c == '~'; }

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Appends an operator's argument (all but selector arguments) as JSON;
// returns why it is refused, or nothing.
std::string_view compile_argument(Arg arg, std::string_view task, std::string_view pseudo, std::string_view a,
                                  std::string& out);

// The block form some lists use, "selector {declarations}" (and
// "{remove:true;}"), as the operator form; empty when `s` is not one.
std::string block_form(std::string_view s);

}  // namespace tovra::blocker::procedural_internal
