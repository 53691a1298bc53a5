// Tabs that pages open: where they go in the strip, and the popups a page
// tried to open without the user asking.
#include <algorithm>

#include "app/frame.h"
#include "app/tab_strip.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "settings/settings.h"
#include "ui/address_bar.h"

namespace tovra {

namespace {
// A page that keeps trying gets no longer list than this; the oldest go first.
constexpr std::size_t kMostBlockedPopups = 10;
}  // namespace

void TabStrip::open_child(const std::string& url, std::uint64_t opener, bool background, std::uint64_t adopt) {
  const auto from = s_.index_of(opener);
  if (!from) return;
  const bool is_private = s_.tabs[*from].is_private;
  const std::uint8_t group = s_.tabs[*from].group;
  const auto keep = active_id();
  const Settings st = d_.settings.get();
  const std::size_t made = create_tab(url_for_input(url, st.search), "", false, is_private);
  // After the opener and the tabs it opened before this one, so a row of
  // links opened from one page reads in the order they were opened; never
  // among the pinned tabs.
  std::size_t at = *from + 1;
  while (at < made && s_.tabs[at].opener == opener) ++at;
  while (at < made && s_.tabs[at].pinned) ++at;
  Tab t = std::move(s_.tabs[made]);
  t.opener = opener;
  t.group = group;
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(made));
  s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  keep_active(keep);
  Tab& tab = s_.tabs[at];
  create_webview(tab, adopt);
  if (!background) {
    select(at);
    return;
  }
  // The page loads at once, out of sight; the active tab keeps the window and the keyboard.
  if (tab.webview) {
    tab.webview->set_visible(false);
    tab.hidden_at = d_.clock.now_ms();
    went_to_back(at);
  }
}

void TabStrip::block_popup(std::uint64_t tab_id, std::string url) {
  auto& list = s_.blocked_popups[tab_id];
  list.push_back(std::move(url));
  if (list.size() > kMostBlockedPopups) list.erase(list.begin());
  trace("popup blocked in tab " + std::to_string(tab_id));
}

void TabStrip::open_blocked_popup(std::size_t i) {
  const Tab* a = s_.active_tab();
  if (!a) return;
  auto it = s_.blocked_popups.find(a->id);
  if (it == s_.blocked_popups.end() || i >= it->second.size()) return;
  const std::string url = it->second[i];
  it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(i));
  if (it->second.empty()) s_.blocked_popups.erase(it);
  open_child(url, a->id, false);
}

void TabStrip::allow_popups_on_active() {
  const Tab* a = s_.active_tab();
  if (!a || a->is_private || is_internal(a->url)) return;
  const std::string host = host_of(a->url);
  if (host.empty()) return;
  d_.settings.set_site_flag(SiteList::kAllowPopups, host, true);
  const std::uint64_t id = a->id;
  auto it = s_.blocked_popups.find(id);
  if (it == s_.blocked_popups.end()) return;
  const std::vector<std::string> urls = std::move(it->second);
  s_.blocked_popups.erase(it);
  // The newest comes to the front, as it would have; the rest wait behind it.
  for (std::size_t n = 0; n < urls.size(); ++n) open_child(urls[n], id, n + 1 < urls.size());
}

}  // namespace tovra
