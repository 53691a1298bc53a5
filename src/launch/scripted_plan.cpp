/*
 * Turns environment variables into a plan of timed events for a scripted run. Every lookup in the
 * parser goes through one wrapper that hides ill-formed UTF-8, and each variable that yields steps
 * adds its own thread to the plan. The start addresses and the private start are read first;
 * everything after them is reached only when TOVRA_TEST_HOOKS is exactly "1". Nothing is sent
 * here: the steps only carry delays and ready-made events.
 */
#include "launch/scripted_plan.h"

#include <cstdlib>

#include "launch/launch.h"
#include "core/json.h"

namespace tovra {
namespace {

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty piece.
// Callers must decide what an empty piece means.
std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t c = s.find(',', start);
    out.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return out;
}

// Text that is not a plain unsigned 32-bit number, "+5" included, gives the fallback. Callers
// multiply the result by 1000, which 64 bits hold even for 4294967295.
std::int64_t delay_seconds(const EnvLookup& env, const char* name, std::int64_t fallback) {
  auto v = env(name);
  if (!v) return fallback;
  auto n = launch::parse_u32(*v, /*allow_plus=*/false);
  return n ? static_cast<std::int64_t>(*n) : fallback;
}

// Going through the JSON library escapes quotes and backslashes, so `value` cannot end its string
// early and change the message.
std::string message(const char* t, const char* member, const std::string& value) {
  json::Json m = json::Json::object();
  m["t"] = t;
  m[member] = value;
  return json::dump(m);
}

// One thread that sends each element of a JSON array, `gap_ms` apart.
std::optional<std::vector<ScriptedStep>> array_thread(
    const std::string& text, std::int64_t first_ms, std::int64_t gap_ms,
    const std::function<AppEvent(const json::Json&)>& make) {
  // Bad JSON or a value that is not an array gives nothing, and the caller adds no thread; "[]"
  // gives an empty list, which is still added.
  auto arr = json::parse_strict(text, /*reject_duplicates=*/false);
  if (!arr || !arr->is_array()) return std::nullopt;
  std::vector<ScriptedStep> steps;
  for (const auto& el : *arr) {
    steps.push_back({steps.empty() ? first_ms : gap_ms, make(el)});
  }
  return steps;
}

}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

ScriptedPlan parse_scripted_plan(const EnvLookup& raw_env, const KeyNameLookup& key_for_name) {
  // A value that is not valid UTF-8 counts as unset.
  EnvLookup env = [&raw_env](const char* name) -> std::optional<std::string> {
    auto v = raw_env(name);
    if (v && launch::sanitize_utf8(*v) != *v) return std::nullopt;
    return v;
  };
  ScriptedPlan plan;
  if (auto s = env("TOVRA_START")) {
    std::vector<std::string> urls;
    // Empty pieces are dropped here, so "a,,b" opens two addresses, while a value of only commas
    // still assigns an empty list.
    for (auto& u : split_commas(*s))
      if (!u.empty()) urls.push_back(u);
    plan.start_urls = std::move(urls);
  }
  if (auto v = env("TOVRA_START_PRIVATE")) {
    plan.threads.push_back({{3000, AppEvent::program_message(message("private", "v", *v))}});
  }
  // The hooks below speak for our own pages (settings, install, script in
  // any page), so a test asks for them by name; a data folder of one's own
  // (TOVRA_DATA) is a user's choice and opens none of them.
  if (env("TOVRA_TEST_HOOKS") != std::optional<std::string>("1")) return plan;
  if (auto v = env("TOVRA_TEST_OPEN")) {
    plan.threads.push_back({{5000, AppEvent::toolbar_message(message("panel", "k", *v))}});
  }
  if (auto v = env("TOVRA_TEST_TYPE")) {
    plan.threads.push_back({{7000, AppEvent::toolbar_message(message("suggest", "v", *v))}});
  }
  if (auto v = env("TOVRA_TEST_FIND")) {
    plan.threads.push_back({{9000, AppEvent::program_message(message("find", "v", *v))}});
  }
  if (auto v = env("TOVRA_TEST_KEYS")) {
    std::int64_t first = delay_seconds(env, "TOVRA_TEST_KEYS_DELAY", 8) * 1000;
    std::vector<ScriptedStep> steps;
    for (const auto& name : split_commas(*v)) {
      // With the default delay, three names get 8000, 700 and 700 ms. A name that is neither
      // "update" nor known to the lookup keeps its step without an event, so it still takes up its
      // place in the timing.
      ScriptedStep step{steps.empty() ? first : 700, std::nullopt};
      if (name == "update") {
        step.event = AppEvent::program_message(R"({"t":"update_install"})");
      } else if (auto code = key_for_name(name)) {
        step.event = AppEvent::key(*code);
      }
      steps.push_back(std::move(step));
    }
    plan.threads.push_back(std::move(steps));
  }
  if (auto v = env("TOVRA_TEST_MSGS")) {
    std::int64_t first = delay_seconds(env, "TOVRA_TEST_MSGS_DELAY", 10) * 1000;
    if (auto steps = array_thread(*v, first, 800, [](const json::Json& el) {
          return AppEvent::program_message(json::dump(el));
        }))
      plan.threads.push_back(std::move(*steps));
  }
  // Depends on the hooks switch alone, so it holds even when TOVRA_TEST_JS is unset or does not
  // parse.
  plan.test_js_allowed = true;
  if (auto v = env("TOVRA_TEST_JS")) {
    std::int64_t first = delay_seconds(env, "TOVRA_TEST_JS_DELAY", 8) * 1000;
    if (auto steps = array_thread(*v, first, 900, [](const json::Json& el) {
          json::Json m = json::Json::object();
          m["t"] = "testjs";
          m["v"] = el;
          return AppEvent::program_message(json::dump(m));
        }))
      plan.threads.push_back(std::move(*steps));
  }
  if (auto v = env("TOVRA_TEST_LOAD")) plan.test_load = launch::parse_u32(*v, /*allow_plus=*/true);
  plan.test_game = env("TOVRA_TEST_GAME").has_value();
  plan.list_base = env("TOVRA_LIST_BASE");
  return plan;
}

}  // namespace tovra
