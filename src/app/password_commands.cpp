// The settings page's saved passwords: one shown on request, entries
// deleted, and all of them written to or read from a CSV file the user
// picks. A password leaves the store only in the answer to "Show", to the
// page that asked, and in the file the user chose; none is ever traced.
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "app/app_impl.h"
#include "core/files.h"
#include "core/internal_urls.h"
#include "core/private_files.h"
#include "core/trace.h"
#include "data/data_store.h"

namespace tovra {
namespace {

using Impl = App::Impl;
using json::Json;

constexpr const char* kExportName = "passwords.csv";
// Far above any real export (5000 sign-ins of two 1 KB fields); a bigger
// file is not one, and is not read into memory.
constexpr std::uintmax_t kImportMaxBytes = 16u << 20;

// Whether `path` is a file the user may import: absolute, and a regular file
// of a size worth reading.
bool importable_file(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size <= kImportMaxBytes && files::is_regular_file(path);
}

}  // namespace

void Impl::answer_settings_page(const Json& reply) {
  Tab* tab = s.find_tab(scope.from_tab);
  if (!tab || !tab->webview) return;
  // A picker ran meanwhile: the tab may show another page by now.
  const std::string url = tab->webview->current_url();
  if (!is_internal(url) || tab_page_sender(url) != Sender::kSettingsPage) return;
  tab->webview->run_script("window.pwReply&&pwReply(" + json::dump(reply) + ")");
}

void Impl::cmd_show_password(const Json& m) {
  const std::string origin = msg_string(m, "o"), user = msg_string(m, "u");
  for (const SavedLogin& l : d.data.passwords().for_origin(origin)) {
    if (l.username != user) continue;
    answer_settings_page(Json{{"k", "show"}, {"o", origin}, {"u", user}, {"p", l.password}});
    return;
  }
}

void Impl::cmd_delete_password(const Json& m) {
  d.data.passwords().remove(msg_string(m, "o"), msg_string(m, "u"));
}

void Impl::cmd_delete_all_passwords(const Json&) {
  const std::size_t n = d.data.passwords().remove_changed_since(0);
  trace("passwords: deleted all " + std::to_string(n));
}

void Impl::cmd_ask_again_for_site(const Json& m) { d.data.passwords().ask_again(msg_string(m, "o")); }

void Impl::cmd_export_passwords(const Json&) {
  const std::string path = d.desktop.pick_save_file(kExportName);
  if (path.empty()) return;  // cancelled
  std::vector<SavedLogin> logins = d.data.passwords().all();
  std::sort(logins.begin(), logins.end(), [](const SavedLogin& a, const SavedLogin& b) {
    return std::tie(a.origin, a.username) < std::tie(b.origin, b.username);
  });
  Status written = path[0] == '/' ? files::write_private(path, logins_to_csv(logins))
                                  : Status::invalid_argument("not an absolute path");
  if (!written.is_ok()) {
    trace_status("passwords: export", written).ignore_error();
    answer_settings_page(Json{{"k", "export"}, {"err", "write"}});
    return;
  }
  trace("passwords: exported " + std::to_string(logins.size()));
  answer_settings_page(Json{{"k", "export"}, {"n", logins.size()}});
}

void Impl::cmd_import_passwords(const Json&) {
  const std::string path = d.desktop.pick_file();
  if (path.empty()) return;  // cancelled
  const auto text = importable_file(path) ? files::read(path) : Result<std::string>(Status::not_found(path));
  if (!text) {
    answer_settings_page(Json{{"k", "import"}, {"err", "read"}});
    return;
  }
  const auto logins = logins_from_csv(*text);
  if (!logins) {
    trace("passwords: the chosen file is not a passwords CSV");
    answer_settings_page(Json{{"k", "import"}, {"err", "format"}});
    return;
  }
  if (!d.data.passwords().can_store()) {
    answer_settings_page(Json{{"k", "import"}, {"err", "nokey"}});
    return;
  }
  const std::size_t added = d.data.passwords().import(*logins);
  trace("passwords: imported " + std::to_string(added) + " of " + std::to_string(logins->size()));
  answer_settings_page(Json{{"k", "import"}, {"n", added}, {"of", logins->size()}});
}

}  // namespace tovra
