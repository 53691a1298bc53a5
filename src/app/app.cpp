#include "app/app.h"

#include <algorithm>

#include "app/app_impl.h"
#include "app/session.h"
#include "core/files.h"
#include "core/trace.h"
#include "core/vault.h"
#include "settings/settings.h"

namespace tovra {

App::App(AppDeps deps) : impl_(std::make_unique<Impl>(std::move(deps))) {}
App::~App() = default;

void App::start() { impl_->start(); }
void App::handle(const AppEvent& e) { impl_->handle(e); }
void App::on_deadline() { impl_->on_deadline(); }
void App::on_resized() { impl_->on_resized(); }
void App::on_close_requested() { impl_->on_close_requested(); }
void App::on_loop_destroyed() { impl_->on_loop_destroyed(); }
std::optional<std::int64_t> App::next_deadline_ms() const { return impl_->next_deadline(); }
bool App::exit_requested() const { return impl_->s.exit_requested; }
const AppState& App::state() const { return impl_->s; }

App::Impl::Impl(AppDeps deps) : d(std::move(deps)) { s.start_url = d.start_url; }

// ---------------------------------------------------------------- start, events

void App::Impl::start() {
  frame.start();
  pages.load_extensions();
  handle(AppEvent::program_message(R"({"t":"ready"})"));
}

void App::Impl::handle(const AppEvent& e) {
  if (s.exit_requested) return;
  begin_event();
  dispatch(e);
  finish_event();
}

void App::Impl::begin_event() {
  scope = EventScope{};
  scope.tab_ids.reserve(s.tabs.size());
  for (const Tab& t : s.tabs) scope.tab_ids.push_back(t.id);
  scope.active = tabs.active_id();
  scope.fullscreen = d.window.fullscreen();
  scope.bars_shown = s.fullscreen_bars;
  scope.toolbar_height = frame.toolbar_height();
  scope.side_panel = s.side_panel != nullptr;
  scope.popup_opened = popups.opened();
}

// The one place that decides, after each event, whether the tab asked for
// goes, whether the open popup closes, and whether the toolbar sees a new
// snapshot. Handlers only change state.
void App::Impl::finish_event() {
  if (scope.close_tab && !s.exit_requested) tabs.close_tab(*scope.close_tab);
  frame.check_page_fullscreen();
  // Only the popup that was open when the event came: one this event opened stays.
  if (popups.is_open() && popups.opened() == scope.popup_opened) {
    auto was_there = [&](std::uint64_t id) {
      return std::find(scope.tab_ids.begin(), scope.tab_ids.end(), id) != scope.tab_ids.end();
    };
    const bool tab_gone = std::any_of(scope.tab_ids.begin(), scope.tab_ids.end(),
                                      [&](std::uint64_t id) { return !s.find_tab(id); });
    const auto active = tabs.active_id();
    const bool new_active = active && !was_there(*active);
    // A popup hangs from the bars; it cannot outlive them.
    const bool fullscreen = d.window.fullscreen();
    const bool bars_went = fullscreen != scope.fullscreen || (fullscreen && scope.bars_shown && !s.fullscreen_bars);
    // Its place was worked out for the old bars (vertical tabs, the bookmarks bar).
    const bool bars_moved =
        frame.toolbar_height() != scope.toolbar_height || (s.side_panel != nullptr) != scope.side_panel;
    // The page that gets a new tab or keeps the keyboard is focused by
    // whoever showed it; otherwise the page takes it back from the popup.
    if (scope.close_popup || tab_gone || new_active || bars_went || bars_moved) popups.close(active == scope.active);
  }
  if (s.exit_requested) return;
  permissions.settle();
  logins.settle();
  governor.refresh();
  saver.schedule();
  if (!scope.push_later) sync.push_if_changed();
}

// ---------------------------------------------------------------- deadlines

void App::Impl::on_deadline() {
  if (s.exit_requested) return;
  const std::int64_t t = d.clock.now_ms();
  bool due = sync.take_due(t);
  due = governor.on_deadline(t) || due;
  due = saver.on_deadline(t) || due;  // a save that keeps failing is shown
  if (due) sync.push_if_changed();
}

std::optional<std::int64_t> App::Impl::next_deadline() const {
  std::optional<std::int64_t> out;
  for (const auto& dl : {s.ui_push_at, s.governor_at, s.save_at})
    if (dl && (!out || *dl < *out)) out = dl;
  return out;
}

void App::Impl::on_resized() {
  if (s.exit_requested) return;
  if (frame.note_maximized()) sync.push_within(kMaximizePushDelayMs);
  frame.layout();
  // The popup's place was worked out for the old size.
  popups.close();
  permissions.settle();
  logins.settle();
}

// ---------------------------------------------------------------- saving, exit

void App::Impl::on_close_requested() {
  if (s.exit_requested) return;
  saver.save_and_exit();
}

void App::Impl::on_loop_destroyed() {
  if (d.settings.get().clear_on_exit || s.wipe_at_exit)
    trace_status("clear on exit", d.services.system.start_wipe(d.data_dir)).ignore_error();
}

void App::Impl::restore_session() {
  if (d.start_urls) {
    const auto& urls = *d.start_urls;
    if (!urls.empty()) tabs.open_new_tab(urls[0], false);
    for (std::size_t i = 1; i < urls.size(); ++i) d.proxy.post(AppEvent::open_for_user(urls[i]));
    if (s.start_url) d.proxy.post(AppEvent::open_url(*s.start_url));
    return;
  }
  const auto text = d.vault.read_sealed(files::join(d.data_dir, "session.json"));
  if (!text && !text.status().is_not_found()) trace_status("session.json", text.status());
  const auto session = text ? parse_session(*text) : std::nullopt;
  if (session) {
    for (const auto& g : session->groups) tabs.restore_group(g.n, g.name, g.collapsed);
    if (d.settings.get().restore_tabs) {
      for (const auto& saved : session->tabs) {
        const std::size_t i = tabs.create_tab(saved.url, saved.title, false, false);
        s.tabs[i].pinned = saved.pinned;
        s.tabs[i].group = static_cast<std::uint8_t>(saved.group);
        s.tabs[i].icon = saved.icon;
        s.tabs[i].history = saved.history;
      }
    }
  }
  if (s.start_url)
    d.proxy.post(AppEvent::open_url(*s.start_url));
  else
    tabs.open_new_tab(tabs.new_tab_address(), false);
}

}  // namespace tovra
