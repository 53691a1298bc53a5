// Reading regular expressions as far as indexing needs: their top-level
// elements, the words, literals and character runs every match holds, and
// the fewest characters a match takes.
#include <algorithm>
#include <array>
#include <cstring>

#include "blocker/engine/engine_format.h"
#include "blocker/engine/pattern.h"

namespace tovra::blocker {

namespace {

// One element of a regular expression, as far as token extraction cares.
struct Element {
  enum Kind : std::uint8_t { kTokenChar, kOtherChar, kOpaque, kStart, kEnd } kind;
  bool quantified = false;
  std::uint32_t pos = 0;
  char ch = 0;  // the character a literal element stands for
  std::uint32_t end = 0;      // just past the element's text, before any quantifier
  std::uint32_t min_rep = 1;  // the least number of times it repeats
  // For a group: whether whatever it matches begins, or ends, with one
  // given character that cannot be part of a token ("(?:[a-z]+\.)").
  bool starts_bound = false, ends_bound = false;
  std::uint32_t width = 1;  // the least number of characters one repetition matches
};

// Groups are read inside out to learn what they match, each level at most
// twice (once more when it turns out to hold alternatives); below this depth
// a group counts as matching anything, so no nesting makes the reading slow.
constexpr int kMaxGroupDepth = 4;

std::uint32_t min_length(std::string_view re, int depth);

// The fewest characters a sequence of elements matches.
std::uint32_t sequence_length(const std::vector<Element>& el) {
  std::uint64_t sum = 0;
  for (const Element& e : el) sum += std::uint64_t{e.width} * e.min_rep;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xffffff));
}

bool regex_token_char(char c) {
  return is_token_char(c) || (c >= 'A' && c <= 'Z');
}

