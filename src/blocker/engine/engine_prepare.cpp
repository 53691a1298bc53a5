// Reading a request: the host bounds, the lower-cased address and its
// tokens, hashed into probes in one pass.
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/pattern.h"
#include "blocker/engine/query.h"
#include "core/url.h"

namespace tovra::blocker {

namespace {

// The host of a request address exactly as parse_url reads it (empty when
// it has none). Its inline first step keeps the full UrlParts off the common
// path: calling parse_url for every request cost a query about 4% (measured
// with tovra-adbench).
inline std::string_view request_host(std::string_view url) {
  if (const auto host = plain_http_host(url)) return *host;
  const UrlParts parts = parse_url(url);
  return parts.has_host() ? parts.host : std::string_view();
}

// Lower-cases `n` bytes from `in` into `out` and sets bit i of `bits` when
// out[i] is a token character. REQUIRES: 16 writable bytes past out + n and
// (n + 15) / 64 + 1 zeroed words in `bits`.
// Sixteen bytes at a time where the instruction set has them: the token
// boundaries then come from bit masks, not from a branch per character,
// which mispredicts at every boundary.
#if defined(__SSE2__)
void classify(const char* in, std::size_t n, char* out, std::uint64_t* bits) {
  const __m128i before_a = _mm_set1_epi8('A' - 1), after_z = _mm_set1_epi8('Z' + 1);
  const __m128i before_la = _mm_set1_epi8('a' - 1), after_lz = _mm_set1_epi8('z' + 1);
  const __m128i before_0 = _mm_set1_epi8('0' - 1), after_9 = _mm_set1_epi8('9' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  // Sixteen bytes from `at`: lower-cased into out, token marks into bits.
  auto block = [&](__m128i x, std::size_t at) {
    // Signed compares: bytes from 0x80 up are negative and match nothing.
    __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, before_a), _mm_cmplt_epi8(x, after_z));
    __m128i low = _mm_or_si128(x, _mm_and_si128(upper, case_bit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), low);
    __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(low, before_la), _mm_cmplt_epi8(low, after_lz));
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, before_0), _mm_cmplt_epi8(x, after_9));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(letter, digit))));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    bits[i / 64] |= block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), i) << (i % 64);
  }
  if (i == n) return;
  if (n >= 16) {
    // The last sixteen bytes again, overlapping the block before: their
    // marks and lower-cased bytes come out the same. They may straddle two
    // words of marks.
    const std::size_t at = n - 16;
    const std::uint64_t m = block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), at);
    bits[at / 64] |= m << (at % 64);
    if (at % 64 > 48) bits[at / 64 + 1] |= m >> (64 - at % 64);
    return;
  }
  alignas(16) char tail[16] = {};
  std::memcpy(tail, in, n);
  bits[0] |= block(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)), 0) & ((std::uint64_t{1} << n) - 1);
}
#else
void classify(const char* in, std::size_t n, char* out, std::uint64_t* bits) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    c = static_cast<unsigned char>(c | ((static_cast<unsigned char>(c - 'A') < 26) << 5));
    out[i] = static_cast<char>(c);
    bool token = static_cast<unsigned char>(c - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10;
    bits[i / 64] |= std::uint64_t{token} << (i % 64);
  }
}
#endif

// Bit i set where s[i] is a dot. REQUIRES: s.size() <= 64 and 15 readable
// bytes past its end.
std::uint64_t dot_marks(std::string_view s) {
  std::uint64_t m = 0;
#if defined(__SSE2__)
  const __m128i dot = _mm_set1_epi8('.');
  for (std::size_t i = 0; i < s.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    m |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, dot)))} << i;
  }
#else
  for (std::size_t i = 0; i < s.size(); ++i) m |= std::uint64_t{s[i] == '.'} << i;
#endif
  return s.size() < 64 ? m & ((std::uint64_t{1} << s.size()) - 1) : m;
}

// Hashes (seed kSeedHost) of the host and each parent after a dot, as
// each_suffix gives them, most specific first; the dots found sixteen at a
// time, 64 characters to a word of marks. Returns the count, at most `max`.
// REQUIRES: 15 readable bytes past the host, as the address buffer has.
int host_name_hashes(std::string_view host, std::uint64_t* out, int max) {
  const std::size_t h = host.size();
  int n = 0;
  out[n++] = hash64_padded(host.data(), h, kSeedHost);
  for (std::size_t base = 0; base < h; base += 64) {
    for (std::uint64_t d = dot_marks(host.substr(base, 64)); d && n < max; d &= d - 1) {
      const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(d)) + 1;
      if (at < h) out[n++] = hash64_padded(host.data() + at, h - at, kSeedHost);
    }
  }
  return n;
}

void lower_into(std::string_view in, char* out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
}

}  // namespace

// The host's names and the source's are distinct strings hashed with
// distinct seeds, so no probe here repeats another. prepare leaves room for
// them: a host has at most 128 names and a source keeps at most 64.
void Query::collect_probes(const Ctx& c) {
  EngineMatcher::State& s = st;
  Probe* out = s.probes.data() + s.n_probes;
  for (int i = 0; i < c.n_host; ++i) *out++ = {key_of(c.host_h[i]), kNoPosition};
  if (c.src_known) {
    EngineMatcher::State::Source& src = *s.source;
    if (src.n_from < 0) {
      int n = 0;
      each_name(c.src_host, true, [&](std::string_view name) {
        if (n < static_cast<int>(std::size(src.from_keys))) src.from_keys[n++] = key32(name, kSeedFrom);
      });
      src.n_from = n;
    }
    for (int i = 0; i < src.n_from; ++i) *out++ = {src.from_keys[i], kNoPosition};
  }
  s.n_probes = static_cast<std::size_t>(out - s.probes.data());
}

