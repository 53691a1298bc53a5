#include "launch/scripted_plan.h"

#include <gtest/gtest.h>

#include <map>

namespace tovra {
namespace {

// The scripted-run hooks answer only when a test asks for them by name.
EnvLookup env_of(std::map<std::string, std::string> m, bool hooks = true) {
  if (hooks) m.emplace("TOVRA_TEST_HOOKS", "1");
  return [m](const char* n) -> std::optional<std::string> {
    auto it = m.find(n);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
}

// The JSON of a toolbar or program message, else "".
std::string json_of(const AppEvent& e) {
  if (auto m = e.as<event::ToolbarMessage>()) return m->json;
  if (auto m = e.as<event::ProgramMessage>()) return m->json;
  return "";
}

std::optional<std::string> keys(std::string_view name) {
  if (name == "t") return "t";
  if (name == "w") return "w";
  return std::nullopt;
}

TEST(ScriptedPlan, NothingSetMeansNoThreads) {
  auto plan = parse_scripted_plan(env_of({}, /*hooks=*/false), keys);
  EXPECT_TRUE(plan.threads.empty());
  EXPECT_FALSE(plan.start_urls);
  EXPECT_FALSE(plan.test_js_allowed);
}

// A user's environment cannot send the list downloads elsewhere; a test can
// keep them on loopback.
TEST(ScriptedPlan, ListBaseOnlyWithTheTestHooks) {
  const std::map<std::string, std::string> vars{{"TOVRA_LIST_BASE", "http://127.0.0.1:9"}};
  EXPECT_FALSE(parse_scripted_plan(env_of(vars, /*hooks=*/false), keys).list_base);
  EXPECT_EQ(parse_scripted_plan(env_of(vars), keys).list_base, "http://127.0.0.1:9");
}

TEST(ScriptedPlan, FixedDelayHooksSendTheirMessage) {
  auto plan = parse_scripted_plan(env_of({{"TOVRA_START_PRIVATE", "https://p.test/"},
                                          {"TOVRA_TEST_OPEN", "menu"},
                                          {"TOVRA_TEST_TYPE", "wiki \"x\""},
                                          {"TOVRA_TEST_FIND", "needle"}}),
                                  keys);
  ASSERT_EQ(plan.threads.size(), 4u);
  struct Want {
    std::int64_t delay;
    AppEvent::Kind kind;
    const char* text;
  } want[] = {
      {3000, AppEvent::Kind::kProgramMessage, R"({"t":"private","v":"https://p.test/"})"},
      {5000, AppEvent::Kind::kToolbarMessage, R"({"t":"panel","k":"menu"})"},
      {7000, AppEvent::Kind::kToolbarMessage, R"({"t":"suggest","v":"wiki \"x\""})"},
      {9000, AppEvent::Kind::kProgramMessage, R"({"t":"find","v":"needle"})"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(plan.threads[i].size(), 1u);
    EXPECT_EQ(plan.threads[i][0].delay_ms, want[i].delay);
    ASSERT_TRUE(plan.threads[i][0].event);
    EXPECT_EQ(plan.threads[i][0].event->kind(), want[i].kind);
    EXPECT_EQ(json_of(*plan.threads[i][0].event), want[i].text);
  }
}

TEST(ScriptedPlan, KeysKeepPausesForUnknownNamesAndMapUpdate) {
  auto plan = parse_scripted_plan(
      env_of({{"TOVRA_TEST_KEYS", "t,nope,update,w"}, {"TOVRA_TEST_KEYS_DELAY", "2"}}), keys);
  ASSERT_EQ(plan.threads.size(), 1u);
  const auto& s = plan.threads[0];
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].delay_ms, 2000);
  ASSERT_TRUE(s[0].event->as<event::Key>());
  EXPECT_EQ(s[0].event->as<event::Key>()->code, "t");
  EXPECT_EQ(s[1].delay_ms, 700);
  EXPECT_FALSE(s[1].event);  // unknown: only the pause
  EXPECT_EQ(json_of(*s[2].event), R"({"t":"update_install"})");
  EXPECT_EQ(s[3].event->kind(), AppEvent::Kind::kKey);
}

TEST(ScriptedPlan, DelaysFallBackOnBadNumbers) {
  for (const char* bad : {"", "x", "-1", "1.5"}) {
    auto plan = parse_scripted_plan(
        env_of({{"TOVRA_TEST_KEYS", "t"}, {"TOVRA_TEST_KEYS_DELAY", bad},
                {"TOVRA_TEST_MSGS", "[{}]"}, {"TOVRA_TEST_MSGS_DELAY", bad}}),
        keys);
    ASSERT_EQ(plan.threads.size(), 2u);
    EXPECT_EQ(plan.threads[0][0].delay_ms, 8000) << bad;
    EXPECT_EQ(plan.threads[1][0].delay_ms, 10000) << bad;
  }
}

TEST(ScriptedPlan, MessageArraysNeedValidJsonArrays) {
  auto plan = parse_scripted_plan(
      env_of({{"TOVRA_TEST_MSGS", R"([{"t":"set","k":"theme","v":"dark"}, {"t":"x"}])"}}), keys);
  ASSERT_EQ(plan.threads.size(), 1u);
  ASSERT_EQ(plan.threads[0].size(), 2u);
  EXPECT_EQ(json_of(*plan.threads[0][0].event), R"({"t":"set","k":"theme","v":"dark"})");
  EXPECT_EQ(plan.threads[0][1].delay_ms, 800);

  for (const char* bad : {"{}", "[1,", "nope", "\"[]\""}) {
    EXPECT_TRUE(parse_scripted_plan(env_of({{"TOVRA_TEST_MSGS", bad}}), keys).threads.empty())
        << bad;
  }
}

TEST(ScriptedPlan, TestHooksOnlyWhenAskedForByName) {
  const std::map<std::string, std::string> all{
      {"TOVRA_START", "https://a.test/"},      {"TOVRA_DATA", "/tmp/d"},
      {"TOVRA_TEST_JS", R"(["page:1"])"},      {"TOVRA_TEST_MSGS", R"([{"t":"install"}])"},
      {"TOVRA_TEST_KEYS", "t"},                {"TOVRA_TEST_OPEN", "menu"},
      {"TOVRA_TEST_TYPE", "x"},                {"TOVRA_TEST_FIND", "x"},
      {"TOVRA_TEST_LOAD", "93"},               {"TOVRA_TEST_GAME", ""}};
  for (const char* off : {"<unset>", "", "0", "yes", "1 "}) {
    auto vars = all;
    if (std::string(off) != "<unset>") vars["TOVRA_TEST_HOOKS"] = off;
    auto plan = parse_scripted_plan(env_of(vars, /*hooks=*/false), keys);
    EXPECT_TRUE(plan.threads.empty()) << off;
    EXPECT_FALSE(plan.test_js_allowed) << off;
    EXPECT_FALSE(plan.test_load) << off;
    EXPECT_FALSE(plan.test_game) << off;
    EXPECT_TRUE(plan.start_urls) << "the start list is not a test hook";
  }
  auto plan = parse_scripted_plan(env_of({{"TOVRA_TEST_JS", R"(["page:document.title", "1"])"}}), keys);
  EXPECT_TRUE(plan.test_js_allowed);
  ASSERT_EQ(plan.threads.size(), 1u);
  EXPECT_EQ(plan.threads[0][0].delay_ms, 8000);
  EXPECT_EQ(json_of(*plan.threads[0][0].event), R"({"t":"testjs","v":"page:document.title"})");
  EXPECT_EQ(plan.threads[0][1].delay_ms, 900);
}

TEST(ScriptedPlan, StartListAndMonitorOverrides) {
  auto plan = parse_scripted_plan(env_of({{"TOVRA_START", "https://a.test/,https://b.test/"},
                                          {"TOVRA_TEST_LOAD", "93"},
                                          {"TOVRA_TEST_GAME", ""}}),
                                  keys);
  ASSERT_TRUE(plan.start_urls);
  EXPECT_EQ(*plan.start_urls, (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
  EXPECT_EQ(plan.test_load, 93u);
  EXPECT_TRUE(plan.test_game);
}

TEST(ScriptedPlan, NonUnicodeValueCountsAsUnset) {
  auto plan = parse_scripted_plan(env_of({{"TOVRA_TEST_TYPE", "bad\xff"}}), keys);
  EXPECT_TRUE(plan.threads.empty());
}

}  // namespace
}  // namespace tovra
