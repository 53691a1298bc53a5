#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/password_store.h"

namespace tovra {

class Clock;
class EventProxy;
class Vault;

// One history entry per address.
struct Visit {
  std::string url;    // as produced by storable_url
  std::string title;  // last title seen
  std::uint64_t t = 0;  // last visit, unix seconds
  std::uint32_t n = 0;  // number of visits
  bool operator==(const Visit&) const = default;
};

// One entry of the bookmark tree: a bookmark, or a folder when `dir` is set
// (its url is then "" and its title the folder's name). The list's order is
// the order within each folder.
struct Bookmark {
  std::string url;
  std::string title;  // the page title, or the host when that was empty
  std::uint64_t t = 0;  // when added
  std::uint64_t folder = 0;  // the folder it lies in; 0: the top (the bookmarks bar)
  std::uint64_t dir = 0;     // non-zero: this entry is the folder with this id
  bool is_folder() const { return dir != 0; }
  bool operator==(const Bookmark&) const = default;
};

struct Download {
  std::string name;  // last component of path, or ""
  std::string url;
  std::string path;
  std::uint64_t t = 0;  // when started
  std::string state;    // "downloading", "done", "failed", "cancelled" or "blocked"
  std::uint64_t size = 0;  // bytes: the expected total while downloading, the file's when done; 0 unknown
  // Bytes received so far. Live only: never stored, since a download does not
  // outlive the run that started it.
  std::uint64_t received = 0;
  // Live only as well: bytes a second lately (0 unknown), and whether the
  // user paused it. The sample is where the rate was last measured from.
  std::uint64_t speed = 0;
  bool paused = false;
  std::int64_t sampled_at_ms = 0;
  std::uint64_t sampled_bytes = 0;
  bool operator==(const Download&) const = default;
};

// How a running download ended. Blocked: refused before it began (a page
// that starts download after download without the user).
enum class DownloadEnd { kDone, kFailed, kCancelled, kBlocked };

struct Stats {
  std::uint64_t blocked = 0;
  std::uint64_t since = 0;  // 0 in the file means "now" at load
  bool operator==(const Stats&) const = default;
};

// How saving goes, for the toolbar: zero and "" while saves succeed.
struct SaveHealth {
  std::uint32_t failed_saves = 0;  // save_dirty calls in a row that failed
  std::string last_error;          // "<file name>: <status>" of the latest failed save
  bool operator==(const SaveHealth&) const = default;
};

// A bookmark offered by an import from another browser. `folders`: the
// names of the folders it lies in, outermost first; none puts it at the top.
struct ImportCandidate {
  std::string url;
  std::string name;
  std::vector<std::string> folders = {};
};

inline constexpr std::size_t kHistoryCap = 3000;
inline constexpr std::size_t kDownloadCap = 100;
// Pages choose their addresses (history.pushState) and titles freely; these
// bound what one record may make us keep, load and rewrite.
inline constexpr std::size_t kStoredUrlMax = 4096;    // bytes; longer addresses are not stored
inline constexpr std::size_t kStoredTitleMax = 1024;  // bytes; longer titles are cut

// What may be recorded: http(s) only, never our own pages, fragment dropped,
// at most kStoredUrlMax bytes. Nothing else is normalised (case, trailing
// slash and query are kept).
std::optional<std::string> storable_url(std::string_view url);
// The title as stored: cut to kStoredTitleMax bytes, never inside a UTF-8
// sequence.
std::string_view storable_title(std::string_view title);

// The file formats (compact JSON arrays / object). Parsing is all-or-nothing:
// one bad record rejects the whole text. Missing keys take defaults, unknown
// keys are ignored, a known key of another type or out of range is bad.
std::string serialize_history(const std::vector<Visit>& list);
std::string serialize_bookmarks(const std::vector<Bookmark>& list);
std::string serialize_downloads(const std::vector<Download>& list);
std::string serialize_stats(const Stats& stats);
std::optional<std::vector<Visit>> parse_history(std::string_view text);
std::optional<std::vector<Bookmark>> parse_bookmarks(std::string_view text);
std::optional<std::vector<Download>> parse_downloads(std::string_view text);
std::optional<Stats> parse_stats(std::string_view text);

// History, bookmarks, downloads and the blocking statistics of one profile.
// The files are loaded on first use (any call) through the vault, and written
// sealed only when dirty; a file that failed to save stays dirty.
//
// Thread rules: every member may be called from any thread, except save_dirty
// (below). One mutex guards the lists; every operation holds it for its whole
// run, and no lock but the vault's own is taken while it is held. save_dirty
// copies under it and writes the files after releasing it.
class DataStore {
 public:
  // `proxy`, when given, receives DownloadChanged after add_download (true)
  // and finish_download (false), posted after the lock is released.
  DataStore(std::string data_dir, Vault& vault, const Clock& clock, EventProxy* proxy = nullptr);
  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;

