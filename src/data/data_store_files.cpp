// Loading the record files through the vault and writing the dirty ones back.
#include <algorithm>

#include "core/files.h"
#include "core/trace.h"
#include "core/vault.h"
#include "data/data_store.h"

namespace tovra {
namespace {

constexpr const char* kHistoryFile = "history.json";
constexpr const char* kBookmarksFile = "bookmarks.json";
constexpr const char* kDownloadsFile = "downloads.json";
constexpr const char* kStatsFile = "stats.json";

}  // namespace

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

bool DataStore::needs_save() const {
  std::lock_guard lock(mu_);
  ensure_loaded();  // a first run must still get its stats.json
  if (stats_changed_.load(std::memory_order_acquire)) return true;
  return history_dirty_ || bookmarks_dirty_ || downloads_dirty_ || passwords_.needs_save();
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

  // Traced by the password store itself, never with what it holds.
  if (Status p = passwords_.save_dirty(); !p.is_ok() && first.is_ok()) {
    first = p;
    first_name = "passwords.json";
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

}  // namespace tovra
