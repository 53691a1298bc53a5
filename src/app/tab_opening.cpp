// Opening tabs: for the user, for a page, for another program; and moving the
// active tab to another address.
#include <algorithm>

#include "app/frame.h"
#include "app/tab_strip.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "core/url.h"
#include "settings/settings.h"
#include "ui/address_bar.h"

namespace tovra {

void TabStrip::open_new_tab(std::string url, bool is_private) {
  const Settings st = d_.settings.get();
  if (!is_internal(url) && url != st.home) url = url_for_input(url, st.search);
  const std::size_t i = create_tab(url, "", true, is_private);
  select(i);
  if (url == kNewTabPageUrl || url == kPrivateStartUrl || url == "about:blank") frame_.focus_address();
}

void TabStrip::open_background_tab(const std::string& url, bool is_private) {
  const Settings st = d_.settings.get();
  const std::size_t i = create_tab(url_for_input(url, st.search), "", true, is_private);
  Tab& t = s_.tabs[i];
  // The page loads at once, out of sight; the active tab keeps the window and the keyboard.
  if (t.webview) {
    t.webview->set_visible(false);
    t.hidden_at = d_.clock.now_ms();
    went_to_back(i);
  }
}

// What a page may open in a new tab: web addresses and a blank window. The
// program's load of anything else (data:, blob:, file:, javascript:) would be
// a user's load, which gets round the engine's own refusal of such documents.
bool page_may_open(std::string_view url) {
  if (url == "about:blank") return true;
  const UrlParts u = parse_url(url);
  return !u.host.empty() && (equals_lower(u.scheme, "http") || equals_lower(u.scheme, "https"));
}

namespace {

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

std::string_view cut_query(std::string_view url) { return url.substr(0, url.find_first_of("#?")); }

}  // namespace

void TabStrip::open_request(const event::OpenUrl& request) {
  const std::string& url = request.url;
  const Tab* active = s_.active_tab();
  if (request.from == event::OpenFrom::kUser) {
    open_new_tab(url, active && active->is_private);
    return;
  }
  // A query on one of our pages is a command (the shields panel grants a
  // permission, the not-secure page allows plain http), so only the user
  // opens them. The text is checked before and after it is read as input.
  const Settings st = d_.settings.get();
  const bool ours = names_internal_origin(url) || names_internal_origin(url_for_input(url, st.search));
  if (request.from == event::OpenFrom::kPage) {
    // The new tab takes the privacy of the tab that asked; a page already
    // closed asks for nothing.
    const Tab* from = s_.find_tab(request.tab_id);
    const char* refused = !from ? "its tab is gone" : ours ? "names our pages" : !page_may_open(url) ? "not a web address" : nullptr;
    if (refused) {
      trace(std::string("open request refused: ") + refused);
      return;
    }
    if (!request.gesture && !d_.settings.published().in_site_list(SiteList::kAllowPopups, host_of(from->url))) {
      block_popup(from->id, url);
      return;
    }
    open_child(url, from->id, request.background, request.adopt);
    return;
  }
  // Another program may ask for more privacy, never for less.
  const bool private_tab = request.private_tab || (active && active->is_private);
  if (!ours) {
    open_new_tab(url, private_tab);
    return;
  }
  const auto page = our_page_without_command(url_for_input(url, st.search));
  trace(page ? "open request for our pages from outside: the page without its query"
             : "open request for our pages from outside: new tab page instead");
  open_new_tab(page.value_or(new_tab_address()), private_tab);
}

void TabStrip::open_or_switch(const std::string& url) {
  for (std::size_t i = 0; i < s_.tabs.size(); ++i) {
    if (cut_query(s_.tabs[i].url) != cut_query(url)) continue;
    Tab& t = s_.tabs[i];
    const bool had_webview = t.webview != nullptr;
    t.url = url;
    s_.dirty = true;
    select(i);
    if (had_webview) t.webview->navigate(url);
    return;
  }
  open_new_tab(url, false);
}

void TabStrip::reopen_closed() {
  if (s_.closed.empty()) return;
  ClosedTab c = std::move(s_.closed.back());
  s_.closed.pop_back();
  // Back where it stood, with its own back and forward list.
  const std::size_t at = place_new_tab(c.url, c.title, false, c.index);
  s_.tabs[at].icon = std::move(c.icon);
  s_.tabs[at].history = std::move(c.history);
  select(at);
}

std::size_t TabStrip::place_new_tab(std::string url, std::string title, bool is_private, std::size_t at) {
  const auto pinned = static_cast<std::size_t>(
      std::count_if(s_.tabs.begin(), s_.tabs.end(), [](const Tab& t) { return t.pinned; }));
  at = std::clamp(at, pinned, s_.tabs.size());
  const std::optional<std::uint64_t> active = active_id();
  const std::size_t made = create_tab(std::move(url), std::move(title), false, is_private);
  Tab t = std::move(s_.tabs[made]);
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(made));
  s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  keep_active(active);
  return at;
}

void TabStrip::open_tab_at(const std::string& url, std::size_t at) {
  const Tab* active = s_.active_tab();
  select(place_new_tab(url, "", active && active->is_private, at));
}

void TabStrip::load_in_tab(std::uint64_t id, const std::string& url) {
  const auto i = s_.index_of(id);
  if (!i) return;
  Tab& t = s_.tabs[*i];
  t.url = url;
  t.history.clear();  // an unloaded tab's old list would load instead
  s_.dirty = true;
  const bool had_webview = t.webview != nullptr;
  select(*i);
  if (had_webview) {
    t.webview->navigate(url);
    t.webview->focus();
  }
}

void TabStrip::navigate_active(const std::string& url) {
  Tab* t = s_.active_tab();
  if (!t) return;
  // Full screen showed the bars for typing; the page takes the screen back.
  frame_.show_fullscreen_bars(false);
  if (t->webview) {
    t->webview->navigate(url);
    t->webview->focus();
  } else {
    t->url = url;
    select(*s_.active);
  }
}

}  // namespace tovra
