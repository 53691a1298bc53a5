#include "ui/page_server.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "data/data_store.h"
#include "core/json_writer.h"
#include "settings/settings.h"
#include "ui/pages/pages.h"
#include "core/internal_urls.h"

namespace tovra {
namespace {

using json::Json;

constexpr std::uint64_t kAvgKbPerBlocked = 25;
constexpr std::size_t kNewTabBookmarks = 12;
constexpr std::size_t kLibraryHistory = 500;

bool valid_accent(std::string_view a) {
  if (a.size() != 7 || a[0] != '#') return false;
  return std::all_of(a.begin() + 1, a.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

Json string_list(const std::vector<std::string>& items) {
  Json arr = Json::array();
  for (const auto& s : items) arr.push_back(s);
  return arr;
}

std::vector<std::string> importable_of(const PageServerInputs& in) {
  return in.importer.available() ? in.importer.importable() : std::vector<std::string>{};
}

Json bookmark_json(const Bookmark& b) { return Json{{"url", b.url}, {"title", b.title}, {"t", b.t}}; }

// Newest first; equal times keep their stored order.
void sort_newest_first(std::vector<Bookmark>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Bookmark& a, const Bookmark& b) { return a.t > b.t; });
}

PageResponse html(std::string_view doc, const PageServerInputs& in) {
  PageResponse r;
  r.content_type = std::string(kHtmlType);
  r.body = with_accent(doc, in.settings.get().accent);
  return r;
}

PageResponse json_response(std::string body) {
  PageResponse r;
  r.content_type = std::string(kJsonType);
  r.body = std::move(body);
  return r;
}

}  // namespace

PageDocuments builtin_documents() {
  return {pages::settings_html(), pages::panel_html(), pages::library_html(),
          pages::new_tab_html(), pages::not_secure_html()};
}

std::string with_accent(std::string_view html, std::string_view accent) {
  std::string out(html);
  if (!valid_accent(accent)) return out;
  auto at = out.find("</head>");
  if (at == std::string::npos) return out;
  std::string style = "<style>:root{--acc:";
  style.append(accent);
  style += "}</style>";
  out.insert(at, style);
  return out;
}

std::vector<TopSite> top_sites(const std::vector<Visit>& history, std::size_t limit) {
  struct Acc {
    TopSite site;
    std::uint32_t best = 0;
  };
  std::vector<Acc> accs;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& v : history) {
    std::string host = host_of(v.url);
    if (host.empty()) continue;
    auto [it, fresh] = index.try_emplace(host, accs.size());
    if (fresh) accs.push_back({TopSite{std::move(host), "", 0}, 0});
    Acc& acc = accs[it->second];
    acc.site.n += v.n;
    // Strictly greater: among equal counts the first URL seen stays.
    if (v.n > acc.best) {
      acc.best = v.n;
      acc.site.url = v.url;
    }
  }
  std::stable_sort(accs.begin(), accs.end(), [](const Acc& a, const Acc& b) {
    if (a.site.n != b.site.n) return a.site.n > b.site.n;
    return a.site.host < b.site.host;
  });
  std::vector<TopSite> out;
  for (std::size_t i = 0; i < accs.size() && i < limit; ++i) out.push_back(std::move(accs[i].site));
  return out;
}

