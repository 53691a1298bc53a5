#pragma once
// The resource governor as the handler calls it: tab sleeping, and the
// monitor's memory pressure and game mode. Both read the handler's state and
// return what should change; the handler applies it, so the tabs keep one
// owner. Declared here because the plans speak of the handler's own state;
// the implementations live above this layer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/shared_state.h"
#include "app/app_state.h"

namespace tovra {

enum class TabChange : std::uint8_t {
  // Suspend the page; its time asleep counts from the plan's instant.
  kSleep,
  // Suspend the open tab's page (a minimized window). Its time asleep is left
  // unset, so it is never unloaded by time while it stays the open tab.
  kSleepOpen,
  // Resume the page and mark it awake (the window came back).
  kWake,
  // Close the page; selecting the tab loads its address again.
  kUnload,
  // A tab that fell asleep as the open tab and has since gone to the back:
  // its time asleep counts from the plan's instant.
  kStartAsleepTime,
};

struct TabStep {
  std::uint64_t tab_id = 0;
  TabChange change = TabChange::kSleep;
  std::string trace;  // written when the step is applied; empty: none
  bool operator==(const TabStep&) const = default;
};

// Steps for the tabs, in the order they are to be applied. A step for a tab
// that is gone by then is dropped.
struct TabPlan {
  std::int64_t at = 0;  // when it was decided (Clock::now_ms scale)
  std::vector<TabStep> steps;
};

struct GovernorPlan {
  TabPlan tabs;
  // When the pass wants to run again (Clock::now_ms scale), or nothing.
  std::optional<std::int64_t> next_at;
};

struct MonitorPlan {
  TabPlan tabs;
  // What the pass keeps for the next tick; nothing: unchanged.
  std::optional<TickState> tick;
  // Something the toolbar shows changed (the handler compares the snapshot
  // anyway; this says why a push follows).
  bool toolbar_changed = false;
};

// Thread: the loop only.
class TabGovernor {
 public:
  virtual ~TabGovernor() = default;
  virtual bool available() const = 0;
  // Which due tabs sleep or unload, and the next deadline.
  virtual GovernorPlan governor_pass(const AppState& state) = 0;
  // A tab just went to the background; it may be put to sleep at once.
  virtual TabPlan on_tab_hidden(const AppState& state, std::size_t tab_index) = 0;
};

// Thread: the loop only for monitor_tick_pass; the figures are published by
// the monitor's own thread.
class ResourceMonitor {
 public:
  virtual ~ResourceMonitor() = default;
  virtual bool available() const = 0;
  // Memory pressure, game mode and the minimized window after a MonitorTick.
  // Game mode's job limits are the monitor's own and applied by it.
  virtual MonitorPlan monitor_tick_pass(const AppState& state, std::uint32_t memory_mb) = 0;
  virtual const ResourceFigures& figures() const = 0;
};

}  // namespace tovra
