// The AppEvent kinds that are neither messages nor key commands.
#include "app/app_impl.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "launch/launch.h"
#include "core/internal_urls.h"

namespace tovra {

namespace {
std::string_view before_hash(std::string_view url) { return url.substr(0, url.find('#')); }
}  // namespace

void App::Impl::on_title(std::uint64_t id, const std::string& title) {
  Tab* t = s.find_tab(id);
  if (!t) return;
  if (!t->is_private) d.data.set_title(t->url, title);
  t->title = title;
  s.dirty = true;
  push_requested = true;
}

void App::Impl::on_navigation(std::uint64_t id, const std::string& url, bool starting, bool error_page) {
  Tab* t = s.find_tab(id);
  // The trace is a file anyone debugging may read later: a private tab's
  // addresses never reach it.
  trace("tab " + std::to_string(id) + " " + (starting ? "start" : "done") + " " +
        (t && t->is_private ? std::string("(private)") : url));
  if (!t) return;
  if (!starting && t->before_nav && url != t->url && url == t->before_nav->url) {
    // Nothing was shown from the new address (it became a download, or was
    // stopped): the tab still shows its old page, which is no new visit.
    t->url = url;
    t->title = std::move(t->before_nav->title);
    t->icon = std::move(t->before_nav->icon);
    t->before_nav.reset();
    t->loading = false;
    s.dirty = true;
    push_requested = true;
    return;
  }
  // A fragment-only move keeps the page, and with it its title and icon.
  if (before_hash(url) != before_hash(t->url)) {
    if (starting && !t->before_nav && !t->url.empty()) t->before_nav = ShownPage{t->url, t->title, t->icon};
    t->title.clear();
    t->icon.clear();
  }
  if (!starting) t->before_nav.reset();
  t->url = url;
  t->loading = starting;
  t->error_page = !starting && error_page;
  s.dirty = true;
  if (starting) {
    t->loaded_at.reset();
    s.blocked_counts.erase(id);
    if (t->webview)
      t->webview->set_background(is_internal(url) ? content_background() : 0xFFFFFF);
  } else {
    t->loaded_at = now();
    if (!t->is_private && url.rfind("view-source:", 0) != 0) d.data.add_visit(url, t->title);
    if (t->webview) d.services.content.on_load_finished(*t->webview, url);
  }
  push_requested = true;
}

void App::Impl::on_icon(std::uint64_t id, const std::string& url) {
  Tab* t = s.find_tab(id);
  if (!t) return;
  t->icon = url;
  if (!t->is_private) d.counters.icons.set(host_of(t->url), url);
  push_requested = true;
}

void App::Impl::on_blocked(std::uint64_t id) {
  if (s.find_tab(id)) ++s.blocked_counts[id];
  d.data.count_blocked();
  if (!s.ui_push_at) s.ui_push_at = now() + kBlockedPushDelayMs;
}

void App::Impl::on_monitor_tick(std::uint32_t mb) {
  for (auto& url : launch::read_open_queue(d.data_dir)) d.proxy.post(AppEvent::open_url(std::move(url)));
  if (d.services.monitor.monitor_tick_pass(s, mb)) push_requested = true;
}

void App::Impl::on_download_changed(bool started) {
  if (!started) return;
  s.downloaded = true;
  push_requested = true;
  if (Tab* t = s.active_tab(); t && (t->url.empty() || t->url == "about:blank")) {
    // The tab existed only to start the download.
    if (s.tabs.size() >= 2)
      close_tab(t->id);
    else
      navigate_active(new_tab_address());
  }
  d.proxy.post(AppEvent::key("dlp"));
}

}  // namespace tovra
