// The query hashes address words with whole-word reads from a padded copy;
// the build hashes rule words exactly. A difference would silently drop rules.
#include "blocker/engine/engine_format.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra::blocker {
namespace {

TEST(EngineHash, PaddedAndExactReadsAgreeForEveryLength) {
  std::string text;
  for (int i = 0; i < 64; ++i) text.push_back(static_cast<char>('a' + (i * 7) % 26));
  std::string padded = text + std::string(16, '\0');
  for (std::size_t start : {0, 3}) {
    for (std::size_t n = 0; n <= 40; ++n) {
      EXPECT_EQ(hash64(text.data() + start, n, kSeedToken), hash64_padded(padded.data() + start, n, kSeedToken))
          << "length " << n;
    }
  }
}

TEST(EngineHash, NearbyInputsDiffer) {
  // Same bytes, other length; one byte changed in each word; other seed.
  EXPECT_NE(hash64("ab", kSeedToken), hash64(std::string_view("ab\0", 3), kSeedToken));
  EXPECT_NE(hash64("abcdefgh12345678", kSeedToken), hash64("abcdefgh12345679", kSeedToken));
  EXPECT_NE(hash64("abcdefgh12345678x", kSeedToken), hash64("bbcdefgh12345678x", kSeedToken));
  EXPECT_NE(hash64("track", kSeedToken), hash64("track", kSeedHost));
}

}  // namespace
}  // namespace tovra::blocker
