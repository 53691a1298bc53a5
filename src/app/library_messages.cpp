// The handlers of the library's messages: bookmarks and their folders, the
// search engines of the settings page, history and the downloads list, and
// bookmark imports.
#include <algorithm>

#include "app/app_impl.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "data/bookmark_import.h"
#include "data/data_store.h"
#include "settings/settings.h"

namespace tovra {

using json::Json;
using Impl = App::Impl;

void Impl::cmd_add_engine(const Json& m) {
  EngineProblem p = d.settings.add_search_engine(msg_string(m, "name"), msg_string(m, "kw"), msg_string(m, "url"));
  if (p != EngineProblem::kNone) trace("search engine refused: " + std::to_string(static_cast<int>(p)));
}
void Impl::cmd_remove_engine(const Json& m) { d.settings.remove_search_engine(msg_string(m, "kw")); }
void Impl::cmd_edit_bookmark(const Json& m) {
  pages.edit_bookmark(msg_string(m, "u"), msg_string(m, "name"), msg_u64(m, "folder"),
                      json::get_bool(m, "remove").value_or(false));
}
// {op: "add", name, parent} | {op: "rename", id, name} | {op: "del", id}
void Impl::cmd_bookmark_folder(const Json& m) {
  const std::string op = msg_string(m, "op");
  if (op == "add") {
    std::string name = msg_string(m, "name");
    if (!name.empty()) d.data.add_bookmark_folder(name, msg_u64(m, "parent"));
  } else if (op == "rename") {
    d.data.rename_bookmark_folder(msg_u64(m, "id"), msg_string(m, "name"));
  } else if (op == "del") {
    if (std::uint64_t id = msg_u64(m, "id")) d.data.remove_bookmark_entry("", id);
  }
}
// {m: "folder" | "menu", u | dir: the item, x: where it lies in the toolbar}
void Impl::cmd_bar_bookmark(const Json& m) {
  const std::string mode = msg_string(m, "m") == "menu" ? "menu" : "folder";
  const std::uint64_t dir = msg_u64(m, "dir");
  const std::string url = msg_string(m, "u");
  if (mode == "folder" && dir == 0) return;
  if (dir == 0 && !d.data.is_bookmarked(url)) return;
  popups.set_anchor(static_cast<int>(std::clamp(msg_number(m, "x"), -1e6, 1e6)), 0);
  popups.open("bmbar", 0, "&m=" + mode + "&dir=" + std::to_string(dir) + "&u=" + form_urlencode(url));
}
void Impl::cmd_open_bookmark_editor(const Json& m) { pages.open_bookmark_editor(msg_string(m, "u")); }
// {u | dir: what moves, parent, bu | bd: the entry it goes before}
void Impl::cmd_move_bookmark(const Json& m) {
  d.data.move_bookmark_entry(msg_string(m, "u"), msg_u64(m, "dir"), msg_u64(m, "parent"), msg_string(m, "bu"),
                             msg_u64(m, "bd"));
}
void Impl::cmd_import_bookmarks(const Json& m) { import_bookmarks(msg_string(m, "v")); }

void Impl::cmd_delete_bookmark(const Json& m) { d.data.delete_bookmark(msg_string(m, "v")); }
void Impl::cmd_delete_visit(const Json& m) { d.data.delete_visit(msg_string(m, "v")); }
void Impl::cmd_clear_history(const Json&) { d.data.clear_history(); }
void Impl::cmd_clear_downloads(const Json&) { d.data.clear_downloads(); }
void Impl::cmd_show_file(const Json& m) { pages.show_file(msg_string(m, "v")); }
void Impl::cmd_cancel_download(const Json& m) { pages.cancel_download(msg_string(m, "v")); }

void Impl::import_bookmarks(const std::string& browser) {
  if (!d.services.importer.available()) return;
  // One at a time: a second click while a big file is read adds nothing.
  if (d.counters.imported.load(std::memory_order_relaxed) < 0) return;
  d.counters.imported.store(-1, std::memory_order_relaxed);
  // Reading and parsing another browser's file can take a while; the loop
  // keeps serving meanwhile. The importer and the store are safe off the loop.
  auto job = [&importer = d.services.importer, &data = d.data, &counters = d.counters, &proxy = d.proxy,
              browser] {
    Result<std::vector<ImportCandidate>> found = importer.read(browser);
    std::int64_t added = 0;
    if (found)
      added = static_cast<std::int64_t>(data.import_bookmarks(*found));
    else
      trace_status("import " + browser, found.status()).ignore_error();
    counters.imported.store(added, std::memory_order_relaxed);
    proxy.post(AppEvent::import_done());
  };
  if (d.background)
    d.background(std::move(job));
  else
    job();
}

}  // namespace tovra
