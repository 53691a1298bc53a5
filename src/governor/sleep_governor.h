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
// without a lock (published by their owners' threads).
class SleepGovernor final : public TabGovernor {
 public:
  // REQUIRES: every argument outlives the governor.
  SleepGovernor(const PublishedSettings& settings, const Clock& clock, const Window& window,
                const std::atomic<bool>& fullscreen);

  bool available() const override { return true; }
  std::optional<std::int64_t> governor_pass(AppState& state) override;
  void on_tab_hidden(AppState& state, std::size_t tab_index) override;

  // Unloads the background tab used longest ago (ties: the first in the
  // list) that has a page and plays no sound; false when there is none.
  // Acts whatever suspend_tabs says.
  bool unload_one_tab(AppState& state, std::string_view reason);
  // The open tab sleeps after the window has been minimized for 30 s and
  // wakes when it is restored. True when a tab changed.
  bool minimized_check(AppState& state);

 private:
  bool game_engaged() const;
  std::int64_t effective_delay_ms() const;
  void sleep(Tab& tab, std::int64_t now);

  const PublishedSettings& settings_;
  const Clock& clock_;
  const Window& window_;
  const std::atomic<bool>& fullscreen_;
};

// Closes the tab's page and marks it unloaded (selecting it loads it again).
void unload_tab(Tab& tab);

}  // namespace tovra
