#include "data/data_store.h"

#include <algorithm>
#include <filesystem>

#include "api/events.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/trace.h"
#include "core/vault.h"
#include "core/internal_urls.h"

namespace tovra {
namespace {

constexpr const char* kHistoryFile = "history.json";
constexpr const char* kBookmarksFile = "bookmarks.json";
constexpr const char* kDownloadsFile = "downloads.json";
constexpr const char* kStatsFile = "stats.json";

std::string last_component(std::string_view path) {
  return std::filesystem::path(std::string(path)).filename().string();
}

}  // namespace

DataStore::DataStore(std::string data_dir, Vault& vault, const Clock& clock, EventProxy* proxy)
    : dir_(std::move(data_dir)), vault_(vault), clock_(clock), proxy_(proxy) {}

std::uint64_t DataStore::now() const {
  auto s = clock_.unix_seconds();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

Status DataStore::load() {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return load_status_;
}

void DataStore::ensure_loaded() const {
  if (loaded_.load(std::memory_order_acquire)) return;

  // Loads one file into `out`; returns whether it is missing.
  auto load_file = [&](const char* name, auto parse, auto& out) -> bool {
    std::string path = files::join(dir_, name);
    auto text = vault_.read_sealed(path);
    Status s = text.status();
    if (text) {
      if (auto parsed = parse(*text)) {
        out = std::move(*parsed);
        return false;
      }
      unparsed_.push_back(path);
      s = Status::corruption(path + " does not parse");
    }
    if (s.is_not_found()) return true;
    // The list starts empty. What the vault could not open or read, it keeps
    // from being written over; what did not parse is moved aside here (unparsed_).
    trace_status(name, s);
    if (load_status_.is_ok()) load_status_ = s;
    return false;
  };

  Stats stats;
  const bool stats_missing = load_file(kStatsFile, parse_stats, stats);
  blocked_total_.fetch_add(stats.blocked, std::memory_order_relaxed);
  since_.store(stats.since != 0 ? stats.since : now(), std::memory_order_relaxed);
  // A first run writes stats.json at its first save, so `since` is kept.
  if (stats_missing) stats_changed_.store(true, std::memory_order_relaxed);

  load_file(kHistoryFile, parse_history, history_);
  load_file(kBookmarksFile, parse_bookmarks, bookmarks_);
  load_file(kDownloadsFile, parse_downloads, downloads_);
  history_dirty_ = bookmarks_dirty_ = downloads_dirty_ = false;
  for (Download& d : downloads_) {
    if (d.state != "downloading") continue;
    d.state = "failed";
    d.size = 0;
    downloads_dirty_ = true;
  }
  loaded_.store(true, std::memory_order_release);
}

void DataStore::add_visit(std::string_view url, std::string_view title) {
  auto key = storable_url(url);
  if (!key) return;
  title = storable_title(title);
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::uint64_t t = now();
  auto it = std::find_if(history_.begin(), history_.end(),
                         [&](const Visit& v) { return v.url == *key; });
  if (it != history_.end()) {
    it->t = t;
    it->n += 1;
    if (!title.empty()) it->title = std::string(title);
  } else {
    history_.push_back({*key, std::string(title), t, 1});
    if (history_.size() > kHistoryCap) {
      // The least recently visited go first; the list stays in time order.
      // After the first trim it usually is in order already: skip the sort.
      auto older = [](const Visit& a, const Visit& b) { return a.t < b.t; };
      if (!std::is_sorted(history_.begin(), history_.end(), older)) {
        std::stable_sort(history_.begin(), history_.end(), older);
      }
      history_.erase(history_.begin(),
                     history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - kHistoryCap));
    }
  }
  history_dirty_ = true;
}

void DataStore::set_title(std::string_view url, std::string_view title) {
  if (title.empty()) return;
  auto key = storable_url(url);
  if (!key) return;
  title = storable_title(title);
  std::lock_guard lock(mu_);
  ensure_loaded();
  for (auto& v : history_) {
    if (v.url != *key) continue;
    if (v.title != title) {
      v.title = std::string(title);
      history_dirty_ = true;
    }
    return;
  }
}

void DataStore::delete_visit(std::string_view url) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::erase_if(history_, [&](const Visit& v) { return v.url == url; });
  history_dirty_ = true;
}

void DataStore::clear_history() {
  std::lock_guard lock(mu_);
  ensure_loaded();
  history_.clear();
  history_dirty_ = true;
}

