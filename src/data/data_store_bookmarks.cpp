// The bookmark tree's operations: each holds the store's lock around one of
// the tree rules (bookmark_tree.h) and marks the bookmarks dirty when it
// changed something.
#include "core/url.h"
#include "data/bookmark_tree.h"
#include "data/data_store.h"

namespace tovra {
namespace {

constexpr std::size_t kFolderNameMax = 200;

std::string folder_name(std::string_view name) {
  std::string_view n = storable_title(name);
  if (n.size() > kFolderNameMax) n = storable_title(n.substr(0, kFolderNameMax));
  return std::string(n);
}

}  // namespace

std::optional<Bookmark> DataStore::bookmark_of(std::string_view url) const {
  auto key = storable_url(url);
  if (!key) return std::nullopt;
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (auto i = find_entry(bookmarks_, {*key, 0})) return bookmarks_[*i];
  return std::nullopt;
}

bool DataStore::add_bookmark(std::string_view url, std::string_view title) {
  auto key = storable_url(url);
  if (!key) return false;
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (find_entry(bookmarks_, {*key, 0})) return true;
  std::string shown = title.empty() ? host_of(*key) : std::string(storable_title(title));
  bookmarks_.push_back({*key, std::move(shown), now()});
  bookmarks_dirty_ = true;
  return true;
}

void DataStore::edit_bookmark(std::string_view url, std::string_view title, std::uint64_t folder) {
  auto key = storable_url(url);
  if (!key) return;
  std::lock_guard lock(mu_);
  ensure_loaded();
  auto i = find_entry(bookmarks_, {*key, 0});
  if (!i) return;
  if (!title.empty() && bookmarks_[*i].title != title) {
    bookmarks_[*i].title = std::string(storable_title(title));
    bookmarks_dirty_ = true;
  }
  if (bookmarks_[*i].folder != folder && move_entry(bookmarks_, {*key, 0}, folder, std::nullopt))
    bookmarks_dirty_ = true;
}

std::uint64_t DataStore::add_bookmark_folder(std::string_view name, std::uint64_t parent) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  bookmarks_dirty_ = true;
  return add_folder(bookmarks_, folder_name(name), parent, now());
}

void DataStore::rename_bookmark_folder(std::uint64_t id, std::string_view name) {
  if (id == 0 || name.empty()) return;
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (auto i = find_entry(bookmarks_, {"", id})) {
    bookmarks_[*i].title = folder_name(name);
    bookmarks_dirty_ = true;
  }
}

void DataStore::remove_bookmark_entry(std::string_view url, std::uint64_t dir) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (remove_entry(bookmarks_, {std::string(url), dir}) > 0) bookmarks_dirty_ = true;
}

bool DataStore::move_bookmark_entry(std::string_view url, std::uint64_t dir, std::uint64_t parent,
                                    std::string_view before_url, std::uint64_t before_dir) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::optional<BookmarkRef> before;
  if (before_dir != 0 || !before_url.empty()) before = BookmarkRef{std::string(before_url), before_dir};
  if (!move_entry(bookmarks_, {std::string(url), dir}, parent, before)) return false;
  bookmarks_dirty_ = true;
  return true;
}

}  // namespace tovra
