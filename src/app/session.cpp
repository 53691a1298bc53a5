#include "app/session.h"

#include "app/app_state.h"
#include "core/json.h"
#include "core/internal_urls.h"

namespace tovra {

using json::Json;

bool tab_is_saved(const Tab& tab) {
  return !tab.is_private && tab.url.size() >= 4 && tab.url.rfind("http", 0) == 0 &&
         !is_internal(tab.url);
}

std::string savable_icon(std::string_view icon) {
  const bool web = icon.starts_with("https://") || icon.starts_with("http://");
  return web && icon.size() <= kSavedIconMax ? std::string(icon) : std::string();
}

std::string savable_history(std::string_view history) {
  return history.size() <= kSavedHistoryMax ? std::string(history) : std::string();
}

Session session_from_state(const AppState& state) {
  Session s;
  for (const auto& t : state.tabs) {
    if (!tab_is_saved(t)) continue;
    // A live page's list is read now: it holds where the user scrolled to.
    const std::string history = t.webview ? t.webview->history_state() : t.history;
    s.tabs.push_back({t.url, t.title, t.pinned, t.group, savable_icon(t.icon), savable_history(history)});
  }
  s.active = state.active.value_or(0);
  for (int n = 1; n <= GroupTable::kCount; ++n) {
    if (!state.group_carried(n)) continue;
    GroupInfo g = state.groups.get(n);
    s.groups.push_back({n, g.name, g.collapsed});
  }
  return s;
}

std::string serialize_session(const Session& session) {
  Json tabs = Json::array();
  for (const auto& t : session.tabs) {
    Json o = Json::object();
    o["url"] = t.url;
    o["title"] = t.title;
    o["pinned"] = t.pinned;
    o["group"] = t.group;
    if (!t.icon.empty()) o["icon"] = t.icon;
    if (!t.history.empty()) o["hist"] = t.history;
    tabs.push_back(std::move(o));
  }
  Json groups = Json::array();
  for (const auto& g : session.groups) {
    Json o = Json::object();
    o["n"] = g.n;
    o["name"] = g.name;
    o["collapsed"] = g.collapsed;
    groups.push_back(std::move(o));
  }
  Json root = Json::object();
  root["tabs"] = std::move(tabs);
  root["active"] = session.active;
  root["groups"] = std::move(groups);
  root["v"] = kSessionVersion;
  return json::dump(root);
}

namespace {

// A record's member by name (object form) or by position (array form).
// Nothing when absent; `bad` is set when the record is neither form.
const Json* member(const Json& rec, const char* key, std::size_t index) {
  if (rec.is_object()) {
    auto it = rec.find(key);
    return it == rec.end() ? nullptr : &*it;
  }
  if (rec.is_array()) return index < rec.size() ? &rec[index] : nullptr;
  return nullptr;
}

bool read_string(const Json* v, std::string& out) {
  if (!v) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool read_bool(const Json* v, bool& out) {
  if (!v) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

bool read_uint(const Json* v, std::uint64_t& out) {
  if (!v) return true;
  if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<std::int64_t>() >= 0))
    return false;
  out = v->get<std::uint64_t>();
  return true;
}

std::optional<SavedTab> parse_tab(const Json& rec, std::uint64_t version) {
  if (!rec.is_object() && !rec.is_array()) return std::nullopt;
  SavedTab t;
  std::uint64_t group = 0;
  if (!read_string(member(rec, "url", 0), t.url) || !read_string(member(rec, "title", 1), t.title) ||
      !read_bool(member(rec, "pinned", 2), t.pinned) || !read_uint(member(rec, "group", 3), group))
    return std::nullopt;
  t.group = group <= 6 ? static_cast<int>(group) : 0;
  if (version >= 2) {
    // What the page's engine saved is bounded and checked here, and again by
    // the backend that reads it; a bad one costs the tab its list, not the session.
    std::string icon, history;
    if (read_string(member(rec, "icon", 4), icon)) t.icon = savable_icon(icon);
    if (read_string(member(rec, "hist", 5), history)) t.history = savable_history(history);
  }
  return t;
}

std::optional<GroupSaved> parse_group(const Json& rec) {
  if (!rec.is_object() && !rec.is_array()) return std::nullopt;
  GroupSaved g;
  std::uint64_t n = 0;
  if (!read_uint(member(rec, "n", 0), n) || !read_string(member(rec, "name", 1), g.name) ||
      !read_bool(member(rec, "collapsed", 2), g.collapsed))
    return std::nullopt;
  g.n = n <= 6 ? static_cast<int>(n) : 0;
  return g;
}

}  // namespace

std::optional<Session> parse_session(std::string_view text) {
  auto root = json::parse_strict(text);
  if (!root || (!root->is_object() && !root->is_array())) return std::nullopt;
  Session s;
  const Json* tabs = member(*root, "tabs", 0);
  const Json* groups = member(*root, "groups", 2);
  if (!read_uint(member(*root, "active", 1), s.active)) return std::nullopt;
  // A file of a later version reads as far as this one knows it.
  std::uint64_t version = 1;
  if (!read_uint(member(*root, "v", 3), version)) version = 1;
  if (tabs) {
    if (!tabs->is_array()) return std::nullopt;
    for (const auto& rec : *tabs) {
      auto t = parse_tab(rec, version);
      if (!t) return std::nullopt;
      s.tabs.push_back(std::move(*t));
    }
  }
  if (groups) {
    if (!groups->is_array()) return std::nullopt;
    for (const auto& rec : *groups) {
      auto g = parse_group(rec);
      if (!g) return std::nullopt;
      s.groups.push_back(std::move(*g));
    }
  }
  return s;
}

}  // namespace tovra
