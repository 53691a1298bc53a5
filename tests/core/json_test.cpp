#include "core/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tovra {
namespace {

TEST(JsonParseStrict, DuplicateKeysAtAnyDepthAndTrailingText) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"a": 1, "b": 2})", true},
      {" \t\r\n{\"a\": [1, 2]}\n\n  ", true},
      {"[]", true},
      {"42", true},
      {R"({"a": 1, "a": 1})", false},
      {R"({"a": 1, "\u0061": 2})", false},  // the same key once unescaped
      {R"({"o": {"k": 1, "k": 2}})", false},
      {R"([{"k": 1}, {"x": {"y": [{"z": 1, "z": 2}]}}])", false},
      // The same key in different objects, or after a nested object closed, is fine.
      {R"([{"k": 1}, {"k": 2}])", true},
      {R"({"o": {"k": 1}, "k": 2, "p": {"k": 3, "o": 4}})", true},
      {R"({"a": {"b": {"c": 1}}, "b": {"c": 2}, "c": 3})", true},
      {R"({"a": 1} {"b": 2})", false},
      {R"({"a": 1},)", false},
      {R"({"a": 1} x)", false},
      {R"({"a": 1)", false},
      {"", false},
      {"  ", false},
      {R"({'a': 1})", false},
      {"{\"a\": \"\xFF\"}", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::parse_strict(c.text).has_value(), c.ok) << c.text;
  }
  // Without the duplicate check the last value wins, as in the plain parser.
  auto lenient = json::parse_strict(R"({"a": 1, "a": 2})", /*reject_duplicates=*/false);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ((*lenient)["a"], 2);
}

TEST(JsonGetters, GetIntAndTheOtherTypeCountsAsMissingRule) {
  auto doc = json::parse_strict(R"({"i": -5, "u": 18446744073709551615, "max": 9223372036854775807,
      "f": 3.0, "e": 1e3, "frac": 1.5, "big": 1e19, "s": "7", "b": true, "n": null})");
  ASSERT_TRUE(doc.has_value());
  struct Case {
    const char* key;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"i", -5},          {"u", std::nullopt},    {"max", INT64_MAX},
      {"f", 3},           {"e", 1000},            {"frac", std::nullopt},
      {"big", std::nullopt}, {"s", std::nullopt}, {"b", std::nullopt},
      {"n", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json::get_int(*doc, c.key), c.want) << c.key;
  EXPECT_FALSE(json::get_int(json::Json::array({1}), "0").has_value());
  EXPECT_EQ(json::get_string(*doc, "s"), "7");
  EXPECT_FALSE(json::get_string(*doc, "i").has_value());
  EXPECT_EQ(json::get_bool(*doc, "b"), true);
  EXPECT_FALSE(json::get_bool(*doc, "n").has_value());
}

}  // namespace
}  // namespace tovra