json::Json state_document(const PageServerInputs& in) {
  Settings s = in.settings.get();
  // The settings keys exactly as settings.json holds them.
  Json doc = json::parse(serialize_settings(s)).value_or(Json::object());
  if (!doc.is_object()) doc = Json::object();

  const ResourceFigures& u = in.usage;
  doc["usage"] = Json{
      {"mem", u.mem_mb.load(std::memory_order_relaxed)},
      {"cpu", u.cpu_tenths.load(std::memory_order_relaxed) / 10.0},
      {"procs", u.procs.load(std::memory_order_relaxed)},
      {"job", u.job.load(std::memory_order_relaxed)},
      {"awake", in.counters.awake.load(std::memory_order_relaxed)},
      {"asleep", in.counters.asleep.load(std::memory_order_relaxed)},
      {"off", in.counters.off.load(std::memory_order_relaxed)},
      {"ram_total", in.ram_total_mb},
      {"sys_load", u.sys_load.load(std::memory_order_relaxed)},
      {"game", u.game.load(std::memory_order_relaxed)},
      {"prio_held", u.prio_held.load(std::memory_order_relaxed)},
  };
  doc["version"] = in.version;
  doc["installed"] = in.system.installed();
  doc["is_default"] = in.system.is_default_browser();
  const ServiceAvailability& a = in.services;
  doc["services"] = Json{{"governor", a.governor}, {"monitor", a.monitor},
                         {"updater", a.updater},   {"install", a.install},
                         {"default_browser", a.default_browser},
                         {"wipe", a.wipe},         {"import", a.import},
                         {"extensions", a.extensions}};
  doc["blocked_total"] = in.data.blocked_total();
  doc["data_dir"] = in.data_dir;

  const UpdateStatusView up = in.updater.status();
  doc["update"] = Json{{"state", up.state.empty() ? std::string("idle") : up.state},
                       {"version", up.version},
                       {"notes", up.notes},
                       {"error", up.error},
                       {"checked", up.checked}};
  doc["importable"] = string_list(importable_of(in));
  doc["imported"] = in.counters.imported.load(std::memory_order_relaxed);
  doc["filters"] = Json{{"loaded", in.counters.filters_loaded.load(std::memory_order_relaxed)}};
  return doc;
}

json::Json new_tab_document(const PageServerInputs& in) {
  Settings s = in.settings.get();
  std::uint64_t blocked = in.data.blocked_total();
  std::vector<TopSite> top;
  std::vector<Bookmark> marks;
  // The totals are smaller than the history they come from: build them in
  // place rather than copying 3 000 entries out first.
  in.data.read([&](const std::vector<Visit>& history, const std::vector<Bookmark>& bookmarks) {
    top = top_sites(history, 8);
    for (const auto& b : bookmarks)
      if (!b.is_folder()) marks.push_back(b);
  });
  sort_newest_first(marks);
  if (marks.size() > kNewTabBookmarks) marks.resize(kNewTabBookmarks);

  Json top_json = Json::array();
  for (const auto& t : top) top_json.push_back(Json{{"host", t.host}, {"url", t.url}, {"n", t.n}});
  Json marks_json = Json::array();
  for (const auto& b : marks) marks_json.push_back(bookmark_json(b));

  return Json{{"blocked", blocked},
              {"kb", blocked * kAvgKbPerBlocked},
              {"avg_kb", kAvgKbPerBlocked},
              {"since", in.data.since()},
              {"top", std::move(top_json)},
              {"bookmarks", std::move(marks_json)},
              {"lang", s.lang},
              {"welcome", !s.welcomed},
              {"importable", string_list(importable_of(in))},
              {"installed", in.system.installed()}};
}

