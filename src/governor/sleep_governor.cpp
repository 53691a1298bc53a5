#include "governor/sleep_governor.h"

#include <algorithm>
#include <string>

#include "core/trace.h"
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

void unload_tab(Tab& tab) {
  if (tab.webview) tab.webview->close();
  tab.webview.reset();
  tab.state = TabState::kOff;
  tab.loading = false;
}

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

void SleepGovernor::sleep(Tab& tab, std::int64_t now) {
  // Fire and forget: a declined suspend still counts as asleep, and the
  // selection's resume undoes either outcome.
  tab.webview->suspend();
  tab.state = TabState::kAsleep;
  tab.asleep_at = now;
}

void SleepGovernor::on_tab_hidden(AppState& state, std::size_t i) {
  if (i >= state.tabs.size()) return;
  Tab& t = state.tabs[i];
  const std::int64_t now = clock_.now_ms();
  if (!t.webview || t.state != TabState::kAwake || t.loading) return;
  if (!t.loaded_at || now - *t.loaded_at < kAfterLoad) return;
  if (!settings_.suspend_tabs.load(std::memory_order_relaxed) || effective_delay_ms() != 0) return;
  if (plays_audio(t)) return;
  sleep(t, now);
}

std::optional<std::int64_t> SleepGovernor::governor_pass(AppState& state) {
  if (!settings_.suspend_tabs.load(std::memory_order_relaxed)) return std::nullopt;
  const std::int64_t now = clock_.now_ms();
  const std::int64_t delay = effective_delay_ms();
  const std::int64_t grace = std::max(delay, kAfterLoad);
  const std::uint32_t unload_min = settings_.unload_after_min.load(std::memory_order_relaxed);
  const std::int64_t unload_delay = static_cast<std::int64_t>(unload_min) * 60 * kSecond;

  std::optional<std::int64_t> next;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    if (state.active == i) continue;
    Tab& t = state.tabs[i];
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
      sleep(t, now);
      if (unload_delay != 0) keep_earliest(next, now + unload_delay);
    } else if (t.state == TabState::kAsleep && unload_delay != 0) {
      if (!t.asleep_at) t.asleep_at = now;
      if (now < *t.asleep_at + unload_delay) {
        keep_earliest(next, *t.asleep_at + unload_delay);
        continue;
      }
      trace("tab " + std::to_string(t.id) + " asleep " + std::to_string(unload_min) + " min: unloading");
      unload_tab(t);
    }
  }
  return next;
}

bool SleepGovernor::unload_one_tab(AppState& state, std::string_view reason) {
  Tab* pick = nullptr;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    Tab& t = state.tabs[i];
    if (state.active == i || !t.webview) continue;
    // Strictly older only, so the first of equal tabs in list order stays chosen.
    if (pick && t.last_active >= pick->last_active) continue;
    if (plays_audio(t)) continue;
    pick = &t;
  }
  if (!pick) return false;
  trace(std::string(reason) + ": unloading tab " + std::to_string(pick->id));
  unload_tab(*pick);
  return true;
}

bool SleepGovernor::minimized_check(AppState& state) {
  Tab* active = state.active_tab();
  if (window_.minimized()) {
    if (!settings_.sleep_minimized.load(std::memory_order_relaxed)) return false;
    const std::int64_t now = clock_.now_ms();
    if (!state.minimized_since) state.minimized_since = now;
    if (now - *state.minimized_since < kMinimizedDelay) return false;
    if (!active || active->state != TabState::kAwake || active->loading || !active->webview) return false;
    if (plays_audio(*active)) return false;
    trace("minimized: open tab sleeps");
    active->webview->suspend();
    // asleep_at stays empty: the open tab is never unloaded by time.
    active->state = TabState::kAsleep;
    return true;
  }
  state.minimized_since.reset();
  if (!active || active->state != TabState::kAsleep) return false;
  if (active->webview) active->webview->resume();
  active->state = TabState::kAwake;
  active->asleep_at.reset();
  return true;
}

}  // namespace tovra
