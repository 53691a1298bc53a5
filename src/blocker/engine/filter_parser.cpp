#include "blocker/engine/filter_parser.h"

#include <algorithm>
#include <array>
#include <string>

#include "blocker/engine/filter_parser_internal.h"

namespace tovra::blocker {
namespace {

using parser_internal::lower;
using parser_internal::starts_with;

constexpr std::string_view kSpace = " \t\r\n";

std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// Characters that may appear in the domain part of a cosmetic rule.
bool is_cosmetic_domain_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == ',' || c == '~' || c == '*' || c >= 0x80;
}

constexpr std::array<std::string_view, 58> kPseudo = {
    "not", "is", "where", "has", "nth-child", "nth-last-child", "nth-of-type",
    "nth-last-of-type", "first-child", "last-child", "only-child", "first-of-type",
    "last-of-type", "only-of-type", "empty", "root", "link", "visited", "hover", "active", "focus",
    "focus-within", "focus-visible", "checked", "disabled", "enabled", "required", "optional",
    "read-only", "read-write", "placeholder-shown", "target", "lang", "dir", "any-link", "default",
    "indeterminate", "valid", "invalid", "in-range", "out-of-range", "defined", "before", "after",
    "first-line", "first-letter", "selection", "placeholder", "marker", "backdrop", "-webkit-any",
    "scope", "fullscreen", "autofill", "-webkit-autofill", "modal", "popover-open", "target-within"};

bool is_ident_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c >= 0x80;
}

}  // namespace

bool is_plain_css_selector(std::string_view s) {
  if (s.empty() || s.size() > 4096) return false;
  char first = s.front();
  if (first == '>' || first == '+' || first == '~' || first == ',') return false;
  int paren = 0, bracket = 0;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c == '\\') {
      if (++i >= s.size()) return false;
      continue;
    }
    if (quote) {
      if (c == static_cast<unsigned char>(quote)) quote = 0;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        if (bracket == 0) return false;  // strings only inside [attr="..."]
        quote = static_cast<char>(c);
        break;
      case '[':
        if (bracket) return false;
        ++bracket;
        break;
      case ']':
        if (--bracket < 0) return false;
        break;
      case '(':
        ++paren;
        break;
      case ')':
        if (--paren < 0) return false;
        break;
      case '{':
      case '}':
      case ';':
      case '@':
        return false;
      case ':': {
        if (bracket) break;
        std::size_t j = i + 1;
        if (j < s.size() && s[j] == ':') ++j;
        std::size_t k = j;
        while (k < s.size() && is_ident_char(static_cast<unsigned char>(s[k]))) ++k;
        std::string name(s.substr(j, k - j));
        for (char& ch : name) ch = lower(ch);
        if (std::find(kPseudo.begin(), kPseudo.end(), name) == kPseudo.end()) return false;
        i = k - 1;
        break;
      }
      default:
        break;
    }
  }
  return paren == 0 && bracket == 0 && quote == 0 && s.back() != ',' && s.back() != '>';
}

LineKind parse_line(std::string_view raw, NetworkRule& net, CosmeticRule& cos) {
  std::string_view line = trim(raw);
  if (line.empty() || line[0] == '!' || line[0] == '[') return LineKind::kIgnored;

  // Cosmetic separators: the first '#' that opens one, with a plausible domain part.
  for (std::size_t i = line.find('#'); i != std::string_view::npos; i = line.find('#', i + 1)) {
    std::string_view rest = line.substr(i);
    std::size_t sep_len = 0;
    bool exception = false, other_syntax = false;
    if (starts_with(rest, "##")) {
      sep_len = 2;
    } else if (starts_with(rest, "#@#")) {
      sep_len = 3;
      exception = true;
    } else if (starts_with(rest, "#?#")) {  // the other syntax's marker for what "##" also takes
      sep_len = 3;
    } else if (starts_with(rest, "#@?#")) {
      sep_len = 4;
      exception = true;
    } else if (starts_with(rest, "#$#") || starts_with(rest, "#%#") || starts_with(rest, "#@$#") ||
               starts_with(rest, "#@%#") || starts_with(rest, "#$?#") ||
               starts_with(rest, "#@$?#")) {
      other_syntax = true;
    } else {
      continue;
    }
    std::string_view domains = line.substr(0, i);
    if (!std::all_of(domains.begin(), domains.end(),
                     [](char c) { return is_cosmetic_domain_char(static_cast<unsigned char>(c)); })) {
      // A regular-expression domain part is a cosmetic rule we cannot key,
      // and "host>>" the newer form for a site's frames: both understood,
      // neither applied (never read as a request pattern).
      if (domains.size() > 1 && domains.front() == '/' && domains.back() == '/') {
        return LineKind::kSkipped;
      }
      const bool frames_of = domains.find(">>") != std::string_view::npos;
      if (!frames_of) break;  // part of a request pattern
      const std::string_view body = line.substr(i + sep_len);
      // "a.com>>,b.com": the frames of a.com's pages, and b.com's own pages
      // (often the frame's host, named beside the sites that hold it).
      // "~c.com" beside them: not in frames (or pages) of c.com.
      bool plain_sites = true;
      for_each_part(domains, ',', [&](std::string_view d) {
        const bool marked = d.size() > 2 && d.substr(d.size() - 2) == ">>";
        if (marked) d.remove_suffix(2);
        if (!marked && !d.empty() && d[0] == '~') d.remove_prefix(1);
        plain_sites = plain_sites && !d.empty() && std::all_of(d.begin(), d.end(), [](char c) {
                        return c != '~' && is_cosmetic_domain_char(static_cast<unsigned char>(c));
                      });
      });
      // Only scriptlets take this form in the lists; hiding for a site's
      // frames would need the frame's place, which hiding rules never ask.
      if (exception || other_syntax || !plain_sites || !starts_with(body, "+js(")) return LineKind::kSkipped;
      if (body.back() != ')') return LineKind::kBroken;
      cos.exception = false;
      cos.domains = domains;
      cos.frames_of = true;
      cos.body = trim(body.substr(4, body.size() - 5));
      return LineKind::kScriptlet;
    }
    if (other_syntax) return LineKind::kSkipped;
    std::string_view body = line.substr(i + sep_len);
    cos.exception = exception;
    cos.domains = domains;
    cos.frames_of = false;
    if (starts_with(body, "+js(")) {
      if (body.back() != ')') return LineKind::kBroken;
      cos.body = trim(body.substr(4, body.size() - 5));
      return LineKind::kScriptlet;
    }
    if (starts_with(body, "^")) return LineKind::kSkipped;  // HTML filtering
    cos.body = body;
    if (body.empty()) return LineKind::kBroken;
    if (!is_plain_css_selector(body)) return LineKind::kProcedural;
    return LineKind::kCosmetic;
  }
  const LineKind kind = parser_internal::parse_network(line, net);
  if (kind != LineKind::kNetwork) return kind;
  if (net.policy_kind) return LineKind::kPolicy;
  if (net.param) return LineKind::kParam;
  if (net.redirect_only) return LineKind::kRedirect;
  if (net.urlskip) return LineKind::kUrlskip;
  return net.popup_only ? LineKind::kPopup : kind;
}

}  // namespace tovra::blocker
