// Looking for text in an address: a needle, an index entry's literal, a run
// of characters from a class. The first is on the query's path for most
// requests, so it reads sixteen bytes at a time where the instruction set
// allows; the literal's search, called most often, is inline in the header.
#include "blocker/engine/text_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blocker/engine/engine_format.h"
#include "blocker/engine/pattern.h"

namespace tovra::blocker {

// Looks for the needle's first letter or digit (rarer in addresses than the
// '/' and '.' most patterns begin with) together with its last byte, sixteen
// starts at a time where the instruction set allows, so only starts with
// both in place are compared. For the short addresses and needles met here
// this beats memmem, whose setup alone costs hundreds of instructions.
bool contains(std::string_view hay, std::string_view needle) {
  const std::size_t m = needle.size(), n = hay.size();
  if (m == 0) return true;
  if (m > n) return false;
  std::size_t k = 0;
  while (k < m && !is_token_char(needle[k])) ++k;
  if (k == m) k = 0;
  const char* h = hay.data();
  const char* nd = needle.data();
  std::size_t s = 0;  // the next start not yet ruled out
#if defined(__SSE2__)
  const __m128i anchor = _mm_set1_epi8(nd[k]), last = _mm_set1_epi8(nd[m - 1]);
  // Starts s..s+15 read up to h[s + m - 1 + 15].
  for (; s + m + 15 <= n; s += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + s + k));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + s + m - 1));
    for (unsigned hits = static_cast<unsigned>(
             _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, anchor), _mm_cmpeq_epi8(z, last))));
         hits; hits &= hits - 1) {
      if (std::memcmp(h + s + static_cast<std::size_t>(__builtin_ctz(hits)), nd, m) == 0) return true;
    }
  }
#endif
  const char* p = h + s + k;
  const char* end = h + (n - m) + k;  // last place the anchor can be
  while (p <= end) {
    const char* hit = static_cast<const char*>(std::memchr(p, nd[k], static_cast<std::size_t>(end - p) + 1));
    if (!hit) return false;
    if (std::memcmp(hit - k, nd, m) == 0) return true;
    p = hit + 1;
  }
  return false;
}

// Whether `s` holds `m` consecutive characters from the set. A run that
// long covers one of every m-th place, so only those are looked at until
// one is in the set; its run is then measured both ways.
bool has_run(std::string_view s, const std::uint64_t* set, std::uint32_t m) {
  auto in = [set](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return ((set[c >> 6] >> (c & 63)) & 1) != 0;
  };
  if (m == 0) return true;
  const std::size_t n = s.size();
  for (std::size_t p = m - 1; p < n; p += m) {
    if (!in(s[p])) continue;
    std::size_t lo = p, hi = p + 1;
    while (lo > 0 && in(s[lo - 1])) --lo;
    while (hi < n && in(s[hi])) ++hi;
    if (hi - lo >= m) return true;
    p = hi;  // a longer run starts after hi, so it covers hi + m
  }
  return false;
}

}  // namespace tovra::blocker
