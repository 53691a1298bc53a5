// Firefox's bookmarks, read from its places.sqlite through SQLite.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <unordered_set>

#include "system/bookmark_reader.h"

namespace tovra {
namespace {

constexpr int kBookmark = 1;  // moz_bookmarks.type; 3 is a separator
constexpr int kFolder = 2;

// The roots in the order the Chromium reader delivers its own: the bar first.
constexpr std::string_view kRootOrder[] = {"toolbar_____", "menu________", "unfiled_____", "mobile______"};

struct Row {
  std::int64_t id = 0;
  int type = 0;
  std::string title, url;
};

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// An SQLite URI names the file by path, so every byte that means something
// in a URI is escaped.
std::string file_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "?immutable=1";
}

std::string text_of(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, col)))
           : std::string();
}

}  // namespace

Result<std::vector<ImportCandidate>> read_firefox_places(const std::string& path) {
  sqlite3* raw = nullptr;
  // Read-only and immutable: no journal, no lock, nothing written beside
  // the file; no link followed to somewhere else.
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(file_uri(path).c_str(), &raw, flags, nullptr);
  std::unique_ptr<sqlite3, DbClose> db(raw);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_CANTOPEN) return Status::not_found("cannot open " + path);
    return Status::corruption("cannot open " + path + ": " + sqlite3_errstr(rc));
  }
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT b.id, b.type, b.parent, IFNULL(b.title, ''), IFNULL(p.url, ''), IFNULL(b.guid, '') "
      "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position, b.id";
  if (sqlite3_prepare_v2(db.get(), sql, -1, &st, nullptr) != SQLITE_OK)
    return Status::corruption("not a Firefox bookmark file: " + path + ": " + sqlite3_errmsg(db.get()));
  std::unique_ptr<sqlite3_stmt, StmtFinalize> stmt(st);

  std::map<std::int64_t, std::vector<Row>> children;  // by parent, in position order
  std::map<std::string, std::int64_t> roots;           // guid -> id
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(st)) == SQLITE_ROW) {
    Row r{sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1), text_of(st, 3), text_of(st, 4)};
    const std::int64_t parent = sqlite3_column_int64(st, 2);
    const std::string guid = text_of(st, 5);
    for (std::string_view g : kRootOrder)
      if (guid == g) roots[guid] = r.id;
    children[parent].push_back(std::move(r));
  }
  if (step != SQLITE_DONE)
    return Status::corruption("cannot read " + path + ": " + sqlite3_errmsg(db.get()));

  std::vector<ImportCandidate> out;
  std::unordered_set<std::string> taken;
  std::unordered_set<std::int64_t> visited;  // a damaged file may loop
  ImportFolders folders;
  for (std::string_view g : kRootOrder) {
    auto root = roots.find(std::string(g));
    if (root == roots.end()) continue;
    // Depth first with an explicit stack, a folder's items in position order,
    // each with the folder it lies in; the toolbar is the top, the other
    // roots folders of their own.
    std::vector<std::pair<const Row*, int>> stack;
    auto push_children = [&](std::int64_t id, int folder) {
      auto it = children.find(id);
      if (it == children.end()) return;
      for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) stack.emplace_back(&*r, folder);
    };
    if (!visited.insert(root->second).second) continue;
    // The file names its roots "menu", "unfiled" and "mobile"; Firefox
    // shows them under these names.
    const int root_folder = g == kRootOrder[0] ? -1
                            : g == kRootOrder[1] ? folders.add(-1, "Bookmarks Menu")
                            : g == kRootOrder[2] ? folders.add(-1, "Other Bookmarks")
                                                 : folders.add(-1, "Mobile Bookmarks");
    push_children(root->second, root_folder);
    while (!stack.empty()) {
      const Row* r = stack.back().first;
      const int in = stack.back().second;
      stack.pop_back();
      if (!visited.insert(r->id).second) continue;
      if (r->type == kBookmark) {
        // Bookmarklets and "place:" queries have no address the store keeps.
        std::optional<std::string> key = storable_url(r->url);
        if (key && taken.insert(std::move(*key)).second) {
          if (taken.size() > kMaxImportedBookmarks)
            return Status::invalid_argument("the bookmark file holds more than " +
                                            std::to_string(kMaxImportedBookmarks) + " bookmarks");
          out.push_back({r->url, r->title, folders.path(in)});
        }
      }
      push_children(r->id, r->type == kFolder ? folders.add(in, r->title) : in);
    }
  }
  return out;
}

}  // namespace tovra
