#pragma once
// Looking for text in an address (see text_search.cpp).
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blocker/engine/engine_format.h"

namespace tovra::blocker {

// Whether `hay` holds `needle`.
bool contains(std::string_view hay, std::string_view needle);

// Whether `s` holds `m` consecutive characters from the 256-bit set.
bool has_run(std::string_view s, const std::uint64_t* set, std::uint32_t m);

// Whether the zero-padded address holds an index entry's literal (see
// literal_mask). Its first and last bytes are looked for thirty-two starts
// at a time and only starts with both are compared: once per entry this costs
// less than gathering every run of the address into a set up front, which
// most queries would otherwise do for a handful of entries.
// Inline, since the scan of an index list calls it for many of its entries.
// REQUIRES: 32 zero bytes readable past u + n.
inline bool has_literal(const char* u, std::size_t n, std::uint32_t literal) {
  const std::uint32_t mask = literal_mask(literal);
  const std::size_t len = mask == 0xffffffffu ? 4 : 3;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(literal));
  const __m128i last = _mm_set1_epi8(static_cast<char>(literal >> (8 * (len - 1))));
  // A start past n - len meets the zero padding, which no literal holds.
  // Thirty-two starts a turn: one loop test per two blocks.
  for (std::size_t i = 0; i + len <= n; i += 32) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i z0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + len - 1));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 16));
    const __m128i z1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 15 + len));
    const unsigned lo = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a0, first), _mm_cmpeq_epi8(z0, last))));
    const unsigned hi = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a1, first), _mm_cmpeq_epi8(z1, last))));
    for (unsigned hits = lo | (hi << 16); hits; hits &= hits - 1) {
      if ((load_word32(u + i + static_cast<std::size_t>(__builtin_ctz(hits))) & mask) == literal) return true;
    }
  }
  return false;
#else
  for (std::size_t i = 0; i + len <= n; ++i) {
    if ((load_word32(u + i) & mask) == literal) return true;
  }
  return false;
#endif
}

}  // namespace tovra::blocker
