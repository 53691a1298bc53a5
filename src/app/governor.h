#pragma once
// The resource governor as the handler calls it: tab sleeping, and the
// monitor's memory pressure and game mode. Declared here because both work on
// the handler's own state; the implementations live above this layer.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "api/shared_state.h"
#include "app/app_state.h"

namespace tovra {

// Thread: the loop only; AppState is the handler's and is changed in place.
class TabGovernor {
 public:
  virtual ~TabGovernor() = default;
  virtual bool available() const = 0;
  // Puts due tabs to sleep or unloads them; the next deadline
  // (Clock::now_ms scale), or nothing.
  virtual std::optional<std::int64_t> governor_pass(AppState& state) = 0;
  // A tab just went to the background; it may be put to sleep at once.
  virtual void on_tab_hidden(AppState& state, std::size_t tab_index) = 0;
};

// Thread: the loop only for monitor_tick_pass; the figures are published by
// the monitor's own thread.
class ResourceMonitor {
 public:
  virtual ~ResourceMonitor() = default;
  virtual bool available() const = 0;
  // Memory pressure and game mode after a MonitorTick; true when it changed
  // something the toolbar shows.
  virtual bool monitor_tick_pass(AppState& state, std::uint32_t memory_mb) = 0;
  virtual const ResourceFigures& figures() const = 0;
};

}  // namespace tovra
