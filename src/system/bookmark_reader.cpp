#include "system/bookmark_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "core/files.h"
#include "core/json.h"

namespace tovra {
namespace {


Result<std::vector<ImportCandidate>> read_bookmark_json(const std::string& path);

}  // namespace

std::optional<std::string> linux_bookmarks_path(std::string_view browser, const EnvLookup& env) {
  const ImportSource* src = import_source_named(browser);
  if (!src || src->format != BookmarkFormat::kChromiumJson) return std::nullopt;
  std::string config;
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty() && (*x)[0] == '/') {
    config = *x;
  } else if (auto h = env("HOME"); h && !h->empty()) {
    config = files::join(*h, ".config");
  } else {
    return std::nullopt;
  }
  const std::string folder = files::join(config, src->linux_folder);
  return files::join(src->default_subfolder ? files::join(folder, "Default") : folder, "Bookmarks");
}

std::optional<std::string> windows_bookmarks_path(std::string_view browser,
                                                  std::string_view local_app_data) {
  const ImportSource* src = import_source_named(browser);
  if (!src || src->windows_folder.empty() || local_app_data.empty()) return std::nullopt;
  std::string p(local_app_data);
  if (p.back() != '\\') p += '\\';
  return p + std::string(src->windows_folder) + "\\User Data\\Default\\Bookmarks";
}

Result<std::vector<ImportCandidate>> parse_bookmark_file(std::string_view text) {
  // Duplicate keys are the writer's business, not a reason to refuse the file.
  std::optional<json::Json> doc = json::parse_strict(text, /*reject_duplicates=*/false);
  if (!doc) return Status::corruption("bookmark file is not JSON");
  std::vector<ImportCandidate> out;
  std::unordered_set<std::string> taken;  // stored addresses so far
  if (!doc->is_object()) return out;
  auto roots = doc->find("roots");
  if (roots == doc->end() || !roots->is_object()) return out;

  std::vector<const json::Json*> top;
  std::vector<std::string> keys;
  for (auto it = roots->begin(); it != roots->end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());  // byte order, whatever the file's order
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (const auto& k : keys) top.push_back(&(*roots)[k]);

  // Depth first with an explicit stack: a hostile file can nest far deeper
  // than our own stack would allow. Each entry carries the folder it lies
  // in (ImportFolders); the bar's root is the top, the other roots are
  // folders under their own names.
  ImportFolders folders;
  std::vector<std::pair<const json::Json*, int>> stack;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const json::Json& root = (*roots)[*it];
    int folder = -1;
    if (*it != "bookmark_bar" && root.is_object()) {
      auto name = root.find("name");
      folder = folders.add(-1, name != root.end() && name->is_string() ? name->get<std::string>() : *it);
    }
    stack.emplace_back(&root, folder);
  }
  while (!stack.empty()) {
    const json::Json* node = stack.back().first;
    const int in = stack.back().second;
    stack.pop_back();
    if (!node->is_object()) continue;
    auto type = node->find("type");
    auto url = node->find("url");
    if (type != node->end() && type->is_string() && *type == "url" && url != node->end() &&
        url->is_string()) {
      const std::string& text = url->get_ref<const std::string&>();
      std::optional<std::string> key = storable_url(text);
      if (key && taken.insert(std::move(*key)).second) {
        if (taken.size() > kMaxImportedBookmarks)
          return Status::invalid_argument("the bookmark file holds more than " +
                                          std::to_string(kMaxImportedBookmarks) + " bookmarks");
        auto name = node->find("name");
        out.push_back({text, name != node->end() && name->is_string() ? name->get<std::string>() : "",
                       folders.path(in)});
      }
    }
    auto kids = node->find("children");
    if (kids != node->end() && kids->is_array()) {
      // A folder node (not a root, which has its place already) opens a folder.
      int here = in;
      if (type != node->end() && type->is_string() && *type == "folder" &&
          std::find_if(top.begin(), top.end(), [&](const json::Json* t) { return t == node; }) == top.end()) {
        auto name = node->find("name");
        here = folders.add(in, name != node->end() && name->is_string() ? name->get<std::string>() : "");
      }
      for (auto it = kids->rbegin(); it != kids->rend(); ++it) stack.emplace_back(&*it, here);
    }
  }
  return out;
}

std::vector<std::string> FileBookmarkImporter::importable() const {
  std::vector<std::string> out;
  for (const auto& s : kImportSources)
    if (source_of_(s.name)) out.emplace_back(s.name);
  return out;
}

Result<std::vector<ImportCandidate>> FileBookmarkImporter::read(const std::string& browser) {
  std::optional<BookmarkSource> src = source_of_(browser);
  if (!src) return Status::not_found("no bookmarks of \"" + browser + "\" on this computer");
  if (src->format == BookmarkFormat::kFirefoxPlaces) return read_firefox_places(src->path);
  return read_bookmark_json(src->path);
}

namespace {

Result<std::vector<ImportCandidate>> read_bookmark_json(const std::string& path) {
  // O_NONBLOCK: a pipe planted under that name must not hang the import.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Status::not_found("no bookmark file at " + path);
    return Status::io_error("cannot open " + path + ": " + std::strerror(err));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::invalid_argument("not a regular file: " + path);
  }
  if (st.st_size > static_cast<off_t>(kMaxBookmarkFileBytes)) {
    ::close(fd);
    return Status::invalid_argument("bookmark file too large: " + path);
  }
  // Read on past the size seen: the file may have grown since, and the cap
  // holds for what is read.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Status::io_error("cannot read " + path + ": " + std::strerror(err));
    }
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > kMaxBookmarkFileBytes) {
      ::close(fd);
      return Status::invalid_argument("bookmark file too large: " + path);
    }
  }
  ::close(fd);
  return parse_bookmark_file(text);
}

}  // namespace

const ImportSource* import_source_named(std::string_view name) {
  for (const auto& s : kImportSources)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace tovra