bool DataStore::is_bookmarked(std::string_view url) const {
  auto key = storable_url(url);
  if (!key) return false;
  std::lock_guard lock(mu_);
  ensure_loaded();
  return std::any_of(bookmarks_.begin(), bookmarks_.end(),
                     [&](const Bookmark& b) { return b.url == *key; });
}

void DataStore::toggle_bookmark(std::string_view url, std::string_view title) {
  auto key = storable_url(url);
  if (!key) return;
  std::lock_guard lock(mu_);
  ensure_loaded();
  bookmarks_dirty_ = true;
  auto it = std::find_if(bookmarks_.begin(), bookmarks_.end(),
                         [&](const Bookmark& b) { return b.url == *key; });
  if (it != bookmarks_.end()) {
    bookmarks_.erase(it);
    return;
  }
  std::string shown = title.empty() ? host_of(*key) : std::string(storable_title(title));
  bookmarks_.push_back({*key, std::move(shown), now()});
}

void DataStore::delete_bookmark(std::string_view url) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::erase_if(bookmarks_, [&](const Bookmark& b) { return b.url == url; });
  bookmarks_dirty_ = true;
}

std::size_t DataStore::import_bookmarks(const std::vector<ImportCandidate>& candidates) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::size_t added = 0;
  std::uint64_t t = now();
  for (const auto& c : candidates) {
    auto key = storable_url(c.url);
    if (!key) continue;
    bool present = std::any_of(bookmarks_.begin(), bookmarks_.end(),
                               [&](const Bookmark& b) { return b.url == *key; });
    if (present) continue;
    std::string title = c.name.empty() ? host_of(*key) : std::string(storable_title(c.name));
    bookmarks_.push_back({*key, std::move(title), t});
    ++added;
  }
  if (added > 0) bookmarks_dirty_ = true;
  return added;
}

void DataStore::add_download(std::string_view url, std::string_view path) {
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    // A download's address can be a whole data: URL; keep no more of it
    // than of any other address.
    if (url.size() > kStoredUrlMax) url = {};
    downloads_.push_back(
        {last_component(path), std::string(url), std::string(path), now(), "downloading"});
    if (downloads_.size() > kDownloadCap) downloads_.erase(downloads_.begin());
    downloads_dirty_ = true;
  }
  post_download_changed(true);
}

void DataStore::download_progress(std::string_view url, std::uint64_t received,
                                  std::uint64_t total) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (url.size() > kStoredUrlMax) url = {};  // as add_download stored it
  for (auto it = downloads_.rbegin(); it != downloads_.rend(); ++it) {
    if (it->url != url || it->state != "downloading") continue;
    it->received = received;
    it->size = total;
    break;
  }
}

void DataStore::finish_download(std::string_view url, const std::optional<std::string>& final_path,
                                DownloadEnd end, std::uint64_t bytes) {
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    // The newest matching record: two downloads of one address finish newest first.
    if (url.size() > kStoredUrlMax) url = {};  // as add_download stored it
    for (auto it = downloads_.rbegin(); it != downloads_.rend(); ++it) {
      if (it->url != url || it->state != "downloading") continue;
      it->state = end == DownloadEnd::kDone ? "done" : end == DownloadEnd::kCancelled ? "cancelled" : "failed";
      if (final_path) {
        it->path = *final_path;
        if (auto name = last_component(*final_path); !name.empty()) it->name = std::move(name);
      }
      // A finished file's size is what arrived; an unfinished one keeps none.
      it->size = end == DownloadEnd::kDone ? (bytes != 0 ? bytes : it->received) : 0;
      it->received = 0;
      downloads_dirty_ = true;
      break;
    }
  }
  post_download_changed(false);
}

void DataStore::clear_downloads() {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::erase_if(downloads_, [](const Download& d) { return d.state != "downloading"; });
  downloads_dirty_ = true;
}

bool DataStore::has_download_path(std::string_view path) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return std::any_of(downloads_.begin(), downloads_.end(),
                     [&](const Download& d) { return d.path == path; });
}

bool DataStore::is_downloading(std::string_view path) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return std::any_of(downloads_.begin(), downloads_.end(), [&](const Download& d) {
    return d.path == path && d.state == "downloading";
  });
}

std::vector<Visit> DataStore::history() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return history_;
}

std::vector<Bookmark> DataStore::bookmarks() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return bookmarks_;
}

