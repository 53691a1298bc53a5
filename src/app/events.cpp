// The AppEvent kinds that are neither messages nor key commands.
#include <variant>

#include "app/app_impl.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "launch/launch.h"

namespace tovra {

namespace {
std::string_view before_hash(std::string_view url) { return url.substr(0, url.find('#')); }
}  // namespace

namespace {
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

void App::Impl::dispatch(const AppEvent& e) {
  namespace ev = event;
  std::visit(
      Overloaded{
          [&](const ev::TitleChanged& x) { on_title(x.tab_id, x.title); },
          [&](const ev::Navigation& x) { on_navigation(x.tab_id, x.url, x.starting, x.error_page); },
          [&](const ev::IconChanged& x) { on_icon(x.tab_id, x.url); },
          [&](const ev::OpenUrl& x) { tabs.open_request(x); },
          [&](const ev::NavigateTab& x) {
            if (Tab* t = s.find_tab(x.tab_id); t && t->webview) t->webview->navigate(x.url);
          },
          [&](const ev::Key& x) { on_key(x.code); },
          [&](const ev::ToolbarMessage& x) { on_message(Sender::kToolbar, x.json); },
          [&](const ev::PageMessage& x) { on_page_message(x.tab_id, x.json, x.sender_url); },
          [&](const ev::ProgramMessage& x) { on_message(Sender::kProgram, x.json); },
          [&](const ev::BlockedRequest& x) { on_blocked(x.tab_id); },
          [&](const ev::EngineReload&) { d.services.content.reload_engine(); },
          [&](const ev::MonitorTick& x) { on_monitor_tick(x.memory_mb); },
          [&](const ev::DownloadChanged& x) { on_download_changed(x.started); },
          [&](const ev::TabOnlyDownloaded& x) { tabs.close_download_tab(x.tab_id); },
          [&](const ev::ImportDone&) {},  // the tail shows the new bookmarks
          [&](const ev::PermissionRequest& x) { permissions.request(x); },
          [&](const ev::PermissionCancelled& x) { permissions.cancelled(x.tab_id, x.request_id); },
          [&](const ev::PageFocused& x) { on_page_focused(x.tab_id); },
          [&](const ev::PageFullScreen& x) { frame.on_page_fullscreen(x.tab_id, x.on); },
          [&](const ev::ContextMenu& x) { on_context_menu(x); },
          [&](const ev::PasswordSent& x) { logins.sent(x); },
      },
      e.payload);
}

void App::Impl::on_title(std::uint64_t id, const std::string& title) {
  Tab* t = s.find_tab(id);
  if (!t) return;
  if (!t->is_private) d.data.set_title(t->url, title);
  t->title = title;
  s.dirty = true;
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
  pages.apply_site_zoom(*t);
  if (starting) {
    // What the old page asked for goes unanswered by the user.
    permissions.page_left(id);
    logins.page_moved(id, url);
    t->loaded_at.reset();
    s.blocked_counts.erase(id);
    s.blocked_popups.erase(id);
    if (t->webview)
      t->webview->set_background(is_internal(url) ? frame.content_background() : 0xFFFFFF);
  } else {
    t->loaded_at = d.clock.now_ms();
    if (!t->is_private && url.rfind("view-source:", 0) != 0) d.data.add_visit(url, t->title);
    if (t->webview) d.services.content.on_load_finished(*t->webview, url);
  }
}

void App::Impl::on_icon(std::uint64_t id, const std::string& url) {
  Tab* t = s.find_tab(id);
  if (!t) return;
  t->icon = url;
  if (!t->is_private) d.counters.icons.set(host_of(t->url), url);
}

void App::Impl::on_page_focused(std::uint64_t id) {
  // Only the page in front can be pressed; a late report of another is moot.
  if (tabs.active_id() != id) return;
  scope.close_popup = true;
  // The keyboard left the address field: what was typed there is dropped.
  frame.leave_address();
}

void App::Impl::on_blocked(std::uint64_t id) {
  tabs.count_blocked(id);
  d.data.count_blocked();
  // A page may be refused hundreds of requests while it loads: one push for a burst.
  scope.push_later = true;
  sync.push_within(kBlockedPushDelayMs);
}

void App::Impl::on_monitor_tick(std::uint32_t mb) {
  for (auto& q : launch::take_open_queue(d.data_dir))
    d.proxy.post(AppEvent::open_url(std::move(q.url), q.private_tab));
  governor.monitor_tick(mb);
}

void App::Impl::on_download_changed(bool started) {
  if (!started) return;
  s.downloaded = true;
  d.proxy.post(AppEvent::key("dlp"));
}

}  // namespace tovra
