// The tab list: creating, selecting, opening, closing and moving tabs.
#include <algorithm>

#include "app/app_impl.h"
#include "ui/address_bar.h"
#include "ui/pages/pages.h"
#include "core/internal_urls.h"
#include "core/url.h"

namespace tovra {

std::size_t App::Impl::create_tab(std::string url, std::string title, bool with_webview,
                                  bool is_private) {
  Tab t;
  t.id = s.next_id++;
  t.url = std::move(url);
  t.title = std::move(title);
  t.is_private = is_private;
  t.last_active = now();
  s.tabs.push_back(std::move(t));
  s.dirty = true;
  if (with_webview) create_webview(s.tabs.back());
  return s.tabs.size() - 1;
}

void App::Impl::create_webview(Tab& tab) {
  WebviewOptions o;
  o.kind = WebviewKind::kContent;
  o.tab_id = tab.id;
  o.is_private = tab.is_private;
  o.bounds = current_layout().content;
  o.background = content_background();
  o.scheme = color_scheme();
  tab.webview = d.webviews.create(o);
  if (!tab.webview) return;
  tab.webview->add_init_script(std::string(pages::key_script()));
  d.services.content.on_content_webview(tab.id, *tab.webview, tab.url);
  if (tab.muted) tab.webview->set_muted(true);
  tab.state = TabState::kAwake;
  if (!tab.url.empty()) tab.webview->navigate(tab.url);
}

void App::Impl::destroy_webview(Tab& tab) {
  if (!tab.webview) return;
  tab.webview->close();
  tab.webview.reset();
}

void App::Impl::select(std::size_t i, std::optional<std::size_t> prev) {
  if (i >= s.tabs.size()) return;
  if (const int g = s.tabs[i].group; g != 0 && s.groups.get(g).collapsed) {
    s.groups.set_collapsed(g, false);
    s.dirty = true;
  }
  if (prev && *prev != i && *prev < s.tabs.size() && s.tabs[*prev].webview) {
    Tab& p = s.tabs[*prev];
    p.webview->set_visible(false);
    p.webview->set_memory_low(true);
    p.hidden_at = now();
    d.services.governor.on_tab_hidden(s, *prev);
  }
  Tab& t = s.tabs[i];
  t.last_active = now();
  t.hidden_at.reset();
  t.asleep_at.reset();
  s.active = i;
  if (!t.webview) {
    create_webview(t);
    if (t.webview) {
      // A tab whose page was unloaded keeps its zoom; the new page must too.
      if (t.zoom != 1.0) t.webview->set_zoom(t.zoom);
      t.webview->set_visible(true);
      t.webview->focus();
    }
    return;
  }
  t.webview->resume();
  t.webview->set_memory_low(false);
  t.webview->set_bounds(current_layout().content);
  t.webview->set_visible(true);
  t.webview->focus();
  if (t.zoom != 1.0) t.webview->set_zoom(t.zoom);
  t.state = TabState::kAwake;
}

void App::Impl::open_new_tab(std::string url, bool is_private) {
  close_popup();
  const Settings st = settings();
  if (!is_internal(url) && url != st.home) url = url_for_input(url, st.search);
  const std::size_t i = create_tab(url, "", true, is_private);
  select(i);
  if (url == kNewTabPageUrl || url == "about:blank") {
    show_fullscreen_bars(true);
    if (s.toolbar) {
      s.toolbar->focus();
      s.toolbar->run_script("focusAddr()");
    }
  }
  push_requested = true;
}

namespace {

// What a page may open in a new tab: web addresses and a blank window. The
// program's load of anything else (data:, blob:, file:, javascript:) would be
// a user's load, which gets round the engine's own refusal of such documents.
bool page_may_open(std::string_view url) {
  if (url == "about:blank") return true;
  const UrlParts u = parse_url(url);
  return !u.host.empty() && (equals_lower(u.scheme, "http") || equals_lower(u.scheme, "https"));
}

// One of our pages named from outside (the command line, a second start):
// the page itself, without the query that would carry a command (the shields
// panel's grant, the not-secure page's address). Nothing for another
// spelling of our origin (a port, a user part, a subdomain): that is no
// address of ours a user would give.
std::optional<std::string> our_page_without_command(const std::string& url) {
  if (!is_internal(url)) return std::nullopt;
  const UrlParts u = parse_url(url);
  std::string page = std::string(kInternalOrigin) + std::string(u.path().empty() ? "/" : u.path());
  if (!u.fragment().empty()) page += "#" + std::string(u.fragment());
  return page;
}

}  // namespace

void App::Impl::on_open_request(const AppEvent& e) {
  const Tab* active = s.active_tab();
  if (e.flag) {
    open_new_tab(e.text, active && active->is_private);
    return;
  }
  // A query on one of our pages is a command (the shields panel grants a
  // permission, the not-secure page allows plain http), so only the user
  // opens them. The text is checked before and after it is read as input.
  const Settings st = settings();
  const bool ours = names_internal_origin(e.text) || names_internal_origin(url_for_input(e.text, st.search));
  if (e.tab_id != 0) {
    // The new tab takes the privacy of the tab that asked; a page already
    // closed asks for nothing.
    const Tab* from = s.find_tab(e.tab_id);
    const char* refused = !from ? "its tab is gone" : ours ? "names our pages" : !page_may_open(e.text) ? "not a web address" : nullptr;
    if (refused) {
      trace(std::string("open request refused: ") + refused);
      return;
    }
    if (e.number == AppEvent::kOpenInBackground)
      open_background_tab(e.text, from->is_private);
    else
      open_new_tab(e.text, from->is_private);
    return;
  }
  if (!ours) {
    open_new_tab(e.text, active && active->is_private);
    return;
  }
  const auto page = our_page_without_command(url_for_input(e.text, st.search));
  trace(page ? "open request for our pages from outside: the page without its query"
             : "open request for our pages from outside: new tab page instead");
  open_new_tab(page.value_or(new_tab_address()), active && active->is_private);
}

namespace {
std::string_view cut_query(std::string_view url) { return url.substr(0, url.find_first_of("#?")); }
}  // namespace

void App::Impl::open_or_switch(const std::string& url) {
  for (std::size_t i = 0; i < s.tabs.size(); ++i) {
    if (cut_query(s.tabs[i].url) != cut_query(url)) continue;
    Tab& t = s.tabs[i];
    const bool had_webview = t.webview != nullptr;
    t.url = url;
    s.dirty = true;
    select(i);
    if (had_webview) t.webview->navigate(url);
    push_requested = true;
    return;
  }
  open_new_tab(url, false);
}

std::optional<std::uint64_t> App::Impl::active_id() const {
  const Tab* t = s.active_tab();
  return t ? std::optional(t->id) : std::nullopt;
}

void App::Impl::keep_active(std::optional<std::uint64_t> id) {
  s.active = id ? s.index_of(*id) : std::nullopt;
}

void App::Impl::close_tab(std::uint64_t id) {
  const auto c = s.index_of(id);
  if (!c) return;
  close_popup();
  Tab& t = s.tabs[*c];
  if (!t.is_private && t.url.rfind("http", 0) == 0 && !is_internal(t.url)) {
    s.closed.push_back({t.url, t.title});
    while (s.closed.size() > AppState::kClosedMax) s.closed.pop_front();
  }
  destroy_webview(t);
  s.blocked_counts.erase(id);
  const std::size_t a = s.active.value_or(0);
  const bool closed_active = s.active == c;
  s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(*c));
  s.dirty = true;
  push_requested = true;
  if (s.tabs.empty()) {
    s.active.reset();
    save_and_exit();
    return;
  }
  std::size_t next = (*c >= a && a < s.tabs.size()) ? a : (a == 0 ? 0 : a - 1);
  next = std::min(next, s.tabs.size() - 1);
  // The surviving active tab is already shown; the previous one is gone.
  select(next, closed_active ? std::nullopt : std::optional(next));
}