std::vector<Download> DataStore::downloads() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return downloads_;
}

std::vector<Bookmark> DataStore::first_bookmarks(std::size_t n) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  auto end = bookmarks_.begin() + static_cast<std::ptrdiff_t>(std::min(n, bookmarks_.size()));
  return {bookmarks_.begin(), end};
}

void DataStore::read(const std::function<void(const std::vector<Visit>&,
                                              const std::vector<Bookmark>&)>& fn) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  fn(history_, bookmarks_);
}

void DataStore::count_blocked() {
  blocked_total_.fetch_add(1, std::memory_order_relaxed);
  stats_changed_.store(true, std::memory_order_release);
}

std::uint64_t DataStore::blocked_total() const {
  if (!loaded_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mu_);
    ensure_loaded();
  }
  return blocked_total_.load(std::memory_order_relaxed);
}

std::uint64_t DataStore::since() const {
  if (!loaded_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mu_);
    ensure_loaded();
  }
  return since_.load(std::memory_order_relaxed);
}

bool DataStore::needs_save() const {
  std::lock_guard lock(mu_);
  ensure_loaded();  // a first run must still get its stats.json
  if (stats_changed_.load(std::memory_order_acquire)) return true;
  return history_dirty_ || bookmarks_dirty_ || downloads_dirty_;
}

Status DataStore::save_dirty() {
  struct Pending {
    const char* name;
    bool* dirty;  // nullptr for the statistics, whose flag is atomic
    std::string path;
    std::string text;
    bool unparsed = false;
  };
  std::vector<Pending> writes;
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    // Cleared now, so a change made while the file is written marks it again.
    auto queue = [&](bool& dirty, const char* name, auto serialize, const auto& list) {
      if (!dirty) return;
      dirty = false;
      writes.push_back({name, &dirty, files::join(dir_, name), serialize(list)});
    };
    queue(history_dirty_, kHistoryFile, serialize_history, history_);
    queue(bookmarks_dirty_, kBookmarksFile, serialize_bookmarks, bookmarks_);
    queue(downloads_dirty_, kDownloadsFile, serialize_downloads, downloads_);
    if (stats_changed_.exchange(false, std::memory_order_acq_rel)) {
      Stats s{blocked_total_.load(std::memory_order_relaxed), since_.load(std::memory_order_relaxed)};
      writes.push_back({kStatsFile, nullptr, files::join(dir_, kStatsFile), serialize_stats(s)});
    }
    for (auto& w : writes) {
      w.unparsed = std::find(unparsed_.begin(), unparsed_.end(), w.path) != unparsed_.end();
    }
  }

  // The lists are copied out; the files are written outside the lock.
  // REQUIRES: one caller at a time (the event loop), so writes stay in order.
  Status first;
  const char* first_name = nullptr;
  std::vector<const Pending*> failed;
  std::vector<std::string> set_aside;
  for (const auto& w : writes) {
    Status s;
    if (w.unparsed) {
      // A damaged file is moved aside once, just before the first write over it.
      auto moved = files::move_aside(w.path, "invalid");
      if (moved) trace(std::string("data: kept ") + w.name + " as " + *moved);
      if (moved || moved.status().is_not_found()) {
        set_aside.push_back(w.path);
      } else {
        s = Status::io_error("not saved, to keep the file that did not parse: " +
                             moved.status().message());
      }
    }
    if (s.is_ok()) s = vault_.write_sealed(w.path, w.text);
    if (s.is_ok()) continue;
    trace_status(w.name, s);
    failed.push_back(&w);
    if (first.is_ok()) {
      first = s;
      first_name = w.name;
    }
  }

  std::lock_guard lock(mu_);
  for (const auto& path : set_aside) std::erase(unparsed_, path);
  for (const Pending* w : failed) {
    if (w->dirty != nullptr) {
      *w->dirty = true;
    } else {
      stats_changed_.store(true, std::memory_order_release);
    }
  }
  if (first.is_ok()) {
    health_ = {};
  } else {
    health_.failed_saves += 1;
    health_.last_error = std::string(first_name) + ": " + first.to_string();
  }
  return first;
}

SaveHealth DataStore::save_health() const {
  std::lock_guard lock(mu_);
  return health_;
}

void DataStore::post_download_changed(bool started) const {
  if (proxy_ != nullptr) proxy_->post(AppEvent::download_changed(started));
}

}  // namespace tovra
