#include "governor/sleep_governor.h"

#include <algorithm>
#include <string>

#include "settings/settings.h"

namespace tovra {
namespace {

constexpr std::int64_t kSecond = 1000;
// A page gets this long after its load before it may sleep, so a tab the user
// just opened in the background can finish its first scripts.
constexpr std::int64_t kAfterLoad = 10 * kSecond;
// A tab still loading is looked at every second for this long, then judged
// as if it had never finished.
constexpr std::int64_t kLoadingWindow = 20 * kSecond;
constexpr std::int64_t kAudioRecheck = 30 * kSecond;
constexpr std::int64_t kMinimizedDelay = 30 * kSecond;

bool plays_audio(const Tab& t) { return t.webview && t.webview->playing_audio(); }

void keep_earliest(std::optional<std::int64_t>& next, std::int64_t at) {
  if (!next || at < *next) next = at;
}

}  // namespace

SleepGovernor::SleepGovernor(const PublishedSettings& settings, const Clock& clock, const Window& window,
                             const std::atomic<bool>& fullscreen)
    : settings_(settings), clock_(clock), window_(window), fullscreen_(fullscreen) {}

bool SleepGovernor::game_engaged() const {
  return settings_.game_mode.load(std::memory_order_relaxed) && fullscreen_.load(std::memory_order_relaxed);
}

std::int64_t SleepGovernor::effective_delay_ms() const {
  if (game_engaged()) return 0;
  return static_cast<std::int64_t>(settings_.sleep_after_s.load(std::memory_order_relaxed)) * kSecond;
}

TabPlan SleepGovernor::on_tab_hidden(const AppState& state, std::size_t i) {
  TabPlan plan{clock_.now_ms(), {}};
  if (i >= state.tabs.size()) return plan;
  const Tab& t = state.tabs[i];
  if (!t.webview || t.state != TabState::kAwake || t.loading) return plan;
  if (!t.loaded_at || plan.at - *t.loaded_at < kAfterLoad) return plan;
  if (!settings_.suspend_tabs.load(std::memory_order_relaxed) || effective_delay_ms() != 0) return plan;
  if (plays_audio(t)) return plan;
  plan.steps.push_back({t.id, TabChange::kSleep, {}});
  return plan;
}

GovernorPlan SleepGovernor::governor_pass(const AppState& state) {
  GovernorPlan plan;
  if (!settings_.suspend_tabs.load(std::memory_order_relaxed)) return plan;
  const std::int64_t now = clock_.now_ms();
  plan.tabs.at = now;
  const std::int64_t delay = effective_delay_ms();
  const std::int64_t grace = std::max(delay, kAfterLoad);
  const std::uint32_t unload_min = settings_.unload_after_min.load(std::memory_order_relaxed);
  const std::int64_t unload_delay = static_cast<std::int64_t>(unload_min) * 60 * kSecond;

  std::optional<std::int64_t>& next = plan.next_at;
  auto step = [&](const Tab& t, TabChange c, std::string trace = {}) {
    plan.tabs.steps.push_back({t.id, c, std::move(trace)});
  };
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    if (state.active == i) continue;
    const Tab& t = state.tabs[i];
    if (t.state == TabState::kAwake) {
      if (!t.hidden_at) continue;
      if (t.loading && now - *t.hidden_at < kLoadingWindow) {
        keep_earliest(next, now + kSecond);
        continue;
      }
      const std::int64_t due =
          t.loaded_at ? std::max(*t.hidden_at + delay, *t.loaded_at + kAfterLoad) : *t.hidden_at + grace;
      if (now < due) {
        keep_earliest(next, due);
        continue;
      }
      if (!t.webview) continue;
      if (plays_audio(t)) {
        keep_earliest(next, now + kAudioRecheck);
        continue;
      }
      step(t, TabChange::kSleep);
      if (unload_delay != 0) keep_earliest(next, now + unload_delay);
    } else if (t.state == TabState::kAsleep && unload_delay != 0) {
      std::int64_t asleep_at = now;
      if (t.asleep_at)
        asleep_at = *t.asleep_at;
      else
        step(t, TabChange::kStartAsleepTime);
      if (now < asleep_at + unload_delay) {
        keep_earliest(next, asleep_at + unload_delay);
        continue;
      }
      step(t, TabChange::kUnload,
           "tab " + std::to_string(t.id) + " asleep " + std::to_string(unload_min) + " min: unloading");
    }
  }
  return plan;
}

std::optional<TabStep> SleepGovernor::unload_one_tab(const AppState& state, std::string_view reason) const {
  const Tab* pick = nullptr;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const Tab& t = state.tabs[i];
    if (state.active == i || !t.webview) continue;
    // Strictly older only, so the first of equal tabs in list order stays chosen.
    if (pick && t.last_active >= pick->last_active) continue;
    if (plays_audio(t)) continue;
    pick = &t;
  }
  if (!pick) return std::nullopt;
  return TabStep{pick->id, TabChange::kUnload, std::string(reason) + ": unloading tab " + std::to_string(pick->id)};
}

SleepGovernor::MinimizedCheck SleepGovernor::minimized_check(const AppState& state, std::int64_t now) const {
  const Tab* active = state.active_tab();
  if (!window_.minimized()) {
    if (!active || active->state != TabState::kAsleep) return {};
    return {TabStep{active->id, TabChange::kWake, {}}, std::nullopt};
  }
  MinimizedCheck out{std::nullopt, state.tick.minimized_since};
  if (!settings_.sleep_minimized.load(std::memory_order_relaxed)) return out;
  if (!out.minimized_since) out.minimized_since = now;
  if (now - *out.minimized_since < kMinimizedDelay) return out;
  if (!active || active->state != TabState::kAwake || active->loading || !active->webview) return out;
  if (plays_audio(*active)) return out;
  out.step = TabStep{active->id, TabChange::kSleepOpen, "minimized: open tab sleeps"};
  return out;
}

}  // namespace tovra
