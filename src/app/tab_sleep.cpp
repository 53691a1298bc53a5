// The governor's decisions carried out on the tabs: it only reads them, so
// every change of a tab's state happens here, in the strip that owns them.
#include <utility>

#include "app/tab_strip.h"
#include "core/trace.h"

namespace tovra {

void TabStrip::went_to_back(std::size_t i) { apply(d_.services.governor.on_tab_hidden(std::as_const(s_), i)); }

void TabStrip::apply(const TabPlan& plan) {
  for (const TabStep& step : plan.steps) {
    Tab* t = s_.find_tab(step.tab_id);
    if (!t) continue;  // closed since the plan was made
    if (!step.trace.empty()) trace(step.trace);
    switch (step.change) {
      case TabChange::kSleep:
      case TabChange::kSleepOpen:
        if (!t->webview) break;
        // Fire and forget: a declined suspend still counts as asleep, and the
        // selection's resume undoes either outcome.
        t->webview->suspend();
        t->state = TabState::kAsleep;
        if (step.change == TabChange::kSleep) t->asleep_at = plan.at;
        break;
      case TabChange::kWake:
        if (t->webview) t->webview->resume();
        t->state = TabState::kAwake;
        t->asleep_at.reset();
        break;
      case TabChange::kUnload:
        destroy_webview(*t);
        t->state = TabState::kOff;
        t->loading = false;
        break;
      case TabChange::kStartAsleepTime:
        t->asleep_at = plan.at;
        break;
    }
  }
}

}  // namespace tovra
