#pragma once
// Address patterns: token extraction on both sides of the index, and the
// matchers for literal and wildcard patterns.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::blocker {

// Token characters: the runs the index is keyed on.
// '%' separates tokens so that percent-encoded addresses inside a query
// ("%2ftrk%3f") still yield the words between the escapes.
constexpr bool is_token_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// '^' in a pattern: anything but a letter, a digit or one of "_-.%".
constexpr bool is_separator(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           u == '_' || u == '-' || u == '.' || u == '%');
}

struct TokenSpan {
  std::uint32_t begin, len;
  // Bounded on the left only ("/popup", "||tracker*."): the address holds a
  // token that begins with it, so only its first kPrefixLength characters key it.
  bool prefix = false;
};

inline constexpr std::size_t kPrefixLength = 4;

// Tokens of a (lower-cased) pattern that must appear as whole tokens in
// every address the pattern matches, and prefix tokens (see TokenSpan).
// `anchors` are the pattern's Anchor bits.
void pattern_tokens(std::string_view pattern, std::uint8_t anchors, std::vector<TokenSpan>& out);

// The same for a regular expression: literal runs that every match contains
// as whole tokens (spans may hold upper-case letters: lower them before
// hashing). Empty when the expression has a top-level alternation.
void regex_tokens(std::string_view regex, std::vector<TokenSpan>& out);

// Literals that every match of a regular expression contains (at the very
// end when `at_end`), so most addresses are ruled out without running it.
// Best first; the scheme every address starts with is never among them.
struct RequiredLiteral {
  std::string text;
  bool at_end = false;
  std::size_t score = 0;
};
std::vector<RequiredLiteral> regex_required_literals(std::string_view regex);

// The longest run of characters from one class that every match of a
// regular expression holds ("[0-9a-f]{32}": 32 from those sixteen), so an
// address without such a run is ruled out without running it. min 0: none.
// With `case_insensitive`, the class holds both cases of its letters.
struct ClassRun {
  std::array<std::uint64_t, 4> chars{};
  std::uint32_t min = 0;
};
ClassRun regex_class_run(std::string_view regex, bool case_insensitive);

// The run of four (else three) characters of a rule's literal text that an
// address most likely lacks, as an index entry's literal word (0 when the
// text has none). `kind` is the rule's PatternKind; its literals are
// lower-cased here.
std::uint32_t required_literal(std::string_view pattern, std::uint8_t kind);

// The fewest characters an address needs for the expression to match.
std::uint32_t regex_min_length(std::string_view regex);

// Glob match of `pattern` ('*' any run, '^' separator or end) against `url`
// starting exactly at `pos`; with `to_end` the match must consume the rest.
bool glob_match_at(std::string_view url, std::size_t pos, std::string_view pattern, bool to_end);

}  // namespace tovra::blocker