// The top-level sequence of a regular expression. False when it has a
// top-level alternation or cannot be read: then nothing is required.
bool regex_elements(std::string_view re, std::vector<Element>& el, int depth = 0) {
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
        el.push_back({literal ? Element::kOtherChar : Element::kOpaque, false, pos, n, pos + 2});
        if (n == 'b' || n == 'B') el.back().width = 0;  // word boundaries match no text
        i += 2;
        continue;
      }
      case '[': {
        std::size_t j = i + 1;
        if (j < re.size() && re[j] == '^') ++j;
        if (j < re.size() && re[j] == ']') ++j;
        while (j < re.size() && re[j] != ']') j += re[j] == '\\' ? 2 : 1;
        if (j >= re.size()) return false;
        el.push_back({Element::kOpaque, false, pos, 0, static_cast<std::uint32_t>(j + 1)});
        i = j + 1;
        continue;
      }
      case '(': {
        int nesting = 0;
        std::size_t j = i;
        for (; j < re.size(); ++j) {
          if (re[j] == '\\') {
            ++j;
          } else if (re[j] == '[') {
            while (j < re.size() && re[j] != ']') j += re[j] == '\\' ? 2 : 1;
          } else if (re[j] == '(') {
            ++nesting;
          } else if (re[j] == ')' && --nesting == 0) {
            break;
          }
        }
        if (j >= re.size()) return false;
        Element group{Element::kOpaque, false, pos};
        std::string_view inner = re.substr(i + 1, j - i - 1);
        const bool capturing = inner.empty() || inner[0] != '?';
        group.width = 0;
        // Not a lookaround, which matches no text.
        if ((capturing || inner.substr(0, 2) == "?:") && depth < kMaxGroupDepth) {
          const std::string_view body = capturing ? inner : inner.substr(2);
          std::vector<Element> sub;
          if (regex_elements(body, sub, depth + 1)) {
            auto separator = [](const Element& e) { return e.kind == Element::kOtherChar && !e.quantified; };
            group.width = sequence_length(sub);
            group.starts_bound = !sub.empty() && separator(sub.front());
            group.ends_bound = !sub.empty() && separator(sub.back());
          } else {
            group.width = min_length(body, depth + 1);  // alternatives
          }
        }
        el.push_back(group);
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
        el.back().width = 0;
        break;
      case '$':
        el.push_back({Element::kEnd, false, pos});
        el.back().width = 0;
        break;
      case '?':
      case '*':
      case '+':
        if (!el.empty()) {
          el.back().quantified = true;
          if (c != '+') el.back().min_rep = 0;
        }
        if (i + 1 < re.size() && (re[i + 1] == '?' || re[i + 1] == '+')) ++i;  // lazy/possessive
        break;
      case '{': {
        std::size_t j = re.find('}', i);
        if (j == std::string_view::npos) return false;
        if (!el.empty()) {
          el.back().quantified = true;
          std::uint32_t m = 0;
          for (std::size_t k = i + 1; k < j && re[k] >= '0' && re[k] <= '9' && m < 100000; ++k) {
            m = m * 10 + static_cast<std::uint32_t>(re[k] - '0');
          }
          el.back().min_rep *= m;
        }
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

// The fewest characters any match of an expression (or a group's inside)
// holds: the least of its alternatives, each the sum of its elements. 0 when
// it cannot be read.
std::uint32_t min_length(std::string_view re, int depth) {
  std::uint32_t best = 0xffffffffu;
  std::size_t start = 0;
  int nesting = 0;
  for (std::size_t i = 0; i <= re.size(); ++i) {
    if (i < re.size()) {
      const char c = re[i];
      if (c == '\\') {
        ++i;
        continue;
      }
      if (c == '[') {
        while (i < re.size() && re[i] != ']') i += re[i] == '\\' ? 2 : 1;
        continue;
      }
      if (c == '(') ++nesting;
      if (c == ')') --nesting;
      if (c != '|' || nesting != 0) continue;
    }
    std::vector<Element> el;
    if (!regex_elements(re.substr(start, i - start), el, depth)) return 0;
    best = std::min(best, sequence_length(el));
    start = i + 1;
  }
  return best == 0xffffffffu ? 0 : best;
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
    // What stands beside the token must be a separator: a plain one, the
    // start or end, or a group that always ends (on the left) or begins (on
    // the right) with one. A group that may match nothing leaves the
    // question to what stands beyond it.
    auto bound = [&](std::size_t idx, bool left_side) {
      for (;;) {
        const Element& e = el[idx];
        const bool group_bound = left_side ? e.ends_bound : e.starts_bound;
        if (group_bound && e.min_rep >= 1) return true;
        if (group_bound) {  // optional
          if (left_side ? idx == 0 : idx + 1 == el.size()) return false;
          idx = left_side ? idx - 1 : idx + 1;
          continue;
        }
        if (e.quantified) return false;
        return e.kind == Element::kOtherChar || e.kind == Element::kStart || e.kind == Element::kEnd;
      }
    };
    bool left = k > 0 && bound(k - 1, true);
    bool right = m < el.size() && bound(m, false);
    // Consecutive token characters in the element list are adjacent in the text.
    if (clean && left && right) {
      out.push_back({el[k].pos, el[m - 1].pos - el[k].pos + 1, false});
    }
    k = m;
  }
}

std::vector<RequiredLiteral> regex_required_literals(std::string_view re) {
  std::vector<RequiredLiteral> out;
  std::vector<Element> el;
  if (!regex_elements(re, el)) return out;
  auto literal = [&](std::size_t i) {
    return (el[i].kind == Element::kTokenChar || el[i].kind == Element::kOtherChar) && !el[i].quantified;
  };
  std::size_t k = 0;
  while (k < el.size()) {
    if (!literal(k)) {
      ++k;
      continue;
    }
    std::size_t m = k;
    std::string run;
    while (m < el.size() && literal(m)) run.push_back(el[m++].ch);
    bool after_start = k > 0 && el[k - 1].kind == Element::kStart;
    bool at_end = m < el.size() && el[m].kind == Element::kEnd && m + 1 == el.size();
    // The scheme prefix every address shares tells nothing, nor does one
    // character, unless the address must end with it.
    std::size_t score = after_start || (run.size() < 2 && !at_end) ? 0 : run.size() + (at_end ? 4 : 0);
    if (score > 0) out.push_back({run, at_end, score});
    k = m;
  }
  std::stable_sort(out.begin(), out.end(), [](const RequiredLiteral& a, const RequiredLiteral& b) {
    return a.score > b.score;
  });
  return out;
}

std::uint32_t regex_min_length(std::string_view re) { return min_length(re, 0); }

namespace {

void set_char(std::array<std::uint64_t, 4>& set, unsigned char c, bool fold) {
  set[c >> 6] |= std::uint64_t{1} << (c & 63);
  if (fold && c >= 'A' && c <= 'Z') set_char(set, static_cast<unsigned char>(c + 32), false);
  if (fold && c >= 'a' && c <= 'z') set_char(set, static_cast<unsigned char>(c - 32), false);
}

// The characters an escape stands for ("\d", "\w", "\."); false for the
// classes this reading does not know ("\s", "\b", ...).
bool escape_chars(char e, std::array<std::uint64_t, 4>& set, bool fold) {
  if (e == 'd' || e == 'w') {
    for (int c = '0'; c <= '9'; ++c) set_char(set, static_cast<unsigned char>(c), fold);
    if (e == 'w') {
      for (int c = 'a'; c <= 'z'; ++c) set_char(set, static_cast<unsigned char>(c), true);
      set_char(set, '_', fold);
    }
    return true;
  }
  if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9')) return false;
  set_char(set, static_cast<unsigned char>(e), fold);
  return true;
}

// The set a bracket expression "[...]" stands for; false for a negated one
// or one this reading does not know.
bool bracket_chars(std::string_view b, std::array<std::uint64_t, 4>& set, bool fold) {
  if (b.size() < 3 || b[1] == '^') return false;
  std::string_view in = b.substr(1, b.size() - 2);
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char lo = static_cast<unsigned char>(in[i]);
    if (lo == '\\') {
      if (i + 1 >= in.size() || !escape_chars(in[i + 1], set, fold)) return false;
      ++i;
      continue;
    }
    if (i + 2 < in.size() && in[i + 1] == '-' && in[i + 2] != '\\') {
      unsigned char hi = static_cast<unsigned char>(in[i + 2]);
      if (hi < lo) return false;
      for (unsigned c = lo; c <= hi; ++c) set_char(set, static_cast<unsigned char>(c), fold);
      i += 2;
      continue;
    }
    set_char(set, lo, fold);
  }
  return true;
}

}  // namespace

ClassRun regex_class_run(std::string_view re, bool case_insensitive) {
  ClassRun best;
  std::vector<Element> el;
  if (!regex_elements(re, el)) return best;
  for (const Element& e : el) {
    if (e.kind != Element::kOpaque || e.min_rep <= best.min || e.end <= e.pos) continue;
    std::string_view text = re.substr(e.pos, e.end - e.pos);
    std::array<std::uint64_t, 4> set{};
    bool ok = text[0] == '[' ? bracket_chars(text, set, case_insensitive)
                             : (text.size() == 2 && text[0] == '\\' && escape_chars(text[1], set, case_insensitive));
    if (!ok) continue;
    best.chars = set;
    best.min = e.min_rep;
  }
  return best;
}

}  // namespace tovra::blocker
