// The one popup at a time, its panel query, and the address-bar suggestions.
#include <algorithm>
#include <cmath>

#include "app/app_impl.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "ui/address_bar.h"
#include "core/internal_urls.h"

namespace tovra {

using json::Json;

namespace {
const char* const kKinds[] = {"menu",      "tabmenu",   "group", "tabsearch",
                              "shields",   "downloads", "find",  "suggest"};

bool known_kind(std::string_view k) {
  for (const char* kind : kKinds)
    if (k == kind) return true;
  return false;
}

const char* flag(bool b) { return b ? "1" : "0"; }

constexpr int kMinPopupHeight = 40;
}  // namespace

PopupGeometry App::Impl::popup_geometry() const {
  const Settings st = settings();
  PopupGeometry g;
  g.width = d.window.client_width();
  g.height = d.window.client_height();
  g.vertical_tabs = st.vertical_tabs;
  g.bookmarks_bar = st.bookmarks_bar;
  g.click_x = s.popup.anchor_x;
  g.click_y = s.popup.anchor_y;
  g.update_ready = ready_update().has_value();
  g.tabs = s.tabs.size();
  g.suggest_rows = s.suggestions.rows.size();
  return g;
}

std::string App::Impl::panel_query(const std::string& kind, std::uint64_t n) const {
  std::string q = "k=" + kind;
  const Tab* a = s.active_tab();
  if (kind == "menu") {
    const int z = a ? static_cast<int>(std::lround(a->zoom * 100)) : 100;
    const bool bm = a && !a->is_private && d.data.is_bookmarked(a->url);
    q += "&z=" + std::to_string(z) + "&b=" + flag(bm) + "&u=" + form_urlencode(ready_update().value_or(""));
  } else if (kind == "tabmenu") {
    const Tab* t = s.find_tab(n);
    q += "&id=" + std::to_string(n) + "&g=" + std::to_string(t ? t->group : 0) +
         "&p=" + flag(t && t->pinned) + "&m=" + flag(t && t->muted);
  } else if (kind == "group") {
    q += "&n=" + std::to_string(n) + "&name=" + form_urlencode(s.groups.get(static_cast<int>(n)).name);
  } else if (kind == "tabsearch") {
    Json list = Json::array();
    for (const auto& t : s.tabs)
      // A private tab's icon would be fetched outside its private profile.
      list.push_back(Json{{"id", t.id}, {"title", t.title}, {"url", t.url}, {"on", &t == a},
                          {"pin", t.pinned}, {"st", tab_state_name(t.state)},
                          {"icon", t.is_private ? std::string() : t.icon}});
    q += "&d=" + form_urlencode(json::dump(list));
  } else if (kind == "shields") {
    const std::string host = a && !is_internal(a->url) ? host_of(a->url) : "";
    q += "&host=" + form_urlencode(host) + "&n=" + std::to_string(n);
  }
  return q;
}

void App::Impl::open_popup(std::string kind, std::uint64_t n) {
  if (!known_kind(kind)) kind = "menu";
  const std::string url = std::string(kInternalOrigin) + "/panel?" + panel_query(kind, n);
  close_popup();
  PopupGeometry g = popup_geometry();
  if (kind == "downloads") g.downloads = d.data.downloads().size();
  WebviewOptions o;
  o.kind = WebviewKind::kPopup;
  o.bounds = popup_rect(kind, g);
  o.background = window_background();
  o.scheme = color_scheme();
  auto view = d.webviews.create(o);
  if (!view) {
    trace("popup: could not create the " + kind + " popup");
    return;
  }
  view->navigate(url);
  view->focus();
  s.popup.view = std::move(view);
  s.popup.kind = kind;
}

void App::Impl::toggle_popup(const std::string& kind, std::uint64_t n) {
  if (s.popup.view && s.popup.kind == kind) {
    close_popup();
    return;
  }
  // The press that closed this popup through "closepop" must not reopen it.
  if (s.popup.last_closed_kind == kind && s.popup.last_closed_at &&
      now() - *s.popup.last_closed_at < kPopupReopenGuardMs)
    return;
  open_popup(kind, n);
}

void App::Impl::close_popup() {
  s.suggestions.clear();
  if (!s.popup.view) return;
  s.popup.last_closed_kind = s.popup.kind;
  s.popup.last_closed_at = now();
  // The suggestion list never had the keyboard: the address field keeps it.
  if (s.popup.kind != "suggest")
    if (Tab* a = s.active_tab(); a && a->webview) a->webview->focus();
  s.popup.view->close();
  s.popup.view.reset();
  s.popup.kind.clear();
}

void App::Impl::fit_popup(const std::string& kind, double height) {
  // Popups whose content depends on language and state; the others are
  // sized exactly when they open. A late report of an earlier popup is moot.
  if (!s.popup.view || s.popup.kind != kind) return;
  if (kind != "menu" && kind != "tabmenu" && kind != "group" && kind != "shields" && kind != "downloads") return;
  const PopupGeometry g = popup_geometry();
  Rect r = popup_rect(kind, g);
  // Never past the window's bottom edge; the content scrolls beyond that.
  const int most = std::max(kMinPopupHeight, g.height - r.y - 8);
  r.height = std::clamp(static_cast<int>(std::ceil(std::clamp(height, 0.0, 1e5))), kMinPopupHeight, most);
  s.popup.view->set_bounds(r);
}

void App::Impl::suggest(const std::string& text) {
  SuggestionLayout l;
  l.window_width = d.window.client_width();
  l.toolbar_height = toolbar_h();
  l.minimized = d.window.minimized();
  l.icons = &d.counters.icons;
  SuggestionUpdate up = update_suggestions(text, d.data, l, d.clock.unix_seconds());
  const bool open = s.popup.view && s.popup.kind == "suggest";
  if (up.hide) {
    if (open) close_popup();
    return;
  }
  const Rect r{up.rect.x, up.rect.y, up.rect.width, up.rect.height};
  if (open) {
    s.suggestions = std::move(up.state);
    s.popup.view->set_bounds(r);
    s.popup.view->run_script("setList(" + up.list_json + ")");
    return;
  }
  close_popup();
  WebviewOptions o;
  o.kind = WebviewKind::kPopup;
  o.bounds = r;
  o.background = window_background();
  o.scheme = color_scheme();
  auto view = d.webviews.create(o);
  if (!view) {
    trace("suggest popup: could not create the popup");
    return;
  }
  // Typing goes on in the address field: the popup does not take the focus.
  view->navigate(up.panel_url);
  s.popup.view = std::move(view);
  s.popup.kind = "suggest";
  s.suggestions = std::move(up.state);
}

void App::Impl::move_suggestion_sel(bool down) {
  auto i = move_suggestion(s.suggestions, down ? SuggestionMove::kDown : SuggestionMove::kUp);
  if (i && s.popup.view && s.popup.kind == "suggest")
    s.popup.view->run_script("setSel(" + std::to_string(*i) + ")");
}

}  // namespace tovra
