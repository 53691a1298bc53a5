#include "app/toolbar_sync.h"

#include "app/frame.h"
#include "app/saving.h"
#include "app/snapshot.h"
#include "core/url.h"
#include "data/data_store.h"
#include "settings/settings.h"
#include "ui/page_server.h"

namespace tovra {

void ToolbarSync::push_if_changed() {
  const Settings st = d_.settings.get();
  SnapshotInputs in;
  in.lang = st.lang;
  in.bookmarks_bar = st.bookmarks_bar;
  in.vertical_tabs = st.vertical_tabs;
  in.home_button = st.home_button;
  if (auto v = d_.services.updater.ready_version(); v && *v != s_.dismissed_update) in.update = *v;
  in.save_error = saver_.save_error();
  if (const Tab* t = s_.active_tab()) {
    if (!t->is_private) in.active_bookmarked = d_.data.is_bookmarked(t->url);
    in.active_shields_off = d_.settings.published().in_site_list(SiteList::kShieldsOff, host_of(t->url));
  }
  if (st.bookmarks_bar) in.bar = d_.data.first_bookmarks(kBarBookmarks);
  in.icons = &d_.counters.icons;
  TabCount count;
  std::string snapshot = build_snapshot(s_, in, &count);
  d_.counters.awake.store(count.awake, std::memory_order_relaxed);
  d_.counters.asleep.store(count.asleep, std::memory_order_relaxed);
  d_.counters.off.store(count.off, std::memory_order_relaxed);
  if (snapshot == last_sent_ && views_seen_ == frame_.views_made()) return;
  frame_.run_in_toolbars(snapshot_script(snapshot));
  last_sent_ = std::move(snapshot);
  views_seen_ = frame_.views_made();
}

void ToolbarSync::push_within(std::int64_t delay_ms) {
  if (!s_.ui_push_at) s_.ui_push_at = d_.clock.now_ms() + delay_ms;
}

bool ToolbarSync::take_due(std::int64_t now) {
  if (!s_.ui_push_at || *s_.ui_push_at > now) return false;
  s_.ui_push_at.reset();
  return true;
}

}  // namespace tovra
