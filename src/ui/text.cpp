#include "ui/text.h"

#include <cstdint>
#include <cstring>

namespace tovra::text {
namespace {

struct CodePoint {
  std::uint32_t value;
  std::size_t len;
};

// A malformed sequence reads as one byte that is not white space.
CodePoint decode(std::string_view s, std::size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

bool is_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Length of the white space code point ending at `end`, 0 when there is none.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    auto b = static_cast<unsigned char>(s[end - len]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: look further back
    CodePoint cp = decode(s, end - len);
    return (cp.len == len && is_space(cp.value)) ? len : 0;
  }
  return 0;
}

std::uint32_t lower_cp(std::uint32_t cp) {
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  if (cp >= 0x100 && cp <= 0x17F) {
    if (cp == 0x178) return 0xFF;
    bool even = cp % 2 == 0;
    if ((cp <= 0x12F || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) && even)
      return cp + 1;
    if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && !even) return cp + 1;
    return cp;
  }
  if ((cp >= 0x391 && cp <= 0x3A1) || (cp >= 0x3A3 && cp <= 0x3AB)) return cp + 0x20;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  return cp;
}

}  // namespace

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    CodePoint cp = decode(s, begin);
    if (!is_space(cp.value)) break;
    begin += cp.len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t len = space_before(s, end);
    if (len == 0) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  while (i < s.size()) {
    CodePoint cp = decode(s, i);
    if (is_space(cp.value)) {
      if (i > start) out.push_back(s.substr(start, i - start));
      start = i + cp.len;
    }
    i += cp.len;
  }
  if (s.size() > start) out.push_back(s.substr(start));
  return out;
}

void append_lower(std::string& out, std::string_view s) {
  // Pure ASCII is by far the common case (URLs, most titles): fold eight bytes
  // at a time and only fall back to decoding when a byte above 0x7F shows up.
  const std::size_t base = out.size();
  out.resize(base + s.size());
  char* dst = out.data() + base;
  std::size_t i = 0;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    if (x & (kOnes * 0x80)) break;
    std::uint64_t ge_a = x + kOnes * (0x80 - 'A');
    std::uint64_t gt_z = x + kOnes * (0x7F - 'Z');
    std::uint64_t upper = (ge_a ^ gt_z) & (kOnes * 0x80);
    x |= upper >> 2;
    std::memcpy(dst + i, &x, 8);
  }
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) break;
    dst[i] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
  if (i == s.size()) return;
  out.resize(base + i);
  while (i < s.size()) {
    char c = s[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      ++i;
      continue;
    }
    CodePoint cp = decode(s, i);
    std::uint32_t low = cp.len == 2 ? lower_cp(cp.value) : cp.value;
    if (low != cp.value) {  // every folded letter stays two bytes long
      out += static_cast<char>(0xC0 | (low >> 6));
      out += static_cast<char>(0x80 | (low & 0x3F));
    } else {
      out.append(s.substr(i, cp.len));
    }
    i += cp.len;
  }
}

}  // namespace tovra::text