std::string library_document(const PageServerInputs& in) {
  namespace jw = json_writer;
  std::string lang = in.settings.get().lang;
  std::vector<Visit> history;
  std::vector<Bookmark> marks;
  in.data.read([&](const std::vector<Visit>& all, const std::vector<Bookmark>& bookmarks) {
    // Copy only the 500 newest: order indices by time (newest first, stored
    // order among equals, as a stable sort would) and take the head.
    std::vector<std::uint32_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::size_t keep = std::min(kLibraryHistory, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep),
                      order.end(), [&](std::uint32_t a, std::uint32_t b) {
                        if (all[a].t != all[b].t) return all[a].t > all[b].t;
                        return a < b;
                      });
    history.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) history.push_back(all[order[i]]);
    marks = bookmarks;
  });
  std::vector<Download> downloads = in.data.downloads();
  // Bookmarks in stored order: it is the order of each folder, which the user sets.

  std::string out;
  out.reserve(256 + history.size() * 160 + marks.size() * 120 + downloads.size() * 200);
  bool first = true;
  out += '{';
  jw::append_key(out, "history", first);
  out += '[';
  for (std::size_t i = 0; i < history.size(); ++i) {
    const Visit& v = history[i];
    if (i) out += ',';
    bool f = true;
    out += '{';
    jw::append_key(out, "url", f);
    jw::append_string(out, v.url);
    jw::append_key(out, "title", f);
    jw::append_string(out, v.title);
    jw::append_key(out, "t", f);
    jw::append_uint(out, v.t);
    jw::append_key(out, "n", f);
    jw::append_uint(out, v.n);
    out += '}';
  }
  out += ']';
  jw::append_key(out, "bookmarks", first);
  out += '[';
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Bookmark& b = marks[i];
    if (i) out += ',';
    bool f = true;
    out += '{';
    jw::append_key(out, "url", f);
    jw::append_string(out, b.url);
    jw::append_key(out, "title", f);
    jw::append_string(out, b.title);
    jw::append_key(out, "t", f);
    jw::append_uint(out, b.t);
    jw::append_key(out, "folder", f);
    jw::append_uint(out, b.folder);
    if (b.dir) {
      jw::append_key(out, "dir", f);
      jw::append_uint(out, b.dir);
    }
    out += '}';
  }
  out += ']';
  jw::append_key(out, "downloads", first);
  out += '[';
  // Stored oldest first; the page wants newest first.
  for (auto it = downloads.rbegin(); it != downloads.rend(); ++it) {
    if (it != downloads.rbegin()) out += ',';
    bool f = true;
    out += '{';
    jw::append_key(out, "name", f);
    jw::append_string(out, it->name);
    jw::append_key(out, "url", f);
    jw::append_string(out, it->url);
    jw::append_key(out, "path", f);
    jw::append_string(out, it->path);
    jw::append_key(out, "t", f);
    jw::append_uint(out, it->t);
    jw::append_key(out, "state", f);
    jw::append_string(out, it->state);
    jw::append_key(out, "size", f);
    jw::append_uint(out, it->size);
    if (it->state == "downloading") {
      jw::append_key(out, "got", f);
      jw::append_uint(out, it->received);
      jw::append_key(out, "bps", f);
      jw::append_uint(out, it->speed);
      if (it->paused) {
        jw::append_key(out, "paused", f);
        out += "true";
      }
    }
    out += '}';
  }
  out += ']';
  // The icons sites reported this run, for the hosts listed here.
  jw::append_key(out, "icons", first);
  out += '{';
  const std::map<std::string, std::string> known = in.counters.icons.copy();
  if (!known.empty()) {
    std::set<std::string> hosts;
    for (const Visit& v : history) hosts.insert(host_of(v.url));
    for (const Bookmark& b : marks) hosts.insert(host_of(b.url));
    bool f = true;
    for (const std::string& h : hosts) {
      auto it = known.find(h);
      if (it == known.end()) continue;
      jw::append_key(out, h, f);
      jw::append_string(out, it->second);
    }
  }
  out += '}';
  jw::append_key(out, "lang", first);
  jw::append_string(out, lang);
  out += '}';
  return out;
}

json::Json passwords_document(const PageServerInputs& in) {
  PasswordStore& store = in.data.passwords();
  std::vector<SavedLogin> logins = store.all();
  std::sort(logins.begin(), logins.end(), [](const SavedLogin& a, const SavedLogin& b) {
    return std::tie(a.origin, a.username) < std::tie(b.origin, b.username);
  });
  // Never a password: the page asks for one at a time ("pw_show").
  Json list = Json::array();
  for (const SavedLogin& l : logins)
    list.push_back(Json{{"o", l.origin}, {"u", l.username}, {"used", l.used}, {"changed", l.changed}});
  return Json{{"can", store.can_store()}, {"logins", std::move(list)}, {"never", string_list(store.never_sites())},
              {"lang", in.settings.get().lang}};
}

PageResponse internal_response(std::string_view path, const PageServerInputs& in) {
  const PageDocuments& d = in.documents;
  if (path == "/state") return json_response(json::dump(state_document(in)));
  if (path == "/panel") return html(d.panel, in);
  if (path == "/newtab") return html(d.new_tab, in);
  if (path == "/secure") return html(d.not_secure, in);
  if (path == "/library") return html(d.library, in);
  if (path == "/data/newtab") return json_response(json::dump(new_tab_document(in)));
  if (path == "/data/library") return json_response(library_document(in));
  if (path == "/data/passwords") return json_response(json::dump(passwords_document(in)));
  // Everything else, "/" and "/settings" included, is the Settings page.
  return html(d.settings, in);
}

PageResponse serve(const PageRequest& req, const PageServerInputs& in) {
  return internal_response(request_path(req.uri), in);
}

}  // namespace tovra