  // Loads now instead of at first use. Idempotent: every call returns the
  // first failure of the one load (a missing file is none). Each failure is
  // traced as "<file name>: <status>" and its list starts empty; a file that
  // was read but did not parse is moved aside to "<name>.invalid" before the
  // first save over it, one the vault could not open or read to ".unopened".
  // A download an earlier run left running is loaded as failed: nothing
  // resumes it, and it would otherwise show as running for ever.
  Status load();

  // --- history
  void add_visit(std::string_view url, std::string_view title);
  void set_title(std::string_view url, std::string_view title);
  void delete_visit(std::string_view url);
  void clear_history();

  // --- bookmarks
  bool is_bookmarked(std::string_view url) const;
  void toggle_bookmark(std::string_view url, std::string_view title);
  void delete_bookmark(std::string_view url);
  // Adds each storable candidate whose URL is not bookmarked yet, in order,
  // in its folders (made when missing). Returns how many were added.
  std::size_t import_bookmarks(const std::vector<ImportCandidate>& candidates);

  // --- the bookmark tree (data_store_bookmarks.cpp)
  // The bookmark of the page, if it has one.
  std::optional<Bookmark> bookmark_of(std::string_view url) const;
  // Bookmarks the page at the top unless it already is. Returns whether it
  // is bookmarked afterwards (false for what may not be stored).
  bool add_bookmark(std::string_view url, std::string_view title);
  // The bookmark editor's Done: a new name (an empty one keeps the old) and
  // the folder, at whose end it goes when it changes.
  void edit_bookmark(std::string_view url, std::string_view title, std::uint64_t folder);
  // A new folder at the end of `parent`; returns its id.
  std::uint64_t add_bookmark_folder(std::string_view name, std::uint64_t parent);
  void rename_bookmark_folder(std::uint64_t id, std::string_view name);
  // A bookmark (by address) or a folder (by id, with all it holds).
  void remove_bookmark_entry(std::string_view url, std::uint64_t dir);
  // Moves a bookmark or folder into `parent`, before `before_url` /
  // `before_dir` (at the end when that names nothing there).
  bool move_bookmark_entry(std::string_view url, std::uint64_t dir, std::uint64_t parent,
                           std::string_view before_url, std::uint64_t before_dir);

  // --- downloads
  void add_download(std::string_view url, std::string_view path);
  // A running download is named by the path it was added with: two
  // downloads of one address run side by side and end in any order.
  // Progress: `total` 0 when the size is not known. Kept in memory only: it
  // marks nothing to save.
  void download_progress(std::string_view path, std::uint64_t received, std::uint64_t total);
  // Ends the running download added with `path`; `final_path`, when given,
  // is where the file ended up, and `bytes` is what arrived.
  void finish_download(std::string_view path, const std::optional<std::string>& final_path,
                       DownloadEnd end, std::uint64_t bytes = 0);
  // True when a recorded download with exactly this path is still running.
  bool is_downloading(std::string_view path) const;
  void clear_downloads();
  bool has_download_path(std::string_view path) const;
  // The record of a download that is no longer running, named by its path;
  // nothing when there is none.
  std::optional<Download> ended_download(std::string_view path) const;
  // Drops the newest record with `path` that is not running. False when none.
  bool remove_download(std::string_view path);
  // The running download added with `path` was paused or resumed; its rate
  // starts again from the next progress.
  void download_paused(std::string_view path, bool paused);

