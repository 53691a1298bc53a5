// The procedural compiler's structure: where operators stand in a selector,
// what plain CSS between them means, and nesting in :has() and :not().
#include "blocker/engine/procedural.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "blocker/engine/filter_parser.h"
#include "blocker/engine/procedural_internal.h"
#include "core/json_writer.h"

namespace tovra::blocker {
namespace {

using json_writer::append_string;
using namespace procedural_internal;

struct Op {
  std::string_view name;  // as written
  std::string_view task;  // as compiled
  Arg arg;
  bool action = false;
  bool always = true;  // false: procedural only when its argument is
  std::string_view pseudo = {};
};

constexpr std::array<Op, 28> kOps = {{
    {"has-text", "has-text", Arg::kPattern},
    {"-abp-contains", "has-text", Arg::kPattern},
    {"contains", "has-text", Arg::kPattern},
    {"upward", "upward", Arg::kUpward},
    {"nth-ancestor", "upward", Arg::kCount},
    {"xpath", "xpath", Arg::kText},
    {"matches-css", "matches-css", Arg::kCssValue},
    {"matches-css-before", "matches-css", Arg::kCssValue, false, true, "::before"},
    {"matches-css-after", "matches-css", Arg::kCssValue, false, true, "::after"},
    {"matches-attr", "matches-attr", Arg::kAttrMatch},
    {"matches-path", "matches-path", Arg::kPattern},
    {"matches-media", "matches-media", Arg::kText},
    {"min-text-length", "min-text-length", Arg::kCount},
    {"others", "others", Arg::kNone},
    {"watch-attr", "watch-attr", Arg::kAttrs},
    {"spath", "spath", Arg::kSub},
    {"-abp-has", "has", Arg::kSub},
    {"if", "has", Arg::kSub},
    {"if-not", "not", Arg::kSub},
    {"has", "has", Arg::kSub, false, false},
    {"not", "not", Arg::kSub, false, false},
    {"style", "style", Arg::kStyle, true},
    {"remove", "remove", Arg::kNone, true},
    {"remove-attr", "remove-attr", Arg::kName, true},
    {"remove-class", "remove-class", Arg::kName, true},
    // Known, not offered: one reads page objects, the others need engines
    // of their own.
    {"matches-property", "", Arg::kNone},
    {"-abp-properties", "", Arg::kNone},
    {"shadow", "", Arg::kNone},
}};

const Op* find_op(std::string_view name) {
  for (const Op& op : kOps) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

// Reads a selector's text one character at a time as CSS does: an escape
// takes the next character with it, and inside attribute brackets quoted
// text is kept whole. next() says whether the character at `i` is outside
// brackets and quotes, where '(' ')' and ':' are structure. With `selector`
// false (a text argument, ":has-text(Don't)") brackets and quotes mean
// nothing.
struct SelectorReader {
  explicit SelectorReader(bool selector = true) : selector(selector) {}
  // REQUIRES: called for each index in order; may move `i` past an escape.
  bool next(std::string_view s, std::size_t& i) {
    const char c = s[i];
    if (c == '\\') {
      ++i;
      return false;
    }
    if (quote) {
      if (c == quote) quote = 0;
      return false;
    }
    if (!selector) return true;
    if (bracket && (c == '"' || c == '\'')) quote = c;
    else if (c == '[') ++bracket;
    else if (c == ']' && bracket) --bracket;
    return bracket == 0 && c != ']';
  }
  bool selector;
  int bracket = 0;
  char quote = 0;
};

// The index of the ')' closing the '(' at `open`, or npos.
std::size_t closing_paren(std::string_view s, std::size_t open, bool selector) {
  SelectorReader r(selector);
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (!r.next(s, i)) continue;
    if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

struct Found {
  std::size_t pos = std::string_view::npos;  // the ':' of the operator
  const Op* op = nullptr;
  std::size_t open = 0, close = 0;  // its parentheses
};

Found next_op(std::string_view s, std::size_t from, int depth);

// Whether a selector holds a procedural operator anywhere.
bool has_procedural(std::string_view s, int depth) {
  return depth < kMaxDepth && next_op(s, 0, depth + 1).op != nullptr;
}

// The first operator at the top of `s` from `from` (a ':has()' or ':not()'
// counts only when its argument is procedural). Unbalanced parentheses after
// an operator give pos set and op null.
Found next_op(std::string_view s, std::size_t from, int depth) {
  SelectorReader r;
  int paren = 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    if (!r.next(s, i)) continue;
    const char c = s[i];
    if (c == '(') ++paren;
    else if (c == ')') --paren;
    if (paren || c != ':') continue;
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == ':') continue;  // a pseudo-element
    while (j < s.size() && is_ident(static_cast<unsigned char>(s[j]))) ++j;
    const Op* op = find_op(s.substr(i + 1, j - i - 1));
    if (!op || j >= s.size() || s[j] != '(') continue;
    const std::size_t close = closing_paren(s, j, op->arg == Arg::kSub);
    if (close == std::string_view::npos) return {i, nullptr, j, 0};
    if (!op->always && !has_procedural(s.substr(j + 1, close - j - 1), depth)) {
      i = close;
      continue;
    }
    return {i, op, j, close};
  }
  return {};
}

class Compiler {
 public:
  std::string_view error;
  std::string action_json;  // the top-level action, when there is one
  bool top_tasks = false;   // whether the top level has any task

