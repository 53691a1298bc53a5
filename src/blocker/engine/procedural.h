#pragma once
// Cosmetic rules a style sheet cannot express: selectors with operators that
// look at text, ancestors, computed style or the address (":has-text()",
// ":upward()", ...), and actions other than hiding (":style()", ":remove()",
// ":remove-attr()", ":remove-class()"). They are compiled once, when the
// lists are built, into a small JSON program the page's runtime executes, so
// the page never parses filter syntax and every rule it gets is known good.
#include <string>
#include <string_view>

namespace tovra::blocker {

// The compiled form:
//   {"sel":CSS,"tasks":[[op,arg],...],"action":[name,arg]}
// "sel" selects the starting elements ("" is the document, or inside
// :has()/:not() the element itself; a leading combinator is relative to it).
// Each task turns a set of elements into another. Without "action" the
// result is hidden. A pattern argument is {"t":text} (a substring),
// {"t":text,"x":1} (the whole value) or {"re":source,"f":flags}.
struct ProceduralRule {
  std::string compiled;      // empty when rejected
  std::string_view error;    // why it was rejected; empty when compiled
  bool ok() const { return error.empty(); }
};

// Compiles the selector part of a cosmetic rule. A plain CSS selector
// without an action is not procedural and is rejected: it belongs in a
// style sheet.
ProceduralRule compile_procedural(std::string_view selector);

// Whether a ":style()" declaration list is safe to put into a sheet: it can
// load nothing, run nothing and never leave its rule.
bool is_safe_style(std::string_view declarations);

}  // namespace tovra::blocker
