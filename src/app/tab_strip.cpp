// The tab list: creating, selecting, closing and moving tabs.
#include "app/tab_strip.h"

#include <algorithm>

#include "app/frame.h"
#include "app/frame_cap.h"
#include "app/saving.h"
#include "core/internal_urls.h"
#include "settings/settings.h"
#include "ui/pages/pages.h"

namespace tovra {

std::string TabStrip::new_tab_address() const {
  const Settings st = d_.settings.get();
  return new_tab_url(st.new_tab, st.home);
}

std::string TabStrip::home_address() const {
  const Settings st = d_.settings.get();
  if (st.home.empty()) return std::string(kNewTabPageUrl);
  return url_for_input(st.home, st.search);
}

std::optional<std::uint64_t> TabStrip::active_id() const {
  const Tab* t = s_.active_tab();
  return t ? std::optional(t->id) : std::nullopt;
}

void TabStrip::keep_active(std::optional<std::uint64_t> id) {
  s_.active = id ? s_.index_of(*id) : std::nullopt;
}

std::size_t TabStrip::create_tab(std::string url, std::string title, bool with_webview, bool is_private) {
  Tab t;
  t.id = s_.next_id++;
  t.url = std::move(url);
  t.title = std::move(title);
  t.is_private = is_private;
  t.last_active = d_.clock.now_ms();
  s_.tabs.push_back(std::move(t));
  s_.dirty = true;
  if (with_webview) create_webview(s_.tabs.back());
  return s_.tabs.size() - 1;
}

void TabStrip::create_webview(Tab& tab, std::uint64_t adopt) {
  WebviewOptions o;
  o.kind = WebviewKind::kContent;
  o.tab_id = tab.id;
  o.is_private = tab.is_private;
  o.bounds = frame_.current_layout().content;
  o.background = frame_.content_background();
  o.scheme = frame_.color_scheme();
  o.adopt = adopt;
  tab.webview = d_.webviews.create(o);
  if (!tab.webview) return;
  tab.webview->add_init_script(std::string(pages::key_script()));
  d_.services.content.on_content_webview(tab.id, *tab.webview, tab.url);
  sync_frame_cap(*tab.webview, tab.frame_cap, d_.settings.get().eco_mode);
  if (tab.muted) tab.webview->set_muted(true);
  tab.state = TabState::kAwake;
  // An adopted page is loading already, in its opener's name.
  if (adopt) return;
  // A list the backend refuses (damaged, from another engine) leaves the
  // plain address to load.
  const std::string history = std::move(tab.history);
  tab.history.clear();
  if (!history.empty() && tab.webview->restore_history(history)) return;
  if (!tab.url.empty()) tab.webview->navigate(tab.url);
}

void TabStrip::destroy_webview(Tab& tab) {
  if (!tab.webview) return;
  // An unloaded tab gets its back and forward list again when it is shown.
  tab.history = tab.webview->history_state();
  tab.webview->close();
  tab.webview.reset();
}

void TabStrip::select(std::size_t i, std::optional<std::size_t> prev) {
  if (i >= s_.tabs.size()) return;
  const std::int64_t now = d_.clock.now_ms();
  if (const int g = s_.tabs[i].group; g != 0 && s_.groups.get(g).collapsed) {
    s_.groups.set_collapsed(g, false);
    s_.dirty = true;
  }
  if (prev && *prev != i && *prev < s_.tabs.size() && s_.tabs[*prev].webview) {
    Tab& p = s_.tabs[*prev];
    p.webview->set_visible(false);
    p.webview->set_memory_low(true);
    p.hidden_at = now;
    went_to_back(*prev);
  }
  if (prev && *prev != i && *prev < s_.tabs.size()) s_.shown_before = s_.tabs[*prev].id;
  Tab& t = s_.tabs[i];
  t.last_active = now;
  t.hidden_at.reset();
  t.asleep_at.reset();
  s_.active = i;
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
  t.webview->set_bounds(frame_.current_layout().content);
  t.webview->set_visible(true);
  t.webview->focus();
  if (t.zoom != 1.0) t.webview->set_zoom(t.zoom);
  t.state = TabState::kAwake;
}

void TabStrip::select_id(std::uint64_t id) {
  if (auto i = s_.index_of(id)) select(*i);
}

void TabStrip::select_relative(int delta) {
  if (s_.tabs.empty()) return;
  const auto n = static_cast<std::ptrdiff_t>(s_.tabs.size());
  const auto a = static_cast<std::ptrdiff_t>(s_.active.value_or(0));
  select(static_cast<std::size_t>(((a + delta) % n + n) % n));
}

void TabStrip::select_position(std::size_t one_based) {
  if (s_.tabs.empty()) return;
  select(std::min(one_based, s_.tabs.size()) - 1);
}

void TabStrip::close_tab(std::uint64_t id) {
  const auto c = s_.index_of(id);
  if (!c) return;
  Tab& t = s_.tabs[*c];
  if (!t.is_private && t.url.rfind("http", 0) == 0 && !is_internal(t.url)) {
    const std::string history = t.webview ? t.webview->history_state() : t.history;
    s_.closed.push_back({t.url, t.title, t.icon, history, *c});
    while (s_.closed.size() > AppState::kClosedMax) s_.closed.pop_front();
  }
  destroy_webview(t);
  s_.blocked_counts.erase(id);
  s_.blocked_popups.erase(id);
  const std::size_t a = s_.active.value_or(0);
  const bool closed_active = s_.active == c;
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(*c));
  s_.dirty = true;
  if (s_.tabs.empty()) {
    s_.active.reset();
    saver_.save_and_exit();
    return;
  }
  std::size_t next = (*c >= a && a < s_.tabs.size()) ? a : (a == 0 ? 0 : a - 1);
  next = std::min(next, s_.tabs.size() - 1);
  // The surviving active tab is already shown; the previous one is gone.
  select(next, closed_active ? std::nullopt : std::optional(next));
}

