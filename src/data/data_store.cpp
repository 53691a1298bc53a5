#include "data/data_store.h"

#include "data/bookmark_tree.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "api/events.h"
#include "core/clock.h"
#include "core/internal_urls.h"

namespace tovra {
namespace {

std::string last_component(std::string_view path) {
  return std::filesystem::path(std::string(path)).filename().string();
}

const char* state_name(DownloadEnd end) {
  switch (end) {
    case DownloadEnd::kDone: return "done";
    case DownloadEnd::kCancelled: return "cancelled";
    case DownloadEnd::kBlocked: return "blocked";
    case DownloadEnd::kFailed: break;
  }
  return "failed";
}

}  // namespace

DataStore::DataStore(std::string data_dir, Vault& vault, const Clock& clock, EventProxy* proxy)
    : dir_(std::move(data_dir)), vault_(vault), clock_(clock), proxy_(proxy), passwords_(dir_, vault, clock) {}

std::uint64_t DataStore::now() const {
  auto s = clock_.unix_seconds();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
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
                     [&](const Bookmark& b) { return !b.is_folder() && b.url == *key; });
}

void DataStore::toggle_bookmark(std::string_view url, std::string_view title) {
  auto key = storable_url(url);
  if (!key) return;
  std::lock_guard lock(mu_);
  ensure_loaded();
  bookmarks_dirty_ = true;
  auto it = std::find_if(bookmarks_.begin(), bookmarks_.end(),
                         [&](const Bookmark& b) { return !b.is_folder() && b.url == *key; });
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
  std::erase_if(bookmarks_, [&](const Bookmark& b) { return !b.is_folder() && b.url == url; });
  bookmarks_dirty_ = true;
}

std::size_t DataStore::import_bookmarks(const std::vector<ImportCandidate>& candidates) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::size_t added = 0;
  std::uint64_t t = now();
  // A set, not a scan per candidate: an import brings tens of thousands.
  std::unordered_set<std::string> present;
  present.reserve(bookmarks_.size() + candidates.size());
  for (const Bookmark& b : bookmarks_)
    if (!b.is_folder()) present.insert(b.url);
  for (const auto& c : candidates) {
    auto key = storable_url(c.url);
    if (!key || !present.insert(*key).second) continue;
    std::string title = c.name.empty() ? host_of(*key) : std::string(storable_title(c.name));
    // The other browser's folders come along, merged with ours of the same name.
    std::uint64_t folder = 0;
    for (const auto& name : c.folders)
      folder = folder_named(bookmarks_, storable_title(name.empty() ? std::string_view("…") : name), folder, t);
    bookmarks_.push_back({*key, std::move(title), t, folder});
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

Download* DataStore::running_at(std::string_view path) const {
  for (auto it = downloads_.rbegin(); it != downloads_.rend(); ++it)
    if (it->path == path && it->state == "downloading") return &*it;
  return nullptr;
}

void DataStore::download_progress(std::string_view path, std::uint64_t received,
                                  std::uint64_t total) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  Download* d = running_at(path);
  if (!d) return;
  // The rate is measured over at least a second, smoothed, so that bursts of
  // progress reports do not make the time left jump about.
  constexpr std::int64_t kWindowMs = 1000;
  const std::int64_t at = clock_.now_ms();
  if (d->sampled_at_ms == 0 || received < d->sampled_bytes) {
    d->sampled_at_ms = at;
    d->sampled_bytes = received;
  } else if (at - d->sampled_at_ms >= kWindowMs) {
    const auto rate = static_cast<std::uint64_t>(static_cast<double>(received - d->sampled_bytes) * 1000.0 /
                                                 static_cast<double>(at - d->sampled_at_ms));
    d->speed = d->speed == 0 ? rate : (d->speed + rate) / 2;
    d->sampled_at_ms = at;
    d->sampled_bytes = received;
  }
  d->received = received;
  d->size = total;
}

void DataStore::download_paused(std::string_view path, bool paused) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  Download* d = running_at(path);
  if (!d) return;
  d->paused = paused;
  d->speed = 0;
  d->sampled_at_ms = 0;
}

std::optional<Download> DataStore::ended_download(std::string_view path) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  for (auto it = downloads_.rbegin(); it != downloads_.rend(); ++it)
    if (it->path == path && it->state != "downloading") return *it;
  return std::nullopt;
}

bool DataStore::remove_download(std::string_view path) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  for (auto it = downloads_.rbegin(); it != downloads_.rend(); ++it) {
    if (it->path != path || it->state == "downloading") continue;
    downloads_.erase(std::next(it).base());
    downloads_dirty_ = true;
    return true;
  }
  return false;
}

void DataStore::clear_history_since(std::uint64_t since) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (std::erase_if(history_, [since](const Visit& v) { return v.t >= since; }) > 0) history_dirty_ = true;
}

void DataStore::clear_downloads_since(std::uint64_t since) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  const auto gone = std::erase_if(
      downloads_, [since](const Download& d) { return d.t >= since && d.state != "downloading"; });
  if (gone > 0) downloads_dirty_ = true;
}

void DataStore::finish_download(std::string_view path, const std::optional<std::string>& final_path,
                                DownloadEnd end, std::uint64_t bytes) {
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    if (Download* d = running_at(path)) {
      d->state = state_name(end);
      if (final_path) {
        d->path = *final_path;
        if (auto name = last_component(*final_path); !name.empty()) d->name = std::move(name);
      }
      // A finished file's size is what arrived; an unfinished one keeps none.
      d->size = end == DownloadEnd::kDone ? (bytes != 0 ? bytes : d->received) : 0;
      d->received = 0;
      d->speed = 0;
      d->paused = false;
      downloads_dirty_ = true;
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
  return running_at(path) != nullptr;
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
  std::vector<Bookmark> out;
  for (const auto& b : bookmarks_) {
    if (out.size() >= n) break;
    if (b.folder == 0) out.push_back(b);
  }
  return out;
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

void DataStore::post_download_changed(bool started) const {
  if (proxy_ != nullptr) proxy_->post(AppEvent::download_changed(started));
}

}  // namespace tovra
