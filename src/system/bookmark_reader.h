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

// How a browser keeps its bookmarks.
enum class BookmarkFormat { kChromiumJson, kFirefoxPlaces };

// The browsers we import from, in the order of the importable list.
struct ImportSource {
  std::string_view name;          // as used in messages: "brave", "edge", "chrome", ...
  // Linux: the browser's folder, under the user's configuration folder when
  // `in_config`, else under the home folder.
  std::string_view linux_folder;
  bool in_config = true;
  std::string_view windows_folder;  // under the local application data folder; "" for none
  std::string_view flatpak_id;      // its folder under ~/.var/app; "" for none
  std::string_view snap_name;       // its folder under ~/snap; "" for none
  // Chromium keeps the default profile in "Default"; Opera at the top.
  bool default_subfolder = true;
  BookmarkFormat format = BookmarkFormat::kChromiumJson;
};
inline constexpr ImportSource kImportSources[] = {
    {"brave", "BraveSoftware/Brave-Browser", true, "BraveSoftware\\Brave-Browser", "com.brave.Browser", "brave"},
    {"edge", "microsoft-edge", true, "Microsoft\\Edge", "com.microsoft.Edge", ""},
    {"chrome", "google-chrome", true, "Google\\Chrome", "com.google.Chrome", ""},
    {"chromium", "chromium", true, "", "org.chromium.Chromium", "chromium"},
    {"vivaldi", "vivaldi", true, "", "com.vivaldi.Vivaldi", "vivaldi"},
    {"opera", "opera", true, "", "com.opera.Opera", "opera", false},
    {"firefox", ".mozilla/firefox", false, "", "org.mozilla.firefox", "firefox", false,
     BookmarkFormat::kFirefoxPlaces},
};
// The row of kImportSources named `name`, or nullptr.
const ImportSource* import_source_named(std::string_view name);

// One browser's bookmark store as found on this computer.
struct BookmarkSource {
  std::string path;
  BookmarkFormat format = BookmarkFormat::kChromiumJson;
  bool operator==(const BookmarkSource&) const = default;
};

// Larger bookmark files are refused unread: a few thousand bookmarks take
// well under a megabyte, and the parsed document takes several times the
// file's size in memory.
inline constexpr std::size_t kMaxBookmarkFileBytes = 16u << 20;
// A file with more distinct addresses than this is refused: the store keeps
// every imported bookmark in memory and rewrites them all on each change.
inline constexpr std::size_t kMaxImportedBookmarks = 100'000;

// The folders an import walks through, each by its parent, so a bookmark's
// folder names are put together only when it is kept. A file may nest
// without end: folders deeper than kMaxImportDepth, or past kMaxImportedBookmarks
// of them, count as the folder they would lie in.
inline constexpr int kMaxImportDepth = 16;
class ImportFolders {
 public:
  // A folder named `name` inside `parent` (-1: the top); its index.
  int add(int parent, std::string name) {
    const int depth = parent < 0 ? 1 : folders_[static_cast<std::size_t>(parent)].depth + 1;
    if (depth > kMaxImportDepth || folders_.size() >= kMaxImportedBookmarks) return parent;
    folders_.push_back({parent, depth, std::move(name)});
    return static_cast<int>(folders_.size() - 1);
  }
  // The names of `folder` and the folders around it, outermost first.
  std::vector<std::string> path(int folder) const {
    std::vector<std::string> out;
    for (int f = folder; f >= 0; f = folders_[static_cast<std::size_t>(f)].parent)
      out.insert(out.begin(), folders_[static_cast<std::size_t>(f)].name);
    return out;
  }

 private:
  struct Folder {
    int parent;
    int depth;
    std::string name;
  };
  std::vector<Folder> folders_;
};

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

// Where `browser` keeps its folder on Linux, in the order they are tried:
// the native install ($XDG_CONFIG_HOME, else ~/.config, or the home folder),
// its Flatpak (~/.var/app/<id>/...), then its Snap (~/snap/<name>/common/...,
// then ~/snap/<name>/current/...). Nothing for an unknown name or no home.
std::vector<std::string> linux_browser_folders(std::string_view browser, const EnvLookup& env);

// The first of those folders that holds the browser's default profile's
// bookmarks: "[Default/]Bookmarks" for the Chromium family, for Firefox the
// places.sqlite of the default profile that profiles.ini names.
std::optional<BookmarkSource> linux_bookmark_source(std::string_view browser, const EnvLookup& env);

// The default profile's folder in a Firefox profiles.ini, relative to the
// file's folder: an [Install...] section's Default, else the [Profile...]
// with Default=1, else the only profile. Absolute paths and paths that climb
// out ("..") are refused: a profile is read only inside its own folder.
std::optional<std::string> firefox_default_profile(std::string_view ini_text);

// The bookmarks of a Firefox places.sqlite in import order: the toolbar, the
// menu, the other and the mobile bookmarks, each depth first in position
// order (folders flattened, tags left out), only addresses the store can
// keep, each once. The file is opened read-only and immutable, so the lock
// of a running Firefox neither blocks nor is disturbed; anything SQLite
// cannot read is corruption. Thread: any.
Result<std::vector<ImportCandidate>> read_firefox_places(const std::string& path);

// Reads the bookmark stores found through `source_of`. Thread: any, as long
// as `source_of` is; nothing is shared between calls.
class FileBookmarkImporter final : public BookmarkImporter {
 public:
  using SourceOf = std::function<std::optional<BookmarkSource>(std::string_view browser)>;
  explicit FileBookmarkImporter(SourceOf source_of) : source_of_(std::move(source_of)) {}

  bool available() const override { return true; }
  std::vector<std::string> importable() const override;
  // Not found for an unknown browser or a missing file; invalid argument for
  // something other than a regular file or a JSON file over
  // kMaxBookmarkFileBytes, which is not read. The file is only read.
  Result<std::vector<ImportCandidate>> read(const std::string& browser) override;

 private:
  SourceOf source_of_;
};

}  // namespace tovra
