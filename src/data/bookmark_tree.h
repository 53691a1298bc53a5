#pragma once
// The bookmark tree kept as one ordered list (see Bookmark): folders and
// bookmarks in their parent's order. Pure functions over the list, so the
// store holds its lock around each and the rules are tested alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_store.h"

namespace tovra {

// An entry named by what the pages send: a bookmark by its address, a folder
// by its id.
struct BookmarkRef {
  std::string url;
  std::uint64_t dir = 0;
};

// The index of the entry, or nothing.
std::optional<std::size_t> find_entry(const std::vector<Bookmark>& list, const BookmarkRef& ref);

// True when folder `id` exists (0, the top, always does).
bool folder_exists(const std::vector<Bookmark>& list, std::uint64_t id);

// A new folder at the end of `parent` (the top when it does not exist).
// Returns its id: one more than the largest in use.
std::uint64_t add_folder(std::vector<Bookmark>& list, std::string_view name, std::uint64_t parent,
                         std::uint64_t now);

// Moves the entry into folder `parent`, just before the sibling `before`
// (at the end when `before` is none or not in that folder). Refused (false)
// for a missing entry or folder, and for a folder moved into itself or below
// itself. A folder moves with everything in it.
bool move_entry(std::vector<Bookmark>& list, const BookmarkRef& item, std::uint64_t parent,
                const std::optional<BookmarkRef>& before);

// Removes the entry; a folder goes with everything below it. Returns how many
// entries went.
std::size_t remove_entry(std::vector<Bookmark>& list, const BookmarkRef& ref);

// The folder's path of names from the top, for showing where a bookmark is.
std::vector<std::string> folder_path(const std::vector<Bookmark>& list, std::uint64_t id);

// Entries whose folder no longer exists move to the top, and a folder loop
// (only a damaged or hand-edited file has one) is broken there, so every
// entry stays reachable. Returns whether anything changed.
bool repair_tree(std::vector<Bookmark>& list);

// The id of the folder named `name` directly in `parent`, made when missing.
std::uint64_t folder_named(std::vector<Bookmark>& list, std::string_view name, std::uint64_t parent,
                           std::uint64_t now);

}  // namespace tovra
