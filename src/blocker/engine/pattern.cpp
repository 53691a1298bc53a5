// Reading filter patterns: their words, the literal an index entry names,
// and the wildcard match itself. Regular expressions are read in
// regex_reading.cpp.
#include "blocker/engine/pattern.h"

#include <algorithm>
#include <array>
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

// How rarely a character appears in addresses, roughly: punctuation and the
// letters of "http", "www" and common words are everywhere.
int rarity(unsigned char c) {
  if (!is_token_char(static_cast<char>(c))) return 0;
  if (std::string_view("etaoinsrhlcdmpuw").find(static_cast<char>(c)) != std::string_view::npos) return 1;
  return 2;
}

// Runs from the scheme, "www", common endings and paths: in most addresses.
constexpr std::string_view kCommonRuns[] = {
    "htt", "ttp", "tps", "ps:", "s:/", "p:/", "://", "www", "ww.", ".co", "com", "om/", ".js", "js?",
    ".ph", "php", "hp?", ".ht", "htm", "tml", "/js", "/im", "img", ".pn", "png", ".gi", "gif", ".jp",
    "jpg", ".ne", "net", "et/", ".or", "org", "rg/", "min", "in.", ".cs", "css", "/st", "sta", "tat",
    "ati", "tic", "/as", "ass", "sse", "set", "ets", "ts/", "/ap", "api", "pi/", "ion", "ing", "ent",
};

std::uint32_t three_bytes(std::string_view s) {
  return static_cast<unsigned char>(s[0]) | (static_cast<unsigned char>(s[1]) << 8) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 16);
}

// The build asks about every run of every rule: the common runs are found
// through a small hashed table first.
bool common_run(std::string_view three) {
  static const std::array<std::uint8_t, 4096> hashed = [] {
    std::array<std::uint8_t, 4096> t{};
    for (std::string_view k : kCommonRuns) t[(three_bytes(k) * 0x9e3779b1u) >> 20] = 1;
    return t;
  }();
  if (!hashed[(three_bytes(three) * 0x9e3779b1u) >> 20]) return false;
  return std::find(std::begin(kCommonRuns), std::end(kCommonRuns), three) != std::end(kCommonRuns);
}

// How unlikely an address is to hold a run: rare letters count, common
// three-character runs inside it count against.
int run_score(std::string_view run) {
  int score = 0;
  for (char ch : run) score += 4 * rarity(static_cast<unsigned char>(ch));
  for (std::size_t k = 0; k + 3 <= run.size(); ++k) score -= common_run(run.substr(k, 3)) ? 24 : 0;
  return score;
}

}  // namespace

std::uint32_t required_literal(std::string_view pattern, std::uint8_t kind) {
  std::vector<std::string> texts;
  if (kind == kPatRegex) {
    for (RequiredLiteral& l : regex_required_literals(pattern)) texts.push_back(std::move(l.text));
  } else {
    // Every stretch between wildcards and separators is in any address that matches.
    std::size_t i = 0;
    while (i < pattern.size()) {
      std::size_t j = pattern.find_first_of("*^", i);
      if (j == std::string_view::npos) j = pattern.size();
      if (j - i >= 3) texts.emplace_back(pattern.substr(i, j - i));
      i = j + 1;
    }
  }
  std::uint32_t best = 0;
  int best_score = 0;
  for (std::string& t : texts) {
    for (char& ch : t) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    // Four characters where the text has them: one more than three rules
    // out far more addresses, and costs the query nothing.
    const std::size_t len = t.size() >= 4 ? 4 : 3;
    for (std::size_t k = 0; k + len <= t.size(); ++k) {
      std::string_view run = std::string_view(t).substr(k, len);
      if (run.find('\0') != std::string_view::npos) continue;
      // Runs of the first (best) literal are preferred slightly: the others
      // are often the scheme or a common ending. Four beat three.
      const int score = 1000 + run_score(run) + (len == 4 ? 16 : 0) + (&t == &texts[0] ? 1 : 0);
      if (score <= best_score) continue;
      best_score = score;
      best = 0;
      for (std::size_t m = 0; m < len; ++m) best |= std::uint32_t{static_cast<unsigned char>(run[m])} << (8 * m);
    }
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
