#include "app/frame.h"

#include <algorithm>

#include "core/trace.h"
#include "settings/settings.h"
#include "ui/page_server.h"
#include "ui/pages/pages.h"

namespace tovra {

bool Frame::dark_theme() const { return shows_dark(color_scheme(), d_.system_dark); }

ColorScheme Frame::color_scheme() const { return color_scheme_for_theme(d_.settings.get().theme); }

int Frame::toolbar_height() const {
  const Settings st = d_.settings.get();
  return tovra::toolbar_height(st.vertical_tabs, st.bookmarks_bar);
}

WindowLayout Frame::current_layout() const {
  const Settings st = d_.settings.get();
  return compute_layout(d_.window.client_width(), d_.window.client_height(),
                        st.vertical_tabs && s_.side_panel != nullptr, st.bookmarks_bar,
                        d_.window.fullscreen() && !s_.fullscreen_bars);
}

void Frame::layout() {
  const WindowLayout l = current_layout();
  if (s_.toolbar) {
    s_.toolbar->set_bounds(l.toolbar);
    s_.toolbar->set_visible(l.bars_shown);
  }
  if (s_.side_panel) {
    if (l.side_panel) s_.side_panel->set_bounds(*l.side_panel);
    s_.side_panel->set_visible(l.side_panel.has_value());
  }
  if (Tab* t = s_.active_tab(); t && t->webview) t->webview->set_bounds(l.content);
}

void Frame::start() {
  WebviewOptions o;
  o.kind = WebviewKind::kToolbar;
  o.background = window_background();
  o.scheme = color_scheme();
  o.bounds = current_layout().toolbar;
  s_.toolbar = d_.webviews.create(o);
  if (s_.toolbar) {
    s_.toolbar->load_html(with_accent(pages::toolbar_html(), d_.settings.get().accent));
    ++views_made_;
  }
  if (d_.settings.get().vertical_tabs) create_side_panel();
  s_.maximized = d_.window.maximized();
  layout();
}

void Frame::create_side_panel() {
  WebviewOptions o;
  o.kind = WebviewKind::kSidePanel;
  o.background = window_background();
  o.scheme = color_scheme();
  o.bounds = current_layout().side_panel.value_or(Rect{});
  s_.side_panel = d_.webviews.create(o);
  if (!s_.side_panel) {
    // Without the column the strip must come back to the top.
    d_.settings.disable_vertical_tabs();
    return;
  }
  s_.side_panel->add_init_script("window.__side=1");
  s_.side_panel->load_html(with_accent(pages::toolbar_html(), d_.settings.get().accent));
  ++views_made_;
}

void Frame::sync_side_panel() {
  const bool want = d_.settings.get().vertical_tabs;
  if (want && !s_.side_panel) {
    create_side_panel();
  } else if (!want && s_.side_panel) {
    s_.side_panel->close();
    s_.side_panel.reset();
  }
  layout();
}

void Frame::toggle_bookmarks_bar() {
  d_.settings.toggle_bookmarks_bar();
  sync_side_panel();
}

void Frame::apply_theme() {
  const ColorScheme scheme = color_scheme();
  if (s_.toolbar) s_.toolbar->set_color_scheme(scheme);
  if (s_.side_panel) s_.side_panel->set_color_scheme(scheme);
  if (s_.popup.view) s_.popup.view->set_color_scheme(scheme);
  for (auto& t : s_.tabs)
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

void Frame::apply_accent() {
  const std::string accent = d_.settings.get().accent;
  run_in_toolbars(valid_accent(accent)
                      ? "document.documentElement.style.setProperty('--acc','" + accent + "')"
                      : std::string("document.documentElement.style.removeProperty('--acc')"));
}

void Frame::run_in_toolbars(const std::string& js) {
  if (s_.toolbar) s_.toolbar->run_script(js);
  if (s_.side_panel) s_.side_panel->run_script(js);
}

void Frame::focus_address() {
  end_page_fullscreen();
  show_fullscreen_bars(true);
  if (s_.toolbar) {
    s_.toolbar->focus();
    s_.toolbar->run_script("focusAddr()");
  }
}

void Frame::leave_address() { run_in_toolbars("window.leaveAddr&&leaveAddr()"); }

bool Frame::note_maximized() {
  const bool max = d_.window.maximized();
  if (max == s_.maximized) return false;
  s_.maximized = max;
  return true;
}

void Frame::toggle_fullscreen() {
  if (s_.page_fullscreen_tab) {
    // F11 leaves the page's full screen, and the window's own with it.
    end_page_fullscreen();
    if (!d_.window.fullscreen()) return;
  }
  d_.window.set_fullscreen(!d_.window.fullscreen());
  s_.fullscreen_bars = false;
  layout();
  if (Tab* a = s_.active_tab(); a && a->webview) a->webview->focus();
}

void Frame::show_fullscreen_bars(bool shown) {
  // A page's element owns the whole screen: the top edge brings no bars.
  if (shown && s_.page_fullscreen_tab) return;
  if (!d_.window.fullscreen() || s_.fullscreen_bars == shown) return;
  s_.fullscreen_bars = shown;
  layout();
}

void Frame::on_page_fullscreen(std::uint64_t tab_id, bool on) {
  Tab* t = s_.find_tab(tab_id);
  if (!on) {
    // The page has left already; the window follows.
    if (s_.page_fullscreen_tab == tab_id) end_page_fullscreen();
    return;
  }
  if (!t || !t->webview) return;  // the tab went away: there is no request left to answer
  if (t != s_.active_tab()) {
    // A page behind the active one must not take over the screen.
    t->webview->set_page_fullscreen(false);
    trace("page full screen refused: tab " + std::to_string(tab_id));
    return;
  }
  t->webview->set_page_fullscreen(true);
  if (s_.page_fullscreen_tab == tab_id) return;
  s_.page_fullscreen_tab = tab_id;
  s_.fullscreen_before_page = d_.window.fullscreen();
  if (!s_.fullscreen_before_page) d_.window.set_fullscreen(true);
  s_.fullscreen_bars = false;
  layout();
  t->webview->focus();
  trace("page full screen: tab " + std::to_string(tab_id));
}

void Frame::end_page_fullscreen() {
  if (!s_.page_fullscreen_tab) return;
  const std::uint64_t id = *s_.page_fullscreen_tab;
  s_.page_fullscreen_tab.reset();
  if (Tab* t = s_.find_tab(id); t && t->webview) t->webview->set_page_fullscreen(false);
  if (!s_.fullscreen_before_page) d_.window.set_fullscreen(false);
  s_.fullscreen_bars = false;
  layout();
  if (Tab* a = s_.active_tab(); a && a->webview) a->webview->focus();
  trace("page full screen ended: tab " + std::to_string(id));
}

void Frame::check_page_fullscreen() {
  if (!s_.page_fullscreen_tab) return;
  const Tab* a = s_.active_tab();
  if (!a || a->id != *s_.page_fullscreen_tab || !a->webview) end_page_fullscreen();
}

}  // namespace tovra
