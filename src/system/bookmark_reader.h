#pragma once
// Bookmark import from the other Chromium-based browsers of this user: where
// their bookmark files live, and the reader of that file's JSON.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/scripted_run.h"  // EnvLookup
#include "core/status.h"
#include "data/bookmark_import.h"
#include "data/data_store.h"

namespace tovra {

// The browsers we import from, in the order of the importable list.
struct ImportSource {
  std::string_view name;          // as used in messages: "brave", "edge", "chrome"
  std::string_view linux_folder;  // under the user's configuration folder
  std::string_view windows_folder;  // under the local application data folder
};
inline constexpr ImportSource kImportSources[] = {
    {"brave", "BraveSoftware/Brave-Browser", "BraveSoftware\\Brave-Browser"},
    {"edge", "microsoft-edge", "Microsoft\\Edge"},
    {"chrome", "google-chrome", "Google\\Chrome"},
};

// Larger bookmark files are refused unread: a few thousand bookmarks take
// well under a megabyte, and the parsed document takes several times the
// file's size in memory.
inline constexpr std::size_t kMaxBookmarkFileBytes = 16u << 20;
// A file with more distinct addresses than this is refused: the store keeps
// every imported bookmark in memory and rewrites them all on each change.
inline constexpr std::size_t kMaxImportedBookmarks = 100'000;

// The default profile's bookmark file on Linux: $XDG_CONFIG_HOME (else
// $HOME/.config) + folder + "Default/Bookmarks". Nothing for an unknown name
// or when neither variable is set.
std::optional<std::string> linux_bookmarks_path(std::string_view browser, const EnvLookup& env);

// The same on Windows: local application data + folder + "User Data\Default\Bookmarks".
std::optional<std::string> windows_bookmarks_path(std::string_view browser,
                                                  std::string_view local_app_data);

// The (address, name) pairs of a bookmark file, in import order: the values
// of `roots` by ascending key, each walked depth first, a node before its
// children; a node counts when its `type` is "url" and its `url` is text
// the store can keep (storable_url), and only the first node of each stored
// address counts. Addresses are returned as written. Corruption when the
// text is not JSON; an empty list when there is no `roots` object; invalid
// argument when more than kMaxImportedBookmarks addresses would be taken.
// Thread: any (no shared state).
Result<std::vector<ImportCandidate>> parse_bookmark_file(std::string_view text);

// Reads the bookmark files found through `path_of`. Thread: any, as long as
// `path_of` is; nothing is shared between calls.
class FileBookmarkImporter final : public BookmarkImporter {
 public:
  using PathOf = std::function<std::optional<std::string>(std::string_view browser)>;
  explicit FileBookmarkImporter(PathOf path_of) : path_of_(std::move(path_of)) {}

  bool available() const override { return true; }
  std::vector<std::string> importable() const override;
  // Not found for an unknown browser or a missing file; invalid argument for
  // something other than a regular file or one over kMaxBookmarkFileBytes,
  // which is not read. The file is only read.
  Result<std::vector<ImportCandidate>> read(const std::string& browser) override;

 private:
  PathOf path_of_;
};

}  // namespace tovra
