// Tab groups 1..6: membership, collapsing, naming, colours and closing.
#include <algorithm>

#include "app/tab_strip.h"

namespace tovra {

namespace {
bool valid_group(int g) { return g >= 1 && g <= GroupTable::kCount; }
}  // namespace

std::string utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0, chars = 0;
  while (i < text.size() && chars < max_chars) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    i += len;
    ++chars;
  }
  return std::string(text.substr(0, i));
}

void TabStrip::regroup() {
  const auto keep = active_id();
  std::vector<Tab> out;
  out.reserve(s_.tabs.size());
  std::vector<bool> taken(s_.tabs.size(), false);
  for (std::size_t i = 0; i < s_.tabs.size(); ++i) {
    if (taken[i]) continue;
    const int g = s_.tabs[i].group;
    out.push_back(std::move(s_.tabs[i]));
    taken[i] = true;
    if (g == 0) continue;
    for (std::size_t j = i + 1; j < s_.tabs.size(); ++j) {
      if (taken[j] || s_.tabs[j].group != g) continue;
      out.push_back(std::move(s_.tabs[j]));
      taken[j] = true;
    }
  }
  s_.tabs = std::move(out);
  keep_active(keep);
}

void TabStrip::assign_group(std::uint64_t id, int g) {
  g = std::clamp(g, 1, GroupTable::kCount);
  const auto i = s_.index_of(id);
  if (!i) return;
  const auto keep = active_id();
  Tab t = std::move(s_.tabs[*i]);
  s_.tabs.erase(s_.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
  std::size_t at = *i;
  for (std::size_t k = s_.tabs.size(); k-- > 0;) {
    if (s_.tabs[k].group == g) {
      at = k + 1;
      break;
    }
  }
  t.group = static_cast<std::uint8_t>(g);
  s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  keep_active(keep);
  regroup();
  s_.dirty = true;
}

void TabStrip::remove_from_group(std::uint64_t id) {
  if (Tab* t = s_.find_tab(id)) {
    t->group = 0;
    s_.dirty = true;
  }
}

void TabStrip::toggle_collapse(int g) {
  if (!valid_group(g)) return;
  const bool collapsed = !s_.groups.get(g).collapsed;
  s_.groups.set_collapsed(g, collapsed);
  s_.dirty = true;
  const Tab* a = s_.active_tab();
  if (!collapsed || !a || a->group != g) return;
  for (std::size_t i = 0; i < s_.tabs.size(); ++i) {
    if (s_.tabs[i].group != g) {
      select(i);
      return;
    }
  }
  // Nothing else to show: the active tab's group cannot hide it.
  s_.groups.set_collapsed(g, false);
}

void TabStrip::rename_group(int g, std::string_view text) {
  if (!valid_group(g)) return;
  s_.groups.set_name(g, utf8_prefix(text, kGroupNameMax));
  s_.dirty = true;
}

void TabStrip::restore_group(int g, std::string_view name, bool collapsed) {
  if (valid_group(g)) s_.groups.set(g, {utf8_prefix(name, kGroupNameMax), collapsed});
}

void TabStrip::recolour_group(int g, int c) {
  if (!valid_group(g) || !valid_group(c) || c == g) return;
  if (s_.group_carried(c)) {
    // The tabs join c's run, wherever they stood before.
    const auto keep = active_id();
    std::vector<Tab> moved;
    for (auto& t : s_.tabs)
      if (t.group == g) moved.push_back(std::move(t));
    std::erase_if(s_.tabs, [g](const Tab& t) { return t.group == g; });
    std::size_t at = 0;
    for (std::size_t k = 0; k < s_.tabs.size(); ++k)
      if (s_.tabs[k].group == c) at = k + 1;
    s_.tabs.insert(s_.tabs.begin() + static_cast<std::ptrdiff_t>(at),
                   std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    keep_active(keep);
  }
  for (auto& t : s_.tabs)
    if (t.group == g) t.group = static_cast<std::uint8_t>(c);
  const GroupInfo old = s_.groups.get(g);
  s_.groups.reset(g);
  if (s_.groups.get(c).name.empty()) s_.groups.set_name(c, old.name);
  regroup();
  s_.dirty = true;
}

void TabStrip::close_group(int g, bool reset_entry) {
  if (!valid_group(g)) return;
  const std::size_t old_active = s_.active.value_or(0);
  const bool active_in_group = s_.active_tab() && s_.active_tab()->group == g;
  remove_tabs([g](const Tab& t) { return t.group == g; });
  if (reset_entry) s_.groups.reset(g);
  if (s_.tabs.empty()) {
    s_.active.reset();
    open_new_tab(new_tab_address(), false);
    return;
  }
  // A surviving active tab stays in front; otherwise its old place is used.
  if (!active_in_group && s_.active)
    select(*s_.active);
  else
    select(std::min(old_active, s_.tabs.size() - 1), std::nullopt);
}

void TabStrip::new_tab_in_group(int g) {
  if (!valid_group(g)) return;
  const std::size_t i = create_tab(new_tab_address(), "", true, false);
  const std::uint64_t id = s_.tabs[i].id;
  s_.tabs[i].group = static_cast<std::uint8_t>(g);
  s_.groups.set_collapsed(g, false);
  regroup();
  select(*s_.index_of(id));
}

void TabStrip::ungroup(int g) {
  if (!valid_group(g)) return;
  for (auto& t : s_.tabs)
    if (t.group == g) t.group = 0;
  s_.groups.reset(g);
  s_.dirty = true;
}

}  // namespace tovra
