#pragma once
// The one hash and the key functions of the engine image: every key the
// builder stores and the query computes. Changing anything here changes the
// file format (kFormatVersion in engine_format.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tovra::blocker {

// Single-character tokens are everywhere in addresses and nearly useless as
// keys; neither side of the index uses them.
inline constexpr std::size_t kMinTokenLength = 2;

// Seeds keep the key spaces of one table apart.
inline constexpr std::uint64_t kSeedToken = 0x746f6b656eull;
inline constexpr std::uint64_t kSeedHost = 0x686f7374ull;
inline constexpr std::uint64_t kSeedFrom = 0x66726f6dull;
inline constexpr std::uint64_t kSeedPrefix = 0x707265ull;
inline constexpr std::uint64_t kSeedParam = 0x706172616dull;
inline constexpr std::uint64_t kSeedRedirectHost = 0x7264686f7374ull;
inline constexpr std::uint64_t kSeedRedirectSite = 0x7264736974ull;
// Names in option lists and the cosmetic host table are hashed as hosts are,
// so a request's host hashes serve as its names.
inline constexpr std::uint64_t kSeedName = kSeedHost;
// Scriptlets for the frames of a site ("host>>##+js") are filed under the
// site's name hash with these bits flipped, beside the site's own rules.
inline constexpr std::uint64_t kFramesOfKey = 0x9e3779b97f4a7c15ull;

// One hash for every key the engine stores and the query computes: rule
// tokens, host names, option-list names. Inlined, a 64x64->128-bit multiply
// folded per 16 bytes, and without a branch on the length up to 16 bytes,
// because the query hashes every token of every address, token lengths are
// unpredictable and a mispredicted branch costs more than the hashing.
// Changing it changes the file format.
inline std::uint64_t load_word64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint64_t load_word32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline constexpr std::uint64_t kHashK1 = 0xa0761d6478bd642full, kHashK2 = 0xe7037ed1a0b428dbull,
                               kHashK3 = 0x8ebc6af09c88c6e3ull;
inline std::uint64_t hash_fold(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}
inline std::uint64_t hash_finish(std::uint64_t a, std::uint64_t b, std::size_t n, std::uint64_t seed) {
  std::uint64_t h = hash_fold(kHashK3 ^ n, hash_fold(a ^ kHashK2, b ^ seed ^ kHashK1));
  return h ? h : 1;
}
// The low `n` bytes of a word (n <= 8).
inline std::uint64_t low_bytes(std::uint64_t w, std::size_t n) {
  return n >= 8 ? w : w & ((std::uint64_t{1} << (8 * n)) - 1);
}
// Up to eight bytes, zero-extended, reading nothing past them.
inline std::uint64_t load_partial(const char* p, std::size_t n) {
  if (n >= 8) return load_word64(p);
  if (n >= 4) return load_word32(p) | (load_word32(p + n - 4) << (8 * (n - 4)));
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return w;
}
inline std::uint64_t hash_long(const char* p, std::size_t n, std::uint64_t seed) {
  const char* end = p + n;
  for (; end - p > 16; p += 16) seed = hash_fold(load_word64(p) ^ kHashK2, load_word64(p + 8) ^ seed);
  // The last sixteen bytes, overlapping the block before.
  return hash_finish(load_word64(end - 16), load_word64(end - 8), n, seed);
}
inline std::uint64_t hash64(const char* p, std::size_t n, std::uint64_t seed) {
  if (n > 16) return hash_long(p, n, seed);
  return hash_finish(load_partial(p, n < 8 ? n : 8), n > 8 ? load_partial(p + 8, n - 8) : 0, n, seed);
}
// The same value, reading whole words: REQUIRES 16 readable bytes at p.
inline std::uint64_t hash64_padded(const char* p, std::size_t n, std::uint64_t seed) {
  if (n > 16) return hash_long(p, n, seed);
  const std::size_t n1 = n < 8 ? n : 8, n2 = n > 8 ? n - 8 : 0;
  return hash_finish(low_bytes(load_word64(p), n1), low_bytes(load_word64(p + 8), n2), n, seed);
}
inline std::uint64_t hash64(std::string_view s, std::uint64_t seed = 0) {
  return hash64(s.data(), s.size(), seed);
}
// Index table keys are the low half of the same hash (0 marks an empty slot).
// Collisions only add candidates that are then tested.
inline std::uint32_t key_of(std::uint64_t h) {
  std::uint32_t k = static_cast<std::uint32_t>(h);
  return k ? k : 1;
}
inline std::uint32_t key32(std::string_view s, std::uint64_t seed) { return key_of(hash64(s, seed)); }
// A query parameter's name as RuleKey holds it (never 0).
inline std::uint64_t param_name_hash(std::string_view name) { return hash64(name, kSeedParam); }
// A class (".name") or id ("#name") as a page has it: names are
// case-sensitive, and the leading mark keeps a class apart from an id.
inline constexpr std::uint64_t kSeedGenericName = 0x67656e6e616d65ull;
inline std::uint64_t generic_name_hash(std::string_view marked_name) { return hash64(marked_name, kSeedGenericName); }

// Address words (and their four-letter prefixes) are keyed more cheaply
// still: the query keys every word of every address, and these keys only
// spread words over table slots. A word is read as its first eight bytes
// and, when longer, its last eight (overlapping for nine to fifteen), so the
// query needs no branch on its length: words of the same length that agree
// in those bytes share a key, which only adds candidates. Two independent
// multiplies; the high half of their sum depends on every input bit.
inline std::uint32_t word_key_of(std::uint64_t w1, std::uint64_t w2, std::size_t n, std::uint64_t seed) {
  std::uint64_t h = (w1 ^ seed) * 0x9e3779b97f4a7c15ull + (w2 ^ n) * 0xc2b2ae3d27d4eb4full;
  return key_of(h >> 32);
}
inline std::uint32_t word_key(std::string_view s, std::uint64_t seed) {
  const std::size_t n = s.size();
  return word_key_of(load_partial(s.data(), n < 8 ? n : 8), n > 8 ? load_word64(s.data() + n - 8) : 0, n, seed);
}
// Masks of the low n bytes of a word, n = 0..8.
inline constexpr std::uint64_t kLowBytes[9] = {0,
                                                0xffull,
                                                0xffffull,
                                                0xffffffull,
                                                0xffffffffull,
                                                0xffffffffffull,
                                                0xffffffffffffull,
                                                0xffffffffffffffull,
                                                ~0ull};
// The same value, reading whole words: REQUIRES 8 readable bytes at p.
inline std::uint32_t word_key_padded(const char* p, std::size_t n, std::uint64_t seed) {
  const std::size_t tail = n > 8 ? n - 8 : 0;
  return word_key_of(load_word64(p) & kLowBytes[n < 8 ? n : 8], load_word64(p + tail) & (n > 8 ? ~0ull : 0), n,
                     seed);
}

}  // namespace tovra::blocker
