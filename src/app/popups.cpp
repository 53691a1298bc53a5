#include "app/popups.h"

#include <algorithm>
#include <cmath>

#include "app/frame.h"
#include "app/page_commands.h"
#include "core/internal_urls.h"
#include "core/json.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "settings/settings.h"
#include "ui/address_bar.h"

namespace tovra {

using json::Json;

namespace {
const char* const kKinds[] = {"menu",      "tabmenu",   "group", "tabsearch",
                              "shields",   "downloads", "find",  "suggest", "perm",
                              "bmedit",    "bmbar",     "popups", "ctx",     "pwsave"};

bool known_kind(std::string_view k) {
  for (const char* kind : kKinds)
    if (k == kind) return true;
  return false;
}

const char* flag(bool b) { return b ? "1" : "0"; }

constexpr int kMinPopupHeight = 40;
}  // namespace

PopupGeometry PopupController::geometry() const {
  const Settings st = d_.settings.get();
  PopupGeometry g;
  g.width = d_.window.client_width();
  g.height = d_.window.client_height();
  g.vertical_tabs = st.vertical_tabs;
  g.bookmarks_bar = st.bookmarks_bar;
  g.click_x = s_.popup.anchor_x;
  g.click_y = s_.popup.anchor_y;
  g.update_ready = d_.services.updater.ready_version().has_value();
  g.tabs = s_.tabs.size();
  g.suggest_rows = s_.suggestions.rows.size();
  return g;
}

std::string PopupController::panel_query(const std::string& kind, std::uint64_t n) const {
  std::string q = "k=" + kind;
  const Tab* a = s_.active_tab();
  if (kind == "menu") {
    const int z = a ? static_cast<int>(std::lround(a->zoom * 100)) : 100;
    const bool bm = a && !a->is_private && d_.data.is_bookmarked(a->url);
    q += "&z=" + std::to_string(z) + "&b=" + flag(bm) + "&u=" +
         form_urlencode(d_.services.updater.ready_version().value_or(""));
  } else if (kind == "tabmenu") {
    const Tab* t = s_.find_tab(n);
    q += "&id=" + std::to_string(n) + "&g=" + std::to_string(t ? t->group : 0) +
         "&p=" + flag(t && t->pinned) + "&m=" + flag(t && t->muted);
  } else if (kind == "group") {
    q += "&n=" + std::to_string(n) + "&name=" + form_urlencode(s_.groups.get(static_cast<int>(n)).name);
  } else if (kind == "tabsearch") {
    Json list = Json::array();
    for (const auto& t : s_.tabs)
      // A private tab's icon would be fetched outside its private profile.
      list.push_back(Json{{"id", t.id}, {"title", t.title}, {"url", t.url}, {"on", &t == a},
                          {"pin", t.pinned}, {"st", tab_state_name(t.state)},
                          {"icon", t.is_private ? std::string() : t.icon}});
    q += "&d=" + form_urlencode(json::dump(list));
  } else if (kind == "perm") {
    q += "&n=" + std::to_string(n);
  } else if (kind == "popups") {
    Json list = Json::array();
    if (a)
      if (auto it = s_.blocked_popups.find(a->id); it != s_.blocked_popups.end())
        for (const auto& url : it->second) list.push_back(url);
    q += "&d=" + form_urlencode(json::dump(list)) + "&p=" + flag(!a || a->is_private || is_internal(a->url));
  } else if (kind == "shields") {
    const std::string host = a && !is_internal(a->url) ? host_of(a->url) : "";
    q += "&host=" + form_urlencode(host) + "&n=" + std::to_string(n);
  }
  return q;
}

void PopupController::open(std::string kind, std::uint64_t n, std::string_view extra_query) {
  if (!known_kind(kind)) kind = "menu";
  const std::string url = std::string(kInternalOrigin) + "/panel?" + panel_query(kind, n) + std::string(extra_query);
  close();
  PopupGeometry g = geometry();
  if (kind == "downloads") g.downloads = d_.data.downloads().size();
  WebviewOptions o;
  o.kind = WebviewKind::kPopup;
  o.bounds = popup_rect(kind, g);
  o.background = frame_.window_background();
  o.scheme = frame_.color_scheme();
  auto view = d_.webviews.create(o);
  if (!view) {
    trace("popup: could not create the " + kind + " popup");
    return;
  }
  view->navigate(url);
  // A prompt the page brought up must not catch what the user was typing:
  // a key press would answer it.
  if (kind != "perm" && kind != "pwsave") view->focus();
  s_.popup.view = std::move(view);
  s_.popup.kind = kind;
  ++opened_;
}

void PopupController::toggle(const std::string& kind, std::uint64_t n) {
  if (s_.popup.view && s_.popup.kind == kind) {
    close();
    return;
  }
  // The press that closed this popup through "closepop" must not reopen it.
  if (s_.popup.last_closed_kind == kind && s_.popup.last_closed_at &&
      d_.clock.now_ms() - *s_.popup.last_closed_at < kPopupReopenGuardMs)
    return;
  open(kind, n);
}

void PopupController::toggle_tab_search() {
  const bool was_search = s_.popup.kind == "tabsearch";
  close();
  if (!was_search) open("tabsearch", 0);
}

void PopupController::close(bool refocus) {
  s_.suggestions.clear();
  if (!s_.popup.view) return;
  s_.popup.last_closed_kind = s_.popup.kind;
  s_.popup.last_closed_at = d_.clock.now_ms();
  // The suggestion list never had the keyboard: the address field keeps it.
  if (refocus && s_.popup.kind != "suggest")
    if (Tab* a = s_.active_tab(); a && a->webview) a->webview->focus();
  s_.popup.view->close();
  s_.popup.view.reset();
  s_.popup.context.reset();
  // The page keeps a search's highlights and scrollbar marks until told.
  if (s_.popup.kind == "find" && found_in_)
    if (Tab* t = s_.find_tab(*found_in_); t && t->webview) stop_finding(*t->webview);
  found_in_.reset();
  s_.popup.kind.clear();
}

void PopupController::set_anchor(int x, int toolbar_y) {
  s_.popup.anchor_x = x;
  s_.popup.anchor_y = frame_.toolbar_height() + toolbar_y;
}

void PopupController::fit(const std::string& kind, double height) {
  // Popups whose content depends on language and state; the others are
  // sized exactly when they open. A late report of an earlier popup is moot.
  if (!s_.popup.view || s_.popup.kind != kind) return;
  if (kind != "menu" && kind != "tabmenu" && kind != "group" && kind != "shields" && kind != "downloads" &&
      kind != "perm" && kind != "bmedit" && kind != "bmbar" && kind != "popups" && kind != "ctx" && kind != "pwsave")
    return;
  const PopupGeometry g = geometry();
  Rect r = popup_rect(kind, g);
  if (kind == "ctx") {
    // Below the pointer, or above it when the window's bottom is nearer.
    r.height = std::clamp(static_cast<int>(std::ceil(std::clamp(height, 0.0, 1e5))), kMinPopupHeight,
                          std::max(kMinPopupHeight, g.height - 8));
    r.y = g.click_y + r.height <= g.height - 4 ? g.click_y : std::max(4, g.click_y - r.height);
    if (r.y + r.height > g.height - 4) r.y = std::max(0, g.height - 4 - r.height);
    s_.popup.view->set_bounds(r);
    return;
  }
  // Never past the window's bottom edge; the content scrolls beyond that.
  const int most = std::max(kMinPopupHeight, g.height - r.y - 8);
  r.height = std::clamp(static_cast<int>(std::ceil(std::clamp(height, 0.0, 1e5))), kMinPopupHeight, most);
  s_.popup.view->set_bounds(r);
}

void PopupController::suggest(const std::string& text, bool inline_ok) {
  const SearchChoice search = search_choice_of(d_.settings.get());
  SuggestionLayout l;
  l.search = &search;
  l.inline_ok = inline_ok;
  l.window_width = d_.window.client_width();
  l.toolbar_height = frame_.toolbar_height();
  l.minimized = d_.window.minimized();
  l.icons = &d_.counters.icons;
  SuggestionUpdate up = update_suggestions(text, d_.data, l, d_.clock.unix_seconds());
  const bool open = s_.popup.view && s_.popup.kind == "suggest";
  if (up.hide) {
    if (open) close();
    return;
  }
  const Rect r = up.rect;
  // Counts only, never the text: the trace must not hold what a private tab typed.
  trace("suggest: " + std::to_string(up.state.rows.size()) + " rows" +
        (up.inline_rest.empty() ? "" : ", completes inline"));
  // The field completes only while it still holds exactly what was asked about.
  frame_.run_in_toolbars("window.inlineComplete&&inlineComplete(" + json::dump(json::Json(text)) + "," +
                         json::dump(json::Json(up.inline_rest)) + ")");
  if (open) {
    s_.suggestions = std::move(up.state);
    s_.popup.view->set_bounds(r);
    s_.popup.view->run_script("setList(" + up.list_json + "," + std::to_string(s_.suggestions.selected) + ")");
    return;
  }
  close();
  WebviewOptions o;
  o.kind = WebviewKind::kPopup;
  o.bounds = r;
  o.background = frame_.window_background();
  o.scheme = frame_.color_scheme();
  auto view = d_.webviews.create(o);
  if (!view) {
    trace("suggest popup: could not create the popup");
    return;
  }
  // Typing goes on in the address field: the popup does not take the focus.
  view->navigate(up.panel_url);
  s_.popup.view = std::move(view);
  s_.popup.kind = "suggest";
  s_.suggestions = std::move(up.state);
  ++opened_;
}

void PopupController::move_suggestion(bool down) {
  auto i = tovra::move_suggestion(s_.suggestions, down ? SuggestionMove::kDown : SuggestionMove::kUp);
  if (i && s_.popup.view && s_.popup.kind == "suggest")
    s_.popup.view->run_script("setSel(" + std::to_string(*i) + ")");
}

void PopupController::show_find_count(int active, int total) {
  if (s_.popup.kind != "find" || !s_.popup.view) return;
  s_.popup.view->run_script("window.findCount&&findCount(" + std::to_string(std::max(active, 0)) + "," +
                            std::to_string(std::max(total, 0)) + ")");
}

void PopupController::show_zoom(int percent, bool menu_only) {
  if (!s_.popup.view || (menu_only && s_.popup.kind != "menu")) return;
  s_.popup.view->run_script("document.getElementById('zv').textContent='" + std::to_string(percent) + "%'");
}

}  // namespace tovra