  // --- clearing by age: every record from `since` (unix seconds) on. A
  // download still running stays.
  void clear_history_since(std::uint64_t since);
  void clear_downloads_since(std::uint64_t since);

  // --- copies for readers (page server, snapshot)
  std::vector<Visit> history() const;
  std::vector<Bookmark> bookmarks() const;
  std::vector<Download> downloads() const;
  // The first `n` entries at the top of the tree, folders too (the bookmarks bar).
  std::vector<Bookmark> first_bookmarks(std::size_t n) const;
  // Runs `fn` over the lists under the lock, without copying. `fn` must not
  // call back into the store.
  void read(const std::function<void(const std::vector<Visit>& history,
                                     const std::vector<Bookmark>& bookmarks)>& fn) const;

  // --- statistics. Safe from any thread without the store lock.
  void count_blocked();  // blocked_total + 1 and marks the statistics changed
  std::uint64_t blocked_total() const;
  std::uint64_t since() const;

  // True when a list or the statistics wait to be written.
  bool needs_save() const;
  // Writes each dirty list, and the statistics when they changed, sealed.
  // Tries every one and returns the first failure; each failure is traced as
  // "<file name>: <status>" and leaves its file dirty, so the next call
  // retries it. A damaged file that cannot be moved aside is not written over.
  // REQUIRES: one caller at a time (the event loop), so writes keep their order.
  Status save_dirty();

  // Failed saves in a row and the latest error; a save that succeeds clears
  // them. Safe from any thread.
  SaveHealth save_health() const;

  // The saved sign-ins, kept in a file of their own and written by
  // save_dirty with the lists. Thread rules are the password store's own.
  PasswordStore& passwords() { return passwords_; }
  const PasswordStore& passwords() const { return passwords_; }

 private:
  void ensure_loaded() const;  // REQUIRES: mu_ held.
  // The newest download added with `path` that is still running, or
  // nullptr. REQUIRES: mu_ held.
  Download* running_at(std::string_view path) const;
  std::uint64_t now() const;
  void post_download_changed(bool started) const;

  const std::string dir_;
  Vault& vault_;
  const Clock& clock_;
  EventProxy* const proxy_;

  mutable std::mutex mu_;
  mutable std::atomic<bool> loaded_{false};      // set once, under mu_
  mutable std::vector<Visit> history_;           // GUARDED_BY(mu_)
  mutable std::vector<Bookmark> bookmarks_;      // GUARDED_BY(mu_)
  mutable std::vector<Download> downloads_;      // GUARDED_BY(mu_)
  mutable bool history_dirty_ = false;           // GUARDED_BY(mu_)
  mutable bool bookmarks_dirty_ = false;         // GUARDED_BY(mu_)
  mutable bool downloads_dirty_ = false;         // GUARDED_BY(mu_)
  // Files that opened but did not parse: moved aside once before the first
  // write over them, so a damaged file is never silently replaced.
  mutable std::vector<std::string> unparsed_;    // GUARDED_BY(mu_)
  mutable Status load_status_;                   // GUARDED_BY(mu_), set by the load
  SaveHealth health_;                            // GUARDED_BY(mu_)

  mutable std::atomic<std::uint64_t> blocked_total_{0};
  mutable std::atomic<std::uint64_t> since_{0};
  mutable std::atomic<bool> stats_changed_{false};

  PasswordStore passwords_;
};

}  // namespace tovra
