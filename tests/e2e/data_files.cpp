// The browser's saved files, read through the program's own readers.
#include <algorithm>

#include "core/files.h"
#include "core/vault.h"
#include "e2e/harness.h"
#include "platform/linux/key_protector_linux.h"

namespace tovra::e2e {

std::optional<std::string> read_data_file(const TempDir& dir, const std::string& data_dir,
                                          const std::string& name) {
  linux_platform::LinuxKeyProtector protector(dir.path() + "/config",
                                              linux_platform::LinuxKeyProtector::SecretService::kNever);
  Vault vault(data_dir, protector);
  return vault.read_sealed(files::join(data_dir, name)).ok_value();
}

std::optional<Session> session_of(const TempDir& dir, const Browser& b) {
  auto text = read_data_file(dir, b.data_dir(), "session.json");
  return text ? parse_session(*text) : std::nullopt;
}

std::optional<std::vector<Visit>> history_of(const TempDir& dir, const Browser& b) {
  auto text = read_data_file(dir, b.data_dir(), "history.json");
  return text ? parse_history(*text) : std::nullopt;
}

std::vector<std::string> tab_urls(const Session& s) {
  std::vector<std::string> urls;
  for (const auto& t : s.tabs) urls.push_back(t.url);
  return urls;
}

bool visited(const std::vector<Visit>& h, const std::string& url, const std::string& title) {
  return std::any_of(h.begin(), h.end(),
                     [&](const Visit& v) { return v.url == url && (title.empty() || v.title == title); });
}

}  // namespace tovra::e2e
