#include "blocker/engine/pattern.h"

#include <cstring>

#include "blocker/engine/engine_format.h"

namespace tovra::blocker {

void pattern_tokens(std::string_view p, std::uint8_t anchors, std::vector<TokenSpan>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < p.size()) {
    if (!is_token_char(p[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < p.size() && is_token_char(p[j])) ++j;
    bool left = i > 0 ? p[i - 1] != '*' : (anchors & (kAnchorLeft | kAnchorHost)) != 0;
    bool right = j < p.size() ? p[j] != '*' : (anchors & kAnchorRight) != 0;
    if (left && right) {
      out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i), false});
    } else if (left && j - i >= kPrefixLength) {
      out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(kPrefixLength), true});
    }
    i = j;
  }
}

namespace {

// One element of a regular expression, as far as token extraction cares.
struct Element {
  enum Kind : std::uint8_t { kTokenChar, kOtherChar, kOpaque, kStart, kEnd } kind;
  bool quantified = false;
  std::uint32_t pos = 0;
  char ch = 0;  // the character a literal element stands for
};

bool regex_token_char(char c) {
  return is_token_char(c) || (c >= 'A' && c <= 'Z');
}

// The top-level sequence of a regular expression. False when it has a
// top-level alternation or cannot be read: then nothing is required.
bool regex_elements(std::string_view re, std::vector<Element>& el) {
  el.clear();
  el.reserve(re.size());
  std::size_t i = 0;
  while (i < re.size()) {
    char c = re[i];
    std::uint32_t pos = static_cast<std::uint32_t>(i);
    switch (c) {
      case '\\': {
        if (i + 1 >= re.size()) return false;
        char n = re[i + 1];
        bool literal = !((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || (n >= '0' && n <= '9'));
        el.push_back({literal ? Element::kOtherChar : Element::kOpaque, false, pos, n});
        i += 2;
        continue;
      }
      case '[': {
        std::size_t j = i + 1;
        if (j < re.size() && re[j] == '^') ++j;
        if (j < re.size() && re[j] == ']') ++j;
        while (j < re.size() && re[j] != ']') j += re[j] == '\\' ? 2 : 1;
        if (j >= re.size()) return false;
        el.push_back({Element::kOpaque, false, pos});
        i = j + 1;
        continue;
      }
      case '(': {
        int depth = 0;
        std::size_t j = i;
        for (; j < re.size(); ++j) {
          if (re[j] == '\\') {
            ++j;
          } else if (re[j] == '[') {
            while (j < re.size() && re[j] != ']') j += re[j] == '\\' ? 2 : 1;
          } else if (re[j] == '(') {
            ++depth;
          } else if (re[j] == ')' && --depth == 0) {
            break;
          }
        }
        if (j >= re.size()) return false;
        el.push_back({Element::kOpaque, false, pos});
        i = j + 1;
        continue;
      }
      case '|':
        return false;
      case '.':
        el.push_back({Element::kOpaque, false, pos});
        break;
      case '^':
        el.push_back({i == 0 ? Element::kStart : Element::kOpaque, false, pos});
        break;
      case '$':
        el.push_back({Element::kEnd, false, pos});
        break;
      case '?':
      case '*':
      case '+':
        if (!el.empty()) el.back().quantified = true;
        if (i + 1 < re.size() && (re[i + 1] == '?' || re[i + 1] == '+')) ++i;  // lazy/possessive
        break;
      case '{': {
        std::size_t j = re.find('}', i);
        if (j == std::string_view::npos) return false;
        if (!el.empty()) el.back().quantified = true;
        i = j + 1;
        continue;
      }
      default:
        el.push_back({regex_token_char(c) ? Element::kTokenChar : Element::kOtherChar, false, pos, c});
        break;
    }
    ++i;
  }
  return true;
}

}  // namespace

void regex_tokens(std::string_view re, std::vector<TokenSpan>& out) {
  out.clear();
  std::vector<Element> el;
  if (!regex_elements(re, el)) return;
  // Runs of plain token characters bounded by plain non-token characters or anchors.
  std::size_t k = 0;
  while (k < el.size()) {
    if (el[k].kind != Element::kTokenChar) {
      ++k;
      continue;
    }
    std::size_t m = k;
    bool clean = true;
    while (m < el.size() && el[m].kind == Element::kTokenChar) {
      if (el[m].quantified) clean = false;
      ++m;
    }
    auto bound = [&](std::size_t idx) {
      const Element& e = el[idx];
      if (e.quantified) return false;
      return e.kind == Element::kOtherChar || e.kind == Element::kStart || e.kind == Element::kEnd;
    };
    bool left = k > 0 && bound(k - 1);
    bool right = m < el.size() && bound(m);
    // Consecutive token characters in the element list are adjacent in the text.
    if (clean && left && right) {
      out.push_back({el[k].pos, el[m - 1].pos - el[k].pos + 1, false});
    }
    k = m;
  }
}

RequiredLiteral regex_required_literal(std::string_view re) {
  RequiredLiteral best;
  std::vector<Element> el;
  if (!regex_elements(re, el)) return best;
  std::size_t k = 0;
  while (k < el.size()) {
    auto literal = [&](std::size_t i) {
      return (el[i].kind == Element::kTokenChar || el[i].kind == Element::kOtherChar) &&
             !el[i].quantified;
    };
    if (!literal(k)) {
      ++k;
      continue;
    }
    std::size_t m = k;
    std::string run;
    while (m < el.size() && literal(m)) run.push_back(el[m++].ch);
    bool after_start = k > 0 && el[k - 1].kind == Element::kStart;
    bool at_end = m < el.size() && el[m].kind == Element::kEnd && m + 1 == el.size();
    // The scheme prefix every address shares tells nothing.
    std::size_t score = after_start ? 0 : run.size() + (at_end ? 4 : 0);
    if (score > best.score) {
      best.text = run;
      best.at_end = at_end;
      best.score = score;
    }
    k = m;
  }
  return best;
}

bool glob_match_at(std::string_view url, std::size_t pos, std::string_view pat, bool to_end) {
  const std::size_t ulen = url.size(), plen = pat.size();
  std::size_t u = pos, p = 0;
  std::size_t star_p = std::string_view::npos, star_u = 0;
  for (;;) {
    if (p == plen) {
      if (!to_end || u == ulen) return true;
    } else if (pat[p] == '*') {
      star_p = ++p;
      star_u = u;
      continue;
    } else if (u < ulen && (pat[p] == '^' ? is_separator(url[u]) : pat[p] == url[u])) {
      ++u;
      ++p;
      continue;
    } else if (u == ulen && pat[p] == '^') {
      ++p;
      continue;
    }
    if (star_p == std::string_view::npos || star_u >= ulen) return false;
    u = ++star_u;
    p = star_p;
    // A literal after the star can only match where that character is: jump
    // there instead of failing at every place in between.
    if (p < plen && pat[p] != '^' && pat[p] != '*') {
      const void* hit = std::memchr(url.data() + u, pat[p], ulen - u);
      if (!hit) return false;
      u = star_u = static_cast<std::size_t>(static_cast<const char*>(hit) - url.data());
    }
  }
}

}  // namespace tovra::blocker
