#include "core/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovra {
namespace {

std::vector<std::string> parts_of(std::string_view text, char sep) {
  std::vector<std::string> out;
  for_each_part(text, sep, [&](std::string_view p) { out.emplace_back(p); });
  return out;
}

TEST(ForEachPart, KeepsEmptyPartsWhereverTheyStand) {
  using V = std::vector<std::string>;
  EXPECT_EQ(parts_of("a,b", ','), (V{"a", "b"}));
  EXPECT_EQ(parts_of("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(parts_of("a,", ','), (V{"a", ""}));
  EXPECT_EQ(parts_of(",a", ','), (V{"", "a"}));
  EXPECT_EQ(parts_of("", ','), (V{""}));
  EXPECT_EQ(parts_of("a|b", ','), (V{"a|b"}));
}

TEST(ForEachPart, AFalseAnswerStopsTheWalk) {
  std::vector<std::string> seen;
  bool done = for_each_part("a&stop&c", '&', [&](std::string_view p) {
    seen.emplace_back(p);
    return p != "stop";
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "stop"}));
  EXPECT_TRUE(for_each_part("a&b", '&', [](std::string_view) { return true; }));
}

}  // namespace
}  // namespace tovra
