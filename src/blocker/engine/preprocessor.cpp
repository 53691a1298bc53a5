// uBlock's "!#if" blocks, evaluated as a Chromium-based desktop browser.
#include <algorithm>
#include <array>

#include "blocker/engine/filter_parser.h"

namespace tovra::blocker {

namespace {

// Decides which lines of a filter list are parsed, by its "!#if" blocks. Preprocessor::accept
// keeps one Frame per open block and consumes the directives; evaluate_condition hands each
// condition to ExprParser, a recursive-descent parser in which "&&" binds tighter than "||". The
// stack lasts between calls, so lines must arrive in list order.
std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_ident_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c >= 0x80;
}

// Unknown names are false, so "!cap_html_filtering" holds.
bool token_value(std::string_view t) {
  // What a Chromium-based desktop browser running uBlock Origin reports.
  static constexpr std::array<std::string_view, 4> kTrue = {"env_chromium", "ext_ublock",
                                                            "cap_user_stylesheet", "true"};
  return std::find(kTrue.begin(), kTrue.end(), t) != kTrue.end();
}

struct ExprParser {
  std::string_view s;
  std::size_t i = 0;
  bool ok = true;

  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool primary() {
    ws();
    if (i < s.size() && s[i] == '!') {
      ++i;
      return !primary();
    }
    if (i < s.size() && s[i] == '(') {
      ++i;
      bool v = or_expr();
      ws();
      if (i < s.size() && s[i] == ')') ++i;
      else ok = false;
      return v;
    }
    std::size_t b = i;
    while (i < s.size() && (is_ident_char(static_cast<unsigned char>(s[i])))) ++i;
    if (b == i) {
      ok = false;
      return false;
    }
    return token_value(s.substr(b, i - b));
  }
  bool and_expr() {
    bool v = primary();
    for (;;) {
      ws();
      if (s.substr(i, 2) != "&&") return v;
      i += 2;
      // Parsed before it is combined: `v && primary()` would skip the call when v is false and
      // leave i in front of an unread operand. or_expr does the same.
      bool r = primary();
      v = v && r;
    }
  }
  bool or_expr() {
    bool v = and_expr();
    for (;;) {
      ws();
      if (s.substr(i, 2) != "||") return v;
      i += 2;
      bool r = and_expr();
      v = v || r;
    }
  }
};

}  // namespace

// Text left over also makes it false: "true true" stops at the second word.
bool evaluate_condition(std::string_view expr) {
  ExprParser p{trim(expr)};
  bool v = p.or_expr();
  p.ws();
  // A malformed expression counts as false, like an unknown token.
  return p.ok && p.i == p.s.size() && v;
}

// The top frame is enough, since `outer` already sums up the blocks around it. Inside an inactive
// block, neither branch of a nested one is active.
bool Preprocessor::active() const {
  if (stack_.empty()) return true;
  const Frame& f = stack_.back();
  return f.outer && (f.in_else ? !f.condition : f.condition);
}

bool Preprocessor::accept(std::string_view raw) {
  if (raw.size() < 2 || raw[0] != '!' || raw[1] != '#') return active();
  std::string_view line = trim(raw);
  if (starts_with(line, "!#if ")) {
    // active() is read before the push, so it describes the enclosing block.
    stack_.push_back({active(), evaluate_condition(line.substr(5)), false});
  } else if (starts_with(line, "!#else")) {
    // An "!#else" or "!#endif" without an open block is ignored.
    if (!stack_.empty()) stack_.back().in_else = true;
  } else if (starts_with(line, "!#endif")) {
    if (!stack_.empty()) stack_.pop_back();
  }
  return false;
}

}  // namespace tovra::blocker
