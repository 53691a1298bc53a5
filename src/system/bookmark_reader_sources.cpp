// Where the browsers of a Linux desktop keep their bookmarks: native, Flatpak
// and Snap installs, and Firefox's profile list.
#include <sys/stat.h>

#include "core/files.h"
#include "system/bookmark_reader.h"

namespace tovra {
namespace {


std::optional<std::string> absolute_env(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (v && !v->empty() && (*v)[0] == '/') return v;
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A relative path that stays inside its folder: no empty, "." or ".."
// component and no leading "/".
bool inside(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return false;
  while (!rel.empty()) {
    const std::size_t cut = rel.find('/');
    const std::string_view part = rel.substr(0, cut);
    if (part.empty() || part == "." || part == "..") return false;
    if (cut == std::string_view::npos) break;
    rel.remove_prefix(cut + 1);
  }
  return true;
}

struct IniProfile {
  std::string path;
  bool relative = true;
  bool is_default = false;
};

}  // namespace

std::vector<std::string> linux_browser_folders(std::string_view browser, const EnvLookup& env) {
  const ImportSource* src = import_source_named(browser);
  std::optional<std::string> home = absolute_env(env, "HOME");
  std::optional<std::string> config = absolute_env(env, "XDG_CONFIG_HOME");
  if (!src) return {};
  std::vector<std::string> out;
  const std::string folder(src->linux_folder);
  if (src->in_config && config) out.push_back(files::join(*config, folder));
  if (!home) return out;
  if (src->in_config && !config) out.push_back(files::join(*home, ".config/" + folder));
  if (!src->in_config) out.push_back(files::join(*home, folder));
  // Sandboxed installs keep their own configuration folder, whatever the
  // host's XDG variables say.
  const std::string inner = src->in_config ? "config/" + folder : folder;
  if (!src->flatpak_id.empty())
    out.push_back(files::join(*home, ".var/app/" + std::string(src->flatpak_id) + "/" + inner));
  if (!src->snap_name.empty()) {
    const std::string snap = files::join(*home, "snap/" + std::string(src->snap_name));
    out.push_back(files::join(snap, "common/" + folder));
    out.push_back(files::join(snap, (src->in_config ? "current/.config/" : "current/") + folder));
  }
  return out;
}

std::optional<std::string> firefox_default_profile(std::string_view text) {
  std::optional<std::string> install_default;
  std::vector<IniProfile> profiles;
  enum class In { kOther, kInstall, kProfile } in = In::kOther;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      in = line.starts_with("[Install") ? In::kInstall : line.starts_with("[Profile") ? In::kProfile : In::kOther;
      if (in == In::kProfile) profiles.emplace_back();
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (in == In::kInstall && key == "Default" && !install_default) install_default = std::string(value);
    if (in != In::kProfile) continue;
    if (key == "Path") profiles.back().path = std::string(value);
    else if (key == "IsRelative") profiles.back().relative = value != "0";
    else if (key == "Default") profiles.back().is_default = value == "1";
  }
  // The install's choice is what Firefox itself opens today; the profile flag
  // is what older versions wrote.
  if (install_default) return inside(*install_default) ? install_default : std::nullopt;
  const IniProfile* pick = nullptr;
  for (const auto& p : profiles)
    if (p.is_default) {
      pick = &p;
      break;
    }
  if (!pick && profiles.size() == 1) pick = &profiles.front();
  if (!pick || !pick->relative || !inside(pick->path)) return std::nullopt;
  return pick->path;
}

std::optional<BookmarkSource> linux_bookmark_source(std::string_view browser, const EnvLookup& env) {
  const ImportSource* src = import_source_named(browser);
  if (!src) return std::nullopt;
  for (const std::string& folder : linux_browser_folders(browser, env)) {
    std::string path;
    if (src->format == BookmarkFormat::kFirefoxPlaces) {
      Result<std::string> ini = files::read(files::join(folder, "profiles.ini"));
      if (!ini) continue;
      std::optional<std::string> profile = firefox_default_profile(*ini);
      if (!profile) continue;
      path = files::join(files::join(folder, *profile), "places.sqlite");
    } else {
      path = files::join(src->default_subfolder ? files::join(folder, "Default") : folder, "Bookmarks");
    }
    if (exists(path)) return BookmarkSource{path, src->format};
  }
  return std::nullopt;
}

}  // namespace tovra
