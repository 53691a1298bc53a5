#pragma once
// Tab sleeping and unloading: background tabs are suspended after a delay,
// unloaded after a while asleep, and unloaded one at a time when memory must
// be freed; the open tab sleeps while the window stays minimized.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "api/webview.h"
#include "app/governor.h"
#include "core/clock.h"

namespace tovra {

class PublishedSettings;

// Thread: the loop only. The settings and the full-screen flag are read
// without a lock (published by their owners' threads). It only reads the
// tabs and returns its decisions; the handler carries them out.
class SleepGovernor final : public TabGovernor {
 public:
  // REQUIRES: every argument outlives the governor.
  SleepGovernor(const PublishedSettings& settings, const Clock& clock, const Window& window,
                const std::atomic<bool>& fullscreen);

  bool available() const override { return true; }
  GovernorPlan governor_pass(const AppState& state) override;
  TabPlan on_tab_hidden(const AppState& state, std::size_t tab_index) override;

  // The background tab used longest ago (ties: the first in the list) that
  // has a page and plays no sound, to unload with the trace line
  // "<reason>: unloading tab <id>"; nothing when there is none. Acts
  // whatever suspend_tabs says.
  std::optional<TabStep> unload_one_tab(const AppState& state, std::string_view reason) const;
  // The open tab sleeps after the window has been minimized for 30 s and
  // wakes when it is restored: the step, if any, and the new start of the
  // minimized time.
  struct MinimizedCheck {
    std::optional<TabStep> step;
    std::optional<std::int64_t> minimized_since;
  };
  MinimizedCheck minimized_check(const AppState& state, std::int64_t now) const;

 private:
  bool game_engaged() const;
  std::int64_t effective_delay_ms() const;

  const PublishedSettings& settings_;
  const Clock& clock_;
  const Window& window_;
  const std::atomic<bool>& fullscreen_;
};

}  // namespace tovra
