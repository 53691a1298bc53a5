#include "app/app_state.h"

namespace tovra {

const char* tab_state_name(TabState s) {
  switch (s) {
    case TabState::kAwake: return "awake";
    case TabState::kAsleep: return "asleep";
    case TabState::kOff: return "off";
  }
  return "off";
}

GroupInfo GroupTable::get(int n) const {
  if (n < 1 || n > kCount) return {};
  std::lock_guard lock(mu_);
  return entries_[n];
}

void GroupTable::set(int n, GroupInfo info) {
  if (n < 1 || n > kCount) return;
  std::lock_guard lock(mu_);
  entries_[n] = std::move(info);
}

void GroupTable::set_name(int n, std::string name) {
  if (n < 1 || n > kCount) return;
  std::lock_guard lock(mu_);
  entries_[n].name = std::move(name);
}

void GroupTable::set_collapsed(int n, bool collapsed) {
  if (n < 1 || n > kCount) return;
  std::lock_guard lock(mu_);
  entries_[n].collapsed = collapsed;
}

void GroupTable::reset(int n) { set(n, GroupInfo{}); }

Tab* AppState::find_tab(std::uint64_t id) {
  for (auto& t : tabs)
    if (t.id == id) return &t;
  return nullptr;
}

const Tab* AppState::find_tab(std::uint64_t id) const {
  for (const auto& t : tabs)
    if (t.id == id) return &t;
  return nullptr;
}

std::optional<std::size_t> AppState::index_of(std::uint64_t id) const {
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].id == id) return i;
  return std::nullopt;
}

Tab* AppState::active_tab() {
  return active && *active < tabs.size() ? &tabs[*active] : nullptr;
}

const Tab* AppState::active_tab() const {
  return active && *active < tabs.size() ? &tabs[*active] : nullptr;
}

bool AppState::group_carried(int n) const {
  for (const auto& t : tabs)
    if (t.group == n) return true;
  return false;
}

}  // namespace tovra
