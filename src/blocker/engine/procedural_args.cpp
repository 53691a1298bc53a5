// The arguments of procedural operators, compiled to JSON values.
#include <algorithm>
#include <cstdint>

#include "blocker/engine/filter_parser.h"
#include "blocker/engine/procedural.h"
#include "blocker/engine/procedural_internal.h"
#include "core/json_writer.h"
#include "core/split.h"

namespace tovra::blocker {
namespace procedural_internal {
namespace {

using json_writer::append_string;

// A regular expression argument, "/source/flags".
bool regex_parts(std::string_view a, std::string_view& source, std::string_view& flags) {
  if (a.size() < 3 || a.front() != '/') return false;
  const std::size_t end = a.rfind('/');
  if (end == 0) return false;
  flags = a.substr(end + 1);
  if (!std::all_of(flags.begin(), flags.end(), [](char c) { return c == 'i' || c == 'm' || c == 's' || c == 'u'; })) {
    return false;
  }
  source = a.substr(1, end - 1);
  return true;
}

// A text or /regex/ argument; `exact`: the whole value must equal a text.
std::string_view pattern(std::string_view a, bool exact, std::string& out) {
  if (a.empty()) return "empty argument";
  std::string_view source, flags;
  if (regex_parts(a, source, flags)) {
    if (source.size() > kMaxPattern) return "regular expression too long";
    out += "{\"re\":";
    append_string(out, source);
    out += ",\"f\":";
    append_string(out, flags);
    out += '}';
    return {};
  }
  if (a.size() >= 2 && (a.front() == '"' || a.front() == '\'') && a.back() == a.front()) {
    a = a.substr(1, a.size() - 2);
  }
  if (a.size() > kMaxPattern) return "argument too long";
  out += "{\"t\":";
  append_string(out, a);
  if (exact) out += ",\"x\":1";
  out += '}';
  return {};
}

bool parse_count(std::string_view a, std::uint32_t min, std::uint32_t max, std::uint32_t& n) {
  if (a.empty() || a.size() > 7 || !std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  n = 0;
  for (char c : a) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n >= min && n <= max;
}

}  // namespace

std::string_view compile_argument(Arg arg, std::string_view task, std::string_view pseudo, std::string_view a,
                                  std::string& out) {
  if (a.size() > kMaxArgument) return "argument too long";
  if (std::any_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return "control character in an argument";
  }
  std::uint32_t n = 0;
  switch (arg) {
    case Arg::kPattern:
      return pattern(a, false, out);
    case Arg::kName:
      return pattern(a, true, out);
    case Arg::kCount:
      if (!parse_count(a, task == "upward" ? 1 : 0, task == "upward" ? 255 : 1000000, n)) {
        return "bad number";
      }
      out += std::to_string(n);
      return {};
    case Arg::kUpward:
      if (parse_count(a, 1, 255, n)) {
        out += std::to_string(n);
        return {};
      }
      if (!is_plain_css_selector(a) || (a.front() >= '0' && a.front() <= '9')) {
        return "bad :upward() argument";
      }
      append_string(out, a);
      return {};
    case Arg::kText:
      if (a.empty()) return "empty argument";
      append_string(out, a);
      return {};
    case Arg::kNone:
      if (!a.empty()) return "unexpected argument";
      out += "null";
      return {};
    case Arg::kAttrs: {
      out += '[';
      bool first = true;
      bool ok = a.empty() || tovra::for_each_part(a, ',', [&](std::string_view name) {
        name = trim(name);
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
              return is_ident(static_cast<unsigned char>(c)) || c == ':';
            })) {
          return false;
        }
        if (!first) out += ',';
        first = false;
        append_string(out, name);
        return true;
      });
      out += ']';
      return ok ? std::string_view() : "bad attribute name";
    }
    case Arg::kCssValue: {
      const std::size_t colon = a.find(':');
      const std::string_view prop = trim(a.substr(0, colon));
      if (colon == std::string_view::npos || prop.empty() ||
          !std::all_of(prop.begin(), prop.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; })) {
        return "bad CSS property";
      }
      out += "{\"p\":";
      append_string(out, prop);
      out += ",\"v\":";
      if (std::string_view why = pattern(trim(a.substr(colon + 1)), true, out); !why.empty()) return why;
      if (!pseudo.empty()) {
        out += ",\"ps\":";
        append_string(out, pseudo);
      }
      out += '}';
      return {};
    }
    case Arg::kAttrMatch: {
      // The name may be a regular expression holding '='; the value follows
      // the first '=' after it.
      std::size_t from = 0;
      if (!a.empty() && a.front() == '/') {
        const std::size_t end = a.find('/', 1);
        from = end == std::string_view::npos ? a.size() : end;
      }
      const std::size_t eq = a.find('=', from);
      out += "{\"n\":";
      if (std::string_view why = pattern(trim(a.substr(0, eq)), true, out); !why.empty()) return why;
      if (eq != std::string_view::npos) {
        out += ",\"v\":";
        if (std::string_view why = pattern(trim(a.substr(eq + 1)), true, out); !why.empty()) return why;
      }
      out += '}';
      return {};
    }
    case Arg::kStyle:
      if (!is_safe_style(a)) return "unsafe or invalid style";
      append_string(out, a);
      return {};
    case Arg::kSub:
      break;
  }
  return "operator not supported";
}

// The block form some lists use, "selector {declarations}" (and
// "{remove:true;}"), as the operator form; empty when `s` is not one.
std::string block_form(std::string_view s) {
  if (s.empty() || s.back() != '}') return {};
  int bracket = 0;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      ++i;
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (bracket && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']') {
      --bracket;
    } else if (c == '{' && bracket == 0) {
      const std::string_view head = trim(s.substr(0, i));
      std::string_view decl = trim(s.substr(i + 1, s.size() - i - 2));
      if (head.empty() || decl.find('{') != std::string_view::npos) return {};
      std::string compact;
      for (char d : decl) {
        if (!is_space(d)) compact += d;
      }
      if (compact == "remove:true;" || compact == "remove:true") return std::string(head) + ":remove()";
      return std::string(head) + ":style(" + std::string(decl) + ")";
    }
  }
  return {};
}

}  // namespace procedural_internal

bool is_safe_style(std::string_view d) {
  using procedural_internal::trim;
  using procedural_internal::kMaxArgument;
  d = trim(d);
  if (d.empty() || d.size() > kMaxArgument) return false;
  std::string low(d);
  for (char& c : low) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // Anything that fetches, runs code or leaves the declaration block.
  for (std::string_view bad : {"url(", "image-set(", "image(", "expression", "-moz-binding", "behavior", "javascript:",
                               "@import", "/*", "src("}) {
    if (low.find(bad) != std::string::npos) return false;
  }
  int paren = 0;
  char quote = 0;
  for (char c : low) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '{' || c == '}' || c == '<') return false;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')' && --paren < 0) {
      return false;
    }
  }
  return quote == 0 && paren == 0 && low.find(':') != std::string::npos;
}

}  // namespace tovra::blocker