// One pass lower-cases the address and marks its token characters; the
// tokens are then read from the marks, hashed and turned into probes. Both
// keys of a token are always computed and kept or not by arithmetic, again
// to spare the branch predictor.
bool Query::prepare(std::string_view url, std::string_view source, std::uint32_t type_bits,
                    std::string& url_buf, Ctx& c) {
  const std::string_view host = request_host(url);
  if (host.empty()) return false;
  EngineMatcher::State& s = st;
  const std::size_t n = url.size();
  // Every token is at least two characters and a separator: at most one
  // probe per character, plus the host's and the source's names.
  if (s.probes.size() < n + 512) s.probes.resize(n + 512);
  const std::size_t words = (n + 15) / 64 + 2;
  if (s.token_bits.size() < words) s.token_bits.resize(words);
  std::uint64_t* bits = s.token_bits.data();
  std::memset(bits, 0, words * 8);
  // Only ever grown: resizing down and up again would clear the bytes between.
  if (url_buf.size() < n + kUrlPadding) url_buf.resize(n + kUrlPadding);
  char* o = url_buf.data();
  classify(url.data(), n, o, bits);
  std::memset(o + n, 0, kUrlPadding);

  Probe* out = s.probes.data();
  std::size_t np = 0;
  const std::uint64_t* prefix_bits = e.prefix_bits_.data();
  auto emit = [&](std::size_t start, std::size_t end) {
    const std::size_t len = end - start;
    const char* t = o + start;
    out[np] = {word_key_padded(t, len, kSeedToken), static_cast<std::uint32_t>(start)};
    ++np;
    const std::uint32_t prefix = word_key_padded(t, kPrefixLength, kSeedPrefix);
    out[np] = {prefix, static_cast<std::uint32_t>(start)};
    np += (len >= kPrefixLength) & prefix_bit(prefix_bits, prefix);
  };
  // Token starts and ends are read in pairs, a word of marks at a time.
  // Single characters are dropped from the marks first: neither side of the
  // index uses them, and long addresses are full of them ("v=1&t=a").
  static_assert(kMinTokenLength == 2);
  std::size_t pending = kNoPosition;  // a token that goes on past the previous word
  std::uint64_t carry = 0;            // the previous word's last mark
  std::uint64_t raw_carry = 0;        // the same, before singles were dropped
  for (std::size_t w = 0; w <= n / 64; ++w) {
    const std::uint64_t raw = bits[w];
    const std::uint64_t before = (raw << 1) | raw_carry, after = (raw >> 1) | (bits[w + 1] << 63);
    raw_carry = raw >> 63;
    const std::uint64_t cur = raw & (before | after);
    const std::uint64_t prev = (cur << 1) | carry;  // bit i: a token character at i - 1
    carry = cur >> 63;
    std::uint64_t starts = cur & ~prev, ends = ~cur & prev;
    if (pending != kNoPosition && ends) {
      emit(pending, w * 64 + static_cast<std::size_t>(__builtin_ctzll(ends)));
      ends &= ends - 1;
      pending = kNoPosition;
    }
    for (; starts; starts &= starts - 1) {
      const std::size_t start = w * 64 + static_cast<std::size_t>(__builtin_ctzll(starts));
      if (!ends) {
        pending = start;
        break;
      }
      emit(start, w * 64 + static_cast<std::size_t>(__builtin_ctzll(ends)));
      ends &= ends - 1;
    }
  }
  s.n_probes = np;
  c.raw = url;
  c.url = std::string_view(o, n);
  c.host_b = static_cast<std::size_t>(host.data() - url.data());
  c.host_e = c.host_b + host.size();
  c.host = c.url.substr(c.host_b, host.size());
  c.type_bits = type_bits;
  c.n_host = host_name_hashes(c.host, c.host_h, static_cast<int>(std::size(c.host_h)));
  // A page's requests come in runs: the previous query's source first.
  if (!s.source || !s.source->valid || s.source->address != source) {
    s.source = nullptr;
    for (EngineMatcher::State::Source& src : s.sources) {
      if (src.valid && src.address == source) {
        s.source = &src;
        break;
      }
    }
  }
  if (!s.source) {
    EngineMatcher::State::Source& src = s.sources[s.next_source];
    s.next_source = (s.next_source + 1) % EngineMatcher::State::kSources;
    const UrlParts sp = parse_url(source);
    src.known = sp.has_host();
    src.host.clear();
    if (src.known) {
      src.host.resize(sp.host.size());
      lower_into(sp.host, src.host.data());
    }
    src.host_h = hash64(src.host, kSeedHost);
    src.site_off = -1;
    src.address.assign(source);
    src.valid = true;
    src.n_from = -1;
    src.n_names = -1;
    src.have_page_bits = false;
    s.source = &src;
  }
  c.src_known = s.source->known;
  if (c.src_known) c.src_host = s.source->host;
  return true;
}

}  // namespace tovra::blocker
