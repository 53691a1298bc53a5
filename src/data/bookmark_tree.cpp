#include "data/bookmark_tree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tovra {
namespace {

// True when folder `id` is `ancestor` or lies somewhere below it.
bool within(const std::vector<Bookmark>& list, std::uint64_t id, std::uint64_t ancestor) {
  std::unordered_set<std::uint64_t> seen;
  while (id != 0 && seen.insert(id).second) {
    if (id == ancestor) return true;
    auto it = std::find_if(list.begin(), list.end(), [&](const Bookmark& b) { return b.dir == id; });
    if (it == list.end()) return false;
    id = it->folder;
  }
  return false;
}

// The folder ids at or below `id`.
std::unordered_set<std::uint64_t> subtree(const std::vector<Bookmark>& list, std::uint64_t id) {
  std::unordered_set<std::uint64_t> out{id};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& b : list)
      if (b.is_folder() && out.count(b.folder) && out.insert(b.dir).second) grew = true;
  }
  return out;
}

}  // namespace

std::optional<std::size_t> find_entry(const std::vector<Bookmark>& list, const BookmarkRef& ref) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Bookmark& b = list[i];
    if (ref.dir != 0 ? b.dir == ref.dir : (!b.is_folder() && !ref.url.empty() && b.url == ref.url)) return i;
  }
  return std::nullopt;
}

bool folder_exists(const std::vector<Bookmark>& list, std::uint64_t id) {
  return id == 0 || find_entry(list, {"", id}).has_value();
}

std::uint64_t add_folder(std::vector<Bookmark>& list, std::string_view name, std::uint64_t parent,
                         std::uint64_t now) {
  std::uint64_t id = 1;
  for (const auto& b : list) id = std::max(id, b.dir + 1);
  if (!folder_exists(list, parent)) parent = 0;
  list.push_back({"", std::string(name), now, parent, id});
  return id;
}

bool move_entry(std::vector<Bookmark>& list, const BookmarkRef& item, std::uint64_t parent,
                const std::optional<BookmarkRef>& before) {
  auto from = find_entry(list, item);
  if (!from || !folder_exists(list, parent)) return false;
  if (list[*from].is_folder() && within(list, parent, list[*from].dir)) return false;
  // Only entries of one folder are ordered against each other, so a folder's
  // contents need not move with it.
  Bookmark moving = std::move(list[*from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
  moving.folder = parent;
  std::size_t at = list.size();
  if (before) {
    if (auto b = find_entry(list, *before); b && list[*b].folder == parent) at = *b;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
  return true;
}

std::size_t remove_entry(std::vector<Bookmark>& list, const BookmarkRef& ref) {
  auto i = find_entry(list, ref);
  if (!i) return 0;
  if (!list[*i].is_folder()) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*i));
    return 1;
  }
  auto ids = subtree(list, list[*i].dir);
  const std::size_t before = list.size();
  std::erase_if(list, [&](const Bookmark& b) { return ids.count(b.dir) || (b.folder != 0 && ids.count(b.folder)); });
  return before - list.size();
}

std::vector<std::string> folder_path(const std::vector<Bookmark>& list, std::uint64_t id) {
  std::vector<std::string> out;
  std::unordered_set<std::uint64_t> seen;
  while (id != 0 && seen.insert(id).second) {
    auto i = find_entry(list, {"", id});
    if (!i) break;
    out.insert(out.begin(), list[*i].title);
    id = list[*i].folder;
  }
  return out;
}

bool repair_tree(std::vector<Bookmark>& list) {
  bool changed = false;
  std::unordered_set<std::uint64_t> ids;
  for (auto& b : list) {
    if (!b.is_folder()) continue;
    if (!ids.insert(b.dir).second) {
      b.dir = 0;  // a second folder of one id: keep it as an entry, never lose what it held
      changed = true;
    }
  }
  for (auto& b : list) {
    if (b.is_folder()) b.url.clear();
    if (b.folder != 0 && (!ids.count(b.folder) || (b.is_folder() && within(list, b.folder, b.dir)))) {
      b.folder = 0;
      changed = true;
    }
  }
  return changed;
}

std::uint64_t folder_named(std::vector<Bookmark>& list, std::string_view name, std::uint64_t parent,
                           std::uint64_t now) {
  for (const auto& b : list)
    if (b.is_folder() && b.folder == parent && b.title == name) return b.dir;
  return add_folder(list, name, parent, now);
}

}  // namespace tovra
