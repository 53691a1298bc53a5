#include "data/data_store.h"

namespace tovra {

std::optional<std::string> storable_url(std::string_view) { return std::nullopt; }
std::string serialize_history(const std::vector<Visit>&) { return "[]"; }
std::string serialize_bookmarks(const std::vector<Bookmark>&) { return "[]"; }
std::string serialize_downloads(const std::vector<Download>&) { return "[]"; }
std::string serialize_stats(const Stats&) { return "{}"; }
std::optional<std::vector<Visit>> parse_history(std::string_view) { return std::nullopt; }
std::optional<std::vector<Bookmark>> parse_bookmarks(std::string_view) { return std::nullopt; }
std::optional<std::vector<Download>> parse_downloads(std::string_view) { return std::nullopt; }
std::optional<Stats> parse_stats(std::string_view) { return std::nullopt; }

DataStore::DataStore(std::string data_dir, Vault& vault, const Clock& clock, EventProxy* proxy)
    : dir_(std::move(data_dir)), vault_(vault), clock_(clock), proxy_(proxy) {}
void DataStore::load() {}
void DataStore::add_visit(std::string_view, std::string_view) {}
void DataStore::set_title(std::string_view, std::string_view) {}
void DataStore::delete_visit(std::string_view) {}
void DataStore::clear_history() {}
bool DataStore::is_bookmarked(std::string_view) const { return false; }
void DataStore::toggle_bookmark(std::string_view, std::string_view) {}
void DataStore::delete_bookmark(std::string_view) {}
std::size_t DataStore::import_bookmarks(const std::vector<ImportCandidate>&) { return 0; }
void DataStore::add_download(std::string_view, std::string_view) {}
void DataStore::finish_download(std::string_view, const std::optional<std::string>&, bool) {}
void DataStore::clear_downloads() {}
bool DataStore::has_download_path(std::string_view) const { return false; }
std::vector<Visit> DataStore::history() const { return {}; }
std::vector<Bookmark> DataStore::bookmarks() const { return {}; }
std::vector<Download> DataStore::downloads() const { return {}; }
std::vector<Bookmark> DataStore::first_bookmarks(std::size_t) const { return {}; }
void DataStore::read(const std::function<void(const std::vector<Visit>&,
                                              const std::vector<Bookmark>&)>&) const {}
void DataStore::count_blocked() {}
std::uint64_t DataStore::blocked_total() const { return 0; }
std::uint64_t DataStore::since() const { return 0; }
bool DataStore::needs_save() const { return false; }
void DataStore::save_dirty() {}
void DataStore::ensure_loaded() const {}
void DataStore::post_download_changed(bool) const {}

}  // namespace tovra