void App::Impl::remove_tabs(const std::function<bool(const Tab&)>& pred) {
  const auto keep = active_id();
  for (auto& t : s.tabs) {
    if (!pred(t)) continue;
    destroy_webview(t);
    s.blocked_counts.erase(t.id);
  }
  std::erase_if(s.tabs, pred);
  s.dirty = true;
  keep_active(keep);
}

void App::Impl::move_tab(std::uint64_t id, std::uint64_t onto) {
  const auto from = s.index_of(id), to = s.index_of(onto);
  if (!from || !to) return;
  const auto keep = active_id();
  Tab moved = std::move(s.tabs[*from]);
  s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(*from));
  s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(*to), std::move(moved));
  keep_active(keep);
  s.dirty = true;
}

void App::Impl::move_active(int dir) {
  if (!s.active) return;
  const std::size_t a = *s.active;
  if ((dir < 0 && a == 0) || (dir > 0 && a + 1 >= s.tabs.size())) return;
  const std::size_t b = dir < 0 ? a - 1 : a + 1;
  if (s.tabs[a].pinned != s.tabs[b].pinned) return;
  std::swap(s.tabs[a], s.tabs[b]);
  s.active = b;
  s.dirty = true;
}

void App::Impl::toggle_pin(std::uint64_t id) {
  const auto i = s.index_of(id);
  if (!i) return;
  const auto keep = active_id();
  Tab t = std::move(s.tabs[*i]);
  s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
  t.pinned = !t.pinned;
  std::size_t at = 0;
  while (at < s.tabs.size() && s.tabs[at].pinned) ++at;
  s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  keep_active(keep);
  s.dirty = true;
}