  // {"sel":...,"tasks":[...]} for one selector; an action only at the top.
  bool selector(std::string_view s, int depth, std::string& out);

 private:
  bool task(const Found& f, std::string_view s, int depth, std::string& out);
  bool segment(std::string_view seg, std::string& out, bool& first);
  bool fail(std::string_view why) {
    if (error.empty()) error = why;
    return false;
  }
};

bool top_level_comma(std::string_view s) {
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') ++i;
    else if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (c == ',' && depth == 0) return true;
  }
  return false;
}

// A selector that may start with a combinator (relative to an element).
bool relative_css(std::string_view s) {
  s = trim(s);
  if (!s.empty() && is_combinator(s.front())) s = trim(s.substr(1));
  return is_plain_css_selector(s);
}

void add_task(std::string& out, bool& first, std::string_view name) {
  if (!first) out += ',';
  first = false;
  out += '[';
  append_string(out, name);
  out += ',';
}

// CSS between two operators: a compound that the elements themselves must
// match, then a combinator that leads to other elements.
bool Compiler::segment(std::string_view seg, std::string& out, bool& first) {
  if (seg.empty()) return true;
  if (top_level_comma(seg)) return fail("a selector list cannot hold procedural operators");
  std::size_t cut = 0;
  for (int depth = 0; cut < seg.size(); ++cut) {
    const char c = seg[cut];
    if (c == '\\') ++cut;
    else if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (depth == 0 && (is_space(c) || is_combinator(c))) break;
  }
  const std::string_view compound = seg.substr(0, cut);
  if (!compound.empty()) {
    if (!is_plain_css_selector(compound)) return fail("invalid CSS between operators");
    add_task(out, first, "matches");
    append_string(out, compound);
    out += ']';
  }
  std::string rest(trim(seg.substr(std::min(cut, seg.size()))));
  if (cut >= seg.size()) return true;
  // "a:has-text(x) :upward(2)" and "a:has-text(x) > :upward(2)" name any element.
  if (rest.empty() || is_combinator(rest.back())) rest += rest.empty() ? "*" : " *";
  if (!relative_css(rest)) return fail("invalid CSS between operators");
  add_task(out, first, "spath");
  append_string(out, rest);
  out += ']';
  return true;
}

bool Compiler::task(const Found& f, std::string_view s, int depth, std::string& out) {
  const Op& op = *f.op;
  const std::string_view a = trim(s.substr(f.open + 1, f.close - f.open - 1));
  if (op.task.empty()) return fail("operator not supported");
  if (op.arg != Arg::kSub) {
    const std::string_view why = compile_argument(op.arg, op.task, op.pseudo, a, out);
    return why.empty() || fail(why);
  }
  if (a.empty()) return fail("empty argument");
  if (a.size() > kMaxArgument) return fail("argument too long");
  if (op.task == "spath") {
    if (!relative_css(a)) return fail("invalid CSS in :spath()");
    append_string(out, a);
    return true;
  }
  if (depth >= kMaxDepth) return fail("nested too deeply");
  if (top_level_comma(a)) return fail("a selector list cannot hold procedural operators");
  return selector(a, depth + 1, out);
}

bool Compiler::selector(std::string_view s, int depth, std::string& out) {
  Found f = next_op(s, 0, depth);
  if (f.pos != std::string_view::npos && !f.op) return fail("unbalanced parentheses");
  std::string_view head = s.substr(0, std::min(f.pos, s.size()));
  const bool space_before = !head.empty() && is_space(head.back());
  head = trim(head);
  std::string sel(head);
  if (!sel.empty() && (space_before || is_combinator(sel.back()))) sel += sel.size() == 1 ? "*" : " *";
  // A list before the first operator is one set of elements, as in a
  // style sheet ("html, body:style(...)"); elsewhere a comma would be ambiguous.
  if (!sel.empty()) {
    if (depth > 0 && top_level_comma(sel)) return fail("a selector list cannot hold procedural operators");
    if (depth == 0 ? !is_plain_css_selector(sel) : !relative_css(sel)) return fail("invalid CSS selector");
  }
  out += "{\"sel\":";
  append_string(out, sel);
  out += ",\"tasks\":[";
  bool first = true;
  while (f.op) {
    if (f.op->action) {
      if (depth > 0) return fail("an action cannot be nested");
      if (!trim(s.substr(f.close + 1)).empty()) return fail("an action must come last");
      action_json.assign(1, '[');
      append_string(action_json, f.op->task);
      action_json += ',';
      if (!task(f, s, depth, action_json)) return false;
      action_json += ']';
      break;
    }
    add_task(out, first, f.op->task);
    if (!task(f, s, depth, out)) return false;
    out += ']';
    const std::size_t after = f.close + 1;
    f = next_op(s, after, depth);
    if (f.pos != std::string_view::npos && !f.op) return fail("unbalanced parentheses");
    std::string_view seg = s.substr(after, std::min(f.pos, s.size()) - after);
    while (!f.op && !seg.empty() && is_space(seg.back())) seg.remove_suffix(1);
    if (!segment(seg, out, first)) return false;
  }
  out += "]}";
  if (depth == 0) top_tasks = !first;
  return true;
}

}  // namespace

ProceduralRule compile_procedural(std::string_view raw) {
  ProceduralRule r;
  const std::string_view s = trim(raw);
  if (s.empty()) {
    r.error = "empty selector";
    return r;
  }
  if (s.size() > 8192) {
    r.error = "selector too long";
    return r;
  }
  const std::string block = block_form(s);
  Compiler c;
  std::string body;
  if (!c.selector(block.empty() ? s : std::string_view(block), 0, body)) {
    r.error = c.error.empty() ? std::string_view("invalid selector") : c.error;
    return r;
  }
  if (!c.top_tasks && c.action_json.empty()) {
    r.error = "not a procedural selector";
    return r;
  }
  if (!c.top_tasks && body.starts_with("{\"sel\":\"\",")) {
    r.error = "an action needs a selector";
    return r;
  }
  r.compiled = std::move(body);
  if (!c.action_json.empty()) {
    r.compiled.pop_back();
    r.compiled += ",\"action\":" + c.action_json + "}";
  }
  return r;
}

}  // namespace tovra::blocker
