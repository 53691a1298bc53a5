#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/events.h"

namespace tovra {

// One scripted event: sent `delay_ms` after the previous step of the same
// thread (the first step's delay counts from start-up).
struct ScriptedStep {
  std::int64_t delay_ms = 0;
  std::optional<AppEvent> event;  // nothing: an unknown key name, only the pause happens
};

// The scripted-run variables read once at start-up.
struct ScriptedPlan {
  std::optional<std::vector<std::string>> start_urls;  // TOVRA_START, replaces the restore
  std::vector<std::vector<ScriptedStep>> threads;      // one per set hook variable
  bool test_js_allowed = false;                        // only with TOVRA_TEST_HOOKS=1
  std::optional<std::uint32_t> test_load;              // TOVRA_TEST_LOAD
  bool test_game = false;                              // TOVRA_TEST_GAME
  // TOVRA_LIST_BASE: one base address for every filter list and resource
  // download, so a test's browser fetches from loopback (or nowhere).
  std::optional<std::string> list_base;
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// Maps a key name of the shortcut name table to its command code.
using KeyNameLookup = std::function<std::optional<std::string>(std::string_view name)>;

}  // namespace tovra
