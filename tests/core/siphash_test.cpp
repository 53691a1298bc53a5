#include "core/siphash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tovra {
namespace {

std::string hex16(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

TEST(SipHash13, MatchesReferenceValuesWithInstanceKeySuffix) {
  struct Case {
    std::string input;
    const char* expected;
  } cases[] = {
      {"", "30406ea523c53def"},
      {"/srv/ada/tovra-data", "ed98e7369c265192"},
      {"c:\\users\\ada\\appdata\\local\\tovra", "43eebb8ac7382c8d"},
      {"/home/ada/.local/share/tovra", "5c93e69e92767172"},
      {"d:\\t\xc3\xb8vra data", "08f1349e40d6f891"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex16(siphash13(c.input + '\xff')), c.expected) << c.input;
  }
}

TEST(SipHash13, MatchesReferenceValuesWithoutSuffix) {
  EXPECT_EQ(hex16(siphash13("")), "d1fba762150c532c");
  EXPECT_EQ(hex16(siphash13("abc")), "c03bc3a0042630f2");
}

}  // namespace
}  // namespace tovra