void TabStrip::close_download_tab(std::uint64_t id) {
  const auto c = s_.index_of(id);
  if (!c) return;
  if (s_.tabs.size() < 2) {
    navigate_active(new_tab_address());
    return;
  }
  const bool was_active = s_.active == c;
  const auto back = s_.shown_before;
  const std::size_t a = s_.active.value_or(0);
  remove_tabs([id](const Tab& t) { return t.id == id; });
  if (!was_active) return;
  const auto before = back ? s_.index_of(*back) : std::nullopt;
  select(before.value_or(std::min(a, s_.tabs.size() - 1)), std::nullopt);
}

void TabStrip::remove_tabs(const std::function<bool(const Tab&)>& pred) {
  const auto keep = active_id();
  for (auto& t : s_.tabs) {
    if (!pred(t)) continue;
    destroy_webview(t);
    s_.blocked_counts.erase(t.id);
    s_.blocked_popups.erase(t.id);
  }
  std::erase_if(s_.tabs, pred);
  s_.dirty = true;
  keep_active(keep);
}

void TabStrip::close_others(std::uint64_t id) {
  if (!s_.find_tab(id)) return;
  const auto prev = active_id();
  remove_tabs([id](const Tab& t) { return t.id != id && !t.pinned; });
  const auto i = s_.index_of(id);
  select(*i, prev ? s_.index_of(*prev) : std::nullopt);
}

void TabStrip::close_right(std::uint64_t id) {
  const auto i = s_.index_of(id);
  if (!i) return;
  const auto prev = active_id();
  const std::size_t old_active = s_.active.value_or(0);
  std::vector<std::uint64_t> gone;
  for (std::size_t k = *i + 1; k < s_.tabs.size(); ++k)
    if (!s_.tabs[k].pinned) gone.push_back(s_.tabs[k].id);
  remove_tabs([&gone](const Tab& t) { return std::find(gone.begin(), gone.end(), t.id) != gone.end(); });
  const std::size_t next = std::min(old_active, s_.tabs.size() - 1);
  select(next, prev ? s_.index_of(*prev) : std::nullopt);
}

void TabStrip::move_tab(std::uint64_t id, std::uint64_t onto) {
  const auto from = s_.index_of(id), to = s_.index_of(onto);
  if (!from || !to) return;
  const auto keep = active_id();
  Tab moved = std::move(s_.tabs[*from]);
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(*from));
  s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(*to), std::move(moved));
  keep_active(keep);
  s_.dirty = true;
}

void TabStrip::move_active(int dir) {
  if (!s_.active) return;
  const std::size_t a = *s_.active;
  if ((dir < 0 && a == 0) || (dir > 0 && a + 1 >= s_.tabs.size())) return;
  const std::size_t b = dir < 0 ? a - 1 : a + 1;
  if (s_.tabs[a].pinned != s_.tabs[b].pinned) return;
  std::swap(s_.tabs[a], s_.tabs[b]);
  s_.active = b;
  s_.dirty = true;
}

void TabStrip::toggle_pin(std::uint64_t id) {
  const auto i = s_.index_of(id);
  if (!i) return;
  const auto keep = active_id();
  Tab t = std::move(s_.tabs[*i]);
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
  t.pinned = !t.pinned;
  std::size_t at = 0;
  while (at < s_.tabs.size() && s_.tabs[at].pinned) ++at;
  s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  keep_active(keep);
  s_.dirty = true;
}

void TabStrip::toggle_mute(std::uint64_t id) {
  Tab* tab = s_.find_tab(id);
  if (!tab) return;
  tab->muted = !tab->muted;
  if (tab->webview) tab->webview->set_muted(tab->muted);
}

void TabStrip::duplicate(std::uint64_t id) {
  const auto i = s_.index_of(id);
  if (!i) return;
  const std::size_t n = create_tab(s_.tabs[*i].url, s_.tabs[*i].title, true, s_.tabs[*i].is_private);
  const auto keep = active_id();
  Tab t = std::move(s_.tabs[n]);
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(n));
  s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(*i + 1), std::move(t));
  keep_active(keep);
  select(*i + 1);
}

void TabStrip::reload(std::uint64_t id, bool hard) {
  Tab* t = s_.find_tab(id);
  if (!t || !t->webview) return;
  if (hard)
    t->webview->hard_reload();
  else
    t->webview->reload();
}

void TabStrip::count_blocked(std::uint64_t id) {
  if (s_.find_tab(id)) ++s_.blocked_counts[id];
}

}  // namespace tovra
