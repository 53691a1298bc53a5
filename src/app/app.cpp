#include "app/app.h"

#include <algorithm>

#include "app/app_impl.h"
#include "app/session.h"
#include "app/snapshot.h"
#include "core/files.h"
#include "core/trace.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "ui/page_server.h"
#include "ui/pages/pages.h"
#include "core/internal_urls.h"

namespace tovra {

App::App(AppDeps deps) : impl_(std::make_unique<Impl>(std::move(deps))) {
  impl_->s.start_url = impl_->d.start_url;
}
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

// ---------------------------------------------------------------- theme, layout

bool App::Impl::dark_theme() const {
  const std::string theme = settings().theme;
  if (theme == "dark") return true;
  if (theme == "light") return false;
  return d.system_dark;
}

ColorScheme App::Impl::color_scheme() const {
  const std::string theme = settings().theme;
  if (theme == "dark") return ColorScheme::kDark;
  if (theme == "light") return ColorScheme::kLight;
  return ColorScheme::kAuto;
}

int App::Impl::toolbar_h() const {
  const Settings st = settings();
  return toolbar_height(st.vertical_tabs, st.bookmarks_bar);
}

WindowLayout App::Impl::current_layout() const {
  const Settings st = settings();
  return compute_layout(d.window.client_width(), d.window.client_height(),
                        st.vertical_tabs && s.side_panel != nullptr, st.bookmarks_bar,
                        d.window.fullscreen() && !s.fullscreen_bars);
}

void App::Impl::layout() {
  const WindowLayout l = current_layout();
  if (s.toolbar) {
    s.toolbar->set_bounds(l.toolbar);
    s.toolbar->set_visible(l.bars_shown);
  }
  if (s.side_panel) {
    if (l.side_panel) s.side_panel->set_bounds(*l.side_panel);
    s.side_panel->set_visible(l.side_panel.has_value());
  }
  if (Tab* t = s.active_tab(); t && t->webview) t->webview->set_bounds(l.content);
}

void App::Impl::create_side_panel() {
  WebviewOptions o;
  o.kind = WebviewKind::kSidePanel;
  o.background = window_background();
  o.scheme = color_scheme();
  o.bounds = current_layout().side_panel.value_or(Rect{});
  s.side_panel = d.webviews.create(o);
  if (!s.side_panel) {
    // Without the column the strip must come back to the top.
    d.settings.disable_vertical_tabs();
    return;
  }
  s.side_panel->add_init_script("window.__side=1");
  s.side_panel->load_html(with_accent(pages::toolbar_html(), settings().accent));
}

void App::Impl::sync_side_panel() {
  const bool want = settings().vertical_tabs;
  if (want && !s.side_panel) {
    create_side_panel();
  } else if (!want && s.side_panel) {
    s.side_panel->close();
    s.side_panel.reset();
  }
  layout();
  push_snapshot();
}

void App::Impl::apply_theme() {
  const ColorScheme scheme = color_scheme();
  if (s.toolbar) s.toolbar->set_color_scheme(scheme);
  if (s.side_panel) s.side_panel->set_color_scheme(scheme);
  if (s.popup.view) s.popup.view->set_color_scheme(scheme);
  for (auto& t : s.tabs)
    if (t.webview) t.webview->set_color_scheme(scheme);
}

namespace {
bool valid_accent(const std::string& a) {
  if (a.size() != 7 || a[0] != '#') return false;
  return std::all_of(a.begin() + 1, a.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}
}  // namespace

void App::Impl::apply_accent() {
  const std::string accent = settings().accent;
  run_in_toolbars(valid_accent(accent)
                      ? "document.documentElement.style.setProperty('--acc','" + accent + "')"
                      : std::string("document.documentElement.style.removeProperty('--acc')"));
}

void App::Impl::run_in_toolbars(const std::string& js) {
  if (s.toolbar) s.toolbar->run_script(js);
  if (s.side_panel) s.side_panel->run_script(js);
}

// ---------------------------------------------------------------- snapshot

std::optional<std::string> App::Impl::ready_update() const {
  return d.services.updater.ready_version();
}

std::string App::Impl::save_error() const {
  // One failure may be passing (a file briefly locked); two in a row, with
  // nothing saved between, is worth telling the user.
  if (const SaveHealth h = d.data.save_health(); h.failed_saves >= kSaveFailuresShown) return h.last_error;
  if (d.settings.failed_saves_in_a_row() >= kSaveFailuresShown)
    return d.settings.last_save_status().to_string();
  return session_failures >= kSaveFailuresShown ? session_error : std::string();
}

void App::Impl::push_snapshot() {
  const Settings st = settings();
  SnapshotInputs in;
  in.lang = st.lang;
  in.bookmarks_bar = st.bookmarks_bar;
  in.vertical_tabs = st.vertical_tabs;
  if (auto v = ready_update(); v && *v != s.dismissed_update) in.update = *v;
  in.save_error = save_error();
  if (const Tab* t = s.active_tab()) {
    if (!t->is_private) in.active_bookmarked = d.data.is_bookmarked(t->url);
    in.active_shields_off = d.settings.published().in_site_list(SiteList::kShieldsOff, host_of(t->url));
  }
  if (st.bookmarks_bar) in.bar = d.data.first_bookmarks(kBarBookmarks);
  in.icons = &d.counters.icons;
  TabCount count;
  const std::string js = snapshot_script(build_snapshot(s, in, &count));
  d.counters.awake.store(count.awake, std::memory_order_relaxed);
  d.counters.asleep.store(count.asleep, std::memory_order_relaxed);
  d.counters.off.store(count.off, std::memory_order_relaxed);
  run_in_toolbars(js);
}

// ---------------------------------------------------------------- start, events

void App::Impl::start() {
  WebviewOptions o;
  o.kind = WebviewKind::kToolbar;
  o.background = window_background();
  o.scheme = color_scheme();
  o.bounds = current_layout().toolbar;
  s.toolbar = d.webviews.create(o);
  if (s.toolbar) s.toolbar->load_html(with_accent(pages::toolbar_html(), settings().accent));
  load_extensions();
  if (settings().vertical_tabs) create_side_panel();
  s.maximized = d.window.maximized();
  layout();
  handle(AppEvent::toolbar_message(R"({"t":"ready"})"));
}

void App::Impl::handle(const AppEvent& e) {
  if (s.exit_requested) return;
  push_requested = false;
  close_requested.reset();
  using K = AppEvent::Kind;
  switch (e.kind) {
    case K::kTitleChanged: on_title(e.tab_id, e.text); break;
    case K::kNavigation: on_navigation(e.tab_id, e.text, e.flag, e.number == 1); break;
    case K::kIconChanged: on_icon(e.tab_id, e.text); break;
    case K::kOpenUrl: on_open_request(e); break;
    case K::kNavigateTab:
      if (Tab* t = s.find_tab(e.tab_id); t && t->webview) t->webview->navigate(e.text);
      break;
    case K::kKey: on_key(e.text); break;
    case K::kToolbarMessage: on_toolbar_message(e.text); break;
    case K::kPageMessage: on_page_message(e); break;
    case K::kBlockedRequest: on_blocked(e.tab_id); break;
    case K::kEngineReload:
      d.services.content.reload_engine();
      break;
    case K::kMonitorTick: on_monitor_tick(e.number); break;
    case K::kDownloadChanged: on_download_changed(e.flag); break;
    case K::kImportDone: push_requested = true; break;  // the bookmarks bar shows the new ones
  }
  if (s.exit_requested) return;
  common_tail();
}

void App::Impl::common_tail() {
  if (close_requested) {
    const std::uint64_t id = *close_requested;
    close_requested.reset();
    close_tab(id);
    if (s.exit_requested) return;
  }
  refresh_governor();
  if ((s.dirty || d.data.needs_save()) && !s.save_at) s.save_at = now() + kSaveDelayMs;
  if (push_requested) {
    push_requested = false;
    push_snapshot();
  }
}

void App::Impl::refresh_governor() {
  s.governor_at = d.services.governor.governor_pass(s);
}

// ---------------------------------------------------------------- deadlines

void App::Impl::on_deadline() {
  if (s.exit_requested) return;
  const std::int64_t t = now();
  if (s.ui_push_at && *s.ui_push_at <= t) {
    s.ui_push_at.reset();
    push_snapshot();
  }
  if (s.governor_at && *s.governor_at <= t) {
    refresh_governor();
    push_snapshot();
  }
  if (s.save_at && *s.save_at <= t) {
    s.save_at.reset();
    const std::string shown = save_error();
    save_session();
    // Each failed file is traced by the store, stays dirty and counts in save_health().
    d.data.save_dirty().ignore_error();
    if (save_error() != shown) push_snapshot();
  }
}

std::optional<std::int64_t> App::Impl::next_deadline() const {
  std::optional<std::int64_t> out;
  for (const auto& dl : {s.ui_push_at, s.governor_at, s.save_at})
    if (dl && (!out || *dl < *out)) out = dl;
  return out;
}

void App::Impl::on_resized() {
  if (s.exit_requested) return;
  const bool max = d.window.maximized();
  if (max != s.maximized) {
    s.maximized = max;
    if (!s.ui_push_at) s.ui_push_at = now() + kMaximizePushDelayMs;
  }
  layout();
  close_popup();
}

// ---------------------------------------------------------------- saving, exit

void App::Impl::save_session() {
  if (!s.dirty) return;
  const Status saved = d.vault.write_sealed(files::join(d.data_dir, "session.json"),
                                            serialize_session(session_from_state(s)));
  if (saved.is_ok()) {
    s.dirty = false;
    session_failures = 0;
    return;
  }
  // Stays dirty, so the next save deadline tries again.
  trace_status("session.json", saved).ignore_error();
  ++session_failures;
  session_error = saved.to_string();
}

void App::Impl::save_and_exit() {
  s.dirty = true;
  save_session();
  d.data.save_dirty().ignore_error();  // traced by the store, file by file
  s.exit_requested = true;
}

void App::Impl::on_close_requested() {
  if (s.exit_requested) return;
  save_and_exit();
}

void App::Impl::on_loop_destroyed() {
  if (settings().clear_on_exit)
    trace_status("clear on exit", d.services.system.start_wipe(d.data_dir)).ignore_error();
}

void App::Impl::restore_session() {
  if (d.start_urls) {
    const auto& urls = *d.start_urls;
    if (!urls.empty()) open_new_tab(urls[0], false);
    for (std::size_t i = 1; i < urls.size(); ++i) d.proxy.post(AppEvent::open_for_user(urls[i]));
    if (s.start_url) d.proxy.post(AppEvent::open_url(*s.start_url));
    push_requested = true;
    return;
  }
  const auto text = d.vault.read_sealed(files::join(d.data_dir, "session.json"));
  if (!text && !text.status().is_not_found()) trace_status("session.json", text.status());
  const auto session = text ? parse_session(*text) : std::nullopt;
  if (session) {
    for (const auto& g : session->groups)
      if (g.n >= 1 && g.n <= GroupTable::kCount)
        s.groups.set(g.n, {utf8_prefix(g.name, kGroupNameMax), g.collapsed});
    if (settings().restore_tabs) {
      for (const auto& saved : session->tabs) {
        const std::size_t i = create_tab(saved.url, saved.title, false, false);
        s.tabs[i].pinned = saved.pinned;
        s.tabs[i].group = static_cast<std::uint8_t>(saved.group);
      }
    }
  }
  if (s.start_url)
    d.proxy.post(AppEvent::open_url(*s.start_url));
  else
    open_new_tab(new_tab_address(), false);
  push_requested = true;
}

}  // namespace tovra
