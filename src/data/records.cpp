// The four record files: what may be recorded, and the JSON forms on disk.
#include <limits>

#include "core/json.h"
#include "data/bookmark_tree.h"
#include "data/data_store.h"
#include "core/json_writer.h"
#include "core/internal_urls.h"

namespace tovra {
namespace {

using json::Json;

// A member read under the file rules: absent is fine (the default stays),
// present with another type or out of range rejects the record.
bool read_text(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_u64(const Json& obj, const char* key, std::uint64_t max, std::uint64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  std::uint64_t v;
  if (it->is_number_unsigned()) {
    v = it->get<std::uint64_t>();
  } else if (it->is_number_integer()) {
    auto s = it->get<std::int64_t>();
    if (s < 0) return false;
    v = static_cast<std::uint64_t>(s);
  } else {
    return false;
  }
  if (v > max) return false;
  out = v;
  return true;
}

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::optional<Visit> visit_from(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  Visit v;
  std::uint64_t n = 0;
  if (!read_text(j, "url", v.url) || !read_text(j, "title", v.title) ||
      !read_u64(j, "t", kU64Max, v.t) || !read_u64(j, "n", kU32Max, n))
    return std::nullopt;
  v.n = static_cast<std::uint32_t>(n);
  return v;
}

std::optional<Bookmark> bookmark_from(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  Bookmark b;
  if (!read_text(j, "url", b.url) || !read_text(j, "title", b.title) ||
      !read_u64(j, "t", kU64Max, b.t) || !read_u64(j, "folder", kU64Max, b.folder) ||
      !read_u64(j, "dir", kU64Max, b.dir))
    return std::nullopt;
  return b;
}

std::optional<Download> download_from(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  Download d;
  if (!read_text(j, "name", d.name) || !read_text(j, "url", d.url) ||
      !read_text(j, "path", d.path) || !read_u64(j, "t", kU64Max, d.t) ||
      !read_text(j, "state", d.state) || !read_u64(j, "size", kU64Max, d.size))
    return std::nullopt;
  return d;
}

template <typename Record, typename From>
std::optional<std::vector<Record>> parse_items(const Json& array, From from) {
  if (!array.is_array()) return std::nullopt;
  std::vector<Record> out;
  out.reserve(array.size());
  for (const auto& item : array) {
    auto rec = from(item);
    if (!rec) return std::nullopt;  // one bad record spoils the file
    out.push_back(std::move(*rec));
  }
  return out;
}

template <typename Record, typename From>
std::optional<std::vector<Record>> parse_list(std::string_view text, From from) {
  auto doc = json::parse_strict(text, /*reject_duplicates=*/false);
  if (!doc) return std::nullopt;
  return parse_items<Record>(*doc, from);
}

}  // namespace

std::optional<std::string> storable_url(std::string_view url) {
  if (url.substr(0, 7) != "http://" && url.substr(0, 8) != "https://") return std::nullopt;
  if (names_internal_origin(url)) return std::nullopt;
  url = url.substr(0, url.find('#'));
  if (url.size() > kStoredUrlMax) return std::nullopt;
  return std::string(url);
}

std::string_view storable_title(std::string_view title) {
  if (title.size() <= kStoredTitleMax) return title;
  std::size_t end = kStoredTitleMax;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xc0) == 0x80) --end;
  return title.substr(0, end);
}

// Written straight to text: a full history is 3 000 records and is saved
// on the loop thread, where a tree of JSON values would cost several times more.
std::string serialize_history(const std::vector<Visit>& list) {
  namespace jw = json_writer;
  std::string out;
  out.reserve(2 + list.size() * 160);
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Visit& v = list[i];
    if (i) out += ',';
    bool first = true;
    out += '{';
    jw::append_key(out, "url", first);
    jw::append_string(out, v.url);
    jw::append_key(out, "title", first);
    jw::append_string(out, v.title);
    jw::append_key(out, "t", first);
    jw::append_uint(out, v.t);
    jw::append_key(out, "n", first);
    jw::append_uint(out, v.n);
    out += '}';
  }
  out += ']';
  return out;
}

// Version 2 is an object, so that a reader of version 1 (a bare array of
// bookmarks) refuses it and moves it aside rather than dropping the folders.
std::string serialize_bookmarks(const std::vector<Bookmark>& list) {
  namespace jw = json_writer;
  std::string out = "{\"v\":2,\"bookmarks\":[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Bookmark& b = list[i];
    if (i) out += ',';
    bool first = true;
    out += '{';
    jw::append_key(out, "url", first);
    jw::append_string(out, b.url);
    jw::append_key(out, "title", first);
    jw::append_string(out, b.title);
    jw::append_key(out, "t", first);
    jw::append_uint(out, b.t);
    if (b.folder) {
      jw::append_key(out, "folder", first);
      jw::append_uint(out, b.folder);
    }
    if (b.dir) {
      jw::append_key(out, "dir", first);
      jw::append_uint(out, b.dir);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

std::string serialize_downloads(const std::vector<Download>& list) {
  namespace jw = json_writer;
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Download& d = list[i];
    if (i) out += ',';
    bool first = true;
    out += '{';
    jw::append_key(out, "name", first);
    jw::append_string(out, d.name);
    jw::append_key(out, "url", first);
    jw::append_string(out, d.url);
    jw::append_key(out, "path", first);
    jw::append_string(out, d.path);
    jw::append_key(out, "t", first);
    jw::append_uint(out, d.t);
    jw::append_key(out, "state", first);
    jw::append_string(out, d.state);
    jw::append_key(out, "size", first);
    jw::append_uint(out, d.size);
    out += '}';
  }
  out += ']';
  return out;
}

std::string serialize_stats(const Stats& stats) {
  return json::dump(Json{{"blocked", stats.blocked}, {"since", stats.since}});
}

std::optional<std::vector<Visit>> parse_history(std::string_view text) {
  return parse_list<Visit>(text, visit_from);
}

std::optional<std::vector<Bookmark>> parse_bookmarks(std::string_view text) {
  std::optional<std::vector<Bookmark>> out;
  auto doc = json::parse_strict(text, /*reject_duplicates=*/false);
  if (!doc) return std::nullopt;
  if (doc->is_array()) {
    out = parse_items<Bookmark>(*doc, bookmark_from);  // version 1: every bookmark at the top
  } else if (doc->is_object()) {
    auto v = doc->find("v");
    auto items = doc->find("bookmarks");
    if (v == doc->end() || !v->is_number_integer() || v->get<std::int64_t>() != 2) return std::nullopt;
    if (items == doc->end() || !items->is_array()) return std::nullopt;
    out = parse_items<Bookmark>(*items, bookmark_from);
  }
  if (out) repair_tree(*out);
  return out;
}

std::optional<std::vector<Download>> parse_downloads(std::string_view text) {
  return parse_list<Download>(text, download_from);
}

std::optional<Stats> parse_stats(std::string_view text) {
  auto doc = json::parse_strict(text, /*reject_duplicates=*/false);
  if (!doc || !doc->is_object()) return std::nullopt;
  Stats s;
  if (!read_u64(*doc, "blocked", kU64Max, s.blocked) || !read_u64(*doc, "since", kU64Max, s.since))
    return std::nullopt;
  return s;
}

}  // namespace tovra
