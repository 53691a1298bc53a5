// Tab groups 1..6: membership, collapsing, naming, colours and closing.
#include <algorithm>

#include "app/app_impl.h"
#include "core/internal_urls.h"

namespace tovra {

void App::Impl::regroup() {
  const auto keep = active_id();
  std::vector<Tab> out;
  out.reserve(s.tabs.size());
  std::vector<bool> taken(s.tabs.size(), false);
  for (std::size_t i = 0; i < s.tabs.size(); ++i) {
    if (taken[i]) continue;
    const int g = s.tabs[i].group;
    out.push_back(std::move(s.tabs[i]));
    taken[i] = true;
    if (g == 0) continue;
    for (std::size_t j = i + 1; j < s.tabs.size(); ++j) {
      if (taken[j] || s.tabs[j].group != g) continue;
      out.push_back(std::move(s.tabs[j]));
      taken[j] = true;
    }
  }
  s.tabs = std::move(out);
  keep_active(keep);
}

void App::Impl::assign_group(std::uint64_t id, int g) {
  g = std::clamp(g, 1, GroupTable::kCount);
  const auto i = s.index_of(id);
  if (!i) return;
  const auto keep = active_id();
  Tab t = std::move(s.tabs[*i]);
  s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
  std::size_t at = *i;
  for (std::size_t k = s.tabs.size(); k-- > 0;) {
    if (s.tabs[k].group == g) {
      at = k + 1;
      break;
    }
  }
  t.group = static_cast<std::uint8_t>(g);
  s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  keep_active(keep);
  regroup();
  s.dirty = true;
}

void App::Impl::remove_from_group(std::uint64_t id) {
  if (Tab* t = s.find_tab(id)) {
    t->group = 0;
    s.dirty = true;
  }
}

void App::Impl::toggle_collapse(int g) {
  if (g < 1 || g > GroupTable::kCount) return;
  const bool collapsed = !s.groups.get(g).collapsed;
  s.groups.set_collapsed(g, collapsed);
  s.dirty = true;
  const Tab* a = s.active_tab();
  if (!collapsed || !a || a->group != g) return;
  for (std::size_t i = 0; i < s.tabs.size(); ++i) {
    if (s.tabs[i].group != g) {
      select(i);
      return;
    }
  }
  // Nothing else to show: the active tab's group cannot hide it.
  s.groups.set_collapsed(g, false);
}

void App::Impl::rename_group(int g, std::string_view text) {
  if (g < 1 || g > GroupTable::kCount) return;
  s.groups.set_name(g, utf8_prefix(text, kGroupNameMax));
  s.dirty = true;
}

void App::Impl::recolour_group(int g, int c) {
  if (g < 1 || g > GroupTable::kCount || c < 1 || c > GroupTable::kCount || c == g) return;
  if (s.group_carried(c)) {
    // The tabs join c's run, wherever they stood before.
    const auto keep = active_id();
    std::vector<Tab> moved;
    for (auto& t : s.tabs)
      if (t.group == g) moved.push_back(std::move(t));
    std::erase_if(s.tabs, [g](const Tab& t) { return t.group == g; });
    std::size_t at = 0;
    for (std::size_t k = 0; k < s.tabs.size(); ++k)
      if (s.tabs[k].group == c) at = k + 1;
    s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    keep_active(keep);
  }
  for (auto& t : s.tabs)
    if (t.group == g) t.group = static_cast<std::uint8_t>(c);
  const GroupInfo old = s.groups.get(g);
  s.groups.reset(g);
  if (s.groups.get(c).name.empty()) s.groups.set_name(c, old.name);
  regroup();
  close_popup();
  s.dirty = true;
}

void App::Impl::close_group(int g, bool reset_entry) {
  if (g < 1 || g > GroupTable::kCount) return;
  const std::size_t old_active = s.active.value_or(0);
  const bool active_in_group = s.active_tab() && s.active_tab()->group == g;
  remove_tabs([g](const Tab& t) { return t.group == g; });
  if (reset_entry) s.groups.reset(g);
  if (s.tabs.empty()) {
    s.active.reset();
    open_new_tab(new_tab_address(), false);
    return;
  }
  // A surviving active tab stays in front; otherwise its old place is used.
  if (!active_in_group && s.active)
    select(*s.active);
  else
    select(std::min(old_active, s.tabs.size() - 1), std::nullopt);
}

void App::Impl::new_tab_in_group(int g) {
  if (g < 1 || g > GroupTable::kCount) return;
  close_popup();
  const std::size_t i = create_tab(new_tab_address(), "", true, false);
  const std::uint64_t id = s.tabs[i].id;
  s.tabs[i].group = static_cast<std::uint8_t>(g);
  s.groups.set_collapsed(g, false);
  regroup();
  select(*s.index_of(id));
}

void App::Impl::ungroup(int g) {
  if (g < 1 || g > GroupTable::kCount) return;
  for (auto& t : s.tabs)
    if (t.group == g) t.group = 0;
  s.groups.reset(g);
  s.dirty = true;
}

}  // namespace tovra