void App::Impl::duplicate(std::uint64_t id) {
  const auto i = s.index_of(id);
  if (!i) return;
  const std::size_t n = create_tab(s.tabs[*i].url, s.tabs[*i].title, true, s.tabs[*i].is_private);
  const auto keep = active_id();
  Tab t = std::move(s.tabs[n]);
  s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(n));
  s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(*i + 1), std::move(t));
  keep_active(keep);
  select(*i + 1);
}

void App::Impl::close_others(std::uint64_t id) {
  if (!s.find_tab(id)) return;
  const auto prev = active_id();
  remove_tabs([id](const Tab& t) { return t.id != id && !t.pinned; });
  const auto i = s.index_of(id);
  select(*i, prev ? s.index_of(*prev) : std::nullopt);
}

void App::Impl::close_right(std::uint64_t id) {
  const auto i = s.index_of(id);
  if (!i) return;
  const auto prev = active_id();
  const std::size_t old_active = s.active.value_or(0);
  std::vector<std::uint64_t> gone;
  for (std::size_t k = *i + 1; k < s.tabs.size(); ++k)
    if (!s.tabs[k].pinned) gone.push_back(s.tabs[k].id);
  remove_tabs([&gone](const Tab& t) { return std::find(gone.begin(), gone.end(), t.id) != gone.end(); });
  const std::size_t next = std::min(old_active, s.tabs.size() - 1);
  select(next, prev ? s.index_of(*prev) : std::nullopt);
}

void App::Impl::open_background_tab(const std::string& url, bool is_private) {
  const Settings st = settings();
  const std::size_t i = create_tab(url_for_input(url, st.search), "", true, is_private);
  Tab& t = s.tabs[i];
  // The page loads at once, out of sight; the active tab keeps the window and the keyboard.
  if (t.webview) {
    t.webview->set_visible(false);
    t.hidden_at = now();
    d.services.governor.on_tab_hidden(s, i);
  }
  push_requested = true;
}

void App::Impl::reopen_closed() {
  if (s.closed.empty()) return;
  ClosedTab c = std::move(s.closed.back());
  s.closed.pop_back();
  open_new_tab(c.url, false);
}

void App::Impl::navigate_active(const std::string& url) {
  Tab* t = s.active_tab();
  if (!t) return;
  // Full screen showed the bars for typing; the page takes the screen back.
  show_fullscreen_bars(false);
  if (t->webview) {
    t->webview->navigate(url);
    t->webview->focus();
  } else {
    t->url = url;
    select(*s.active);
  }
}

void App::Impl::select_relative(int delta) {
  if (s.tabs.empty()) return;
  const auto n = static_cast<std::ptrdiff_t>(s.tabs.size());
  const auto a = static_cast<std::ptrdiff_t>(s.active.value_or(0));
  select(static_cast<std::size_t>(((a + delta) % n + n) % n));
}

void App::Impl::select_position(std::size_t one_based) {
  if (s.tabs.empty()) return;
  select(std::min(one_based, s.tabs.size()) - 1);
}

}  // namespace tovra
