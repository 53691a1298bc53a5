#include "system/linux_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/files.h"
#include "system/desktop_entry.h"
#include "system/wipe.h"

namespace tovra {
namespace {

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/" rather than an empty string, and "a"
// gives "".
std::string parent_of(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return "";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// Only a value starting with '/' is taken. An unset, empty or relative one such as "data" yields
// the fallback, so later paths never depend on the working directory.
std::string absolute_or(const std::optional<std::string>& v, const std::string& fallback) {
  return v && !v->empty() && (*v)[0] == '/' ? *v : fallback;
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// overwrite it.
Status errno_status(const std::string& what) {
  return Status::io_error(what + ": " + std::strerror(errno));
}

// Compares device and inode, so two spellings or a link to one file count as equal. When either
// path cannot be examined the answer is false, which makes a first install go on to copy.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The target of the link at `path`, or nothing when it is not a link.
std::optional<std::string> link_target(const std::string& path) {
  std::string buf(4096, '\0');
  // readlink writes no terminator and returns the byte count, hence the resize below. It also
  // fails on a regular file or a missing path, so both come back as nothing.
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// Removes `path` when it is there; whatever cannot be removed is reported.
Status remove_file(const std::string& path) {
  // A file that is already gone counts as success, so removal can be repeated after a partial run.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Status::ok();
  return errno_status("could not remove " + path);
}

}  // namespace

LinuxPlaces LinuxPlaces::from_env(const EnvLookup& env, std::string exe, std::uint32_t pid) {
  LinuxPlaces p;
  p.exe = std::move(exe);
  p.pid = pid;
  // home comes first because both defaults below build on it. With HOME=/home/u and no XDG values,
  // data_home becomes /home/u/.local/share. Without HOME, an absolute XDG_DATA_HOME still permits
  // registration, though not installation.
  p.home = absolute_or(env("HOME"), "");
  p.data_home = absolute_or(env("XDG_DATA_HOME"), p.home.empty() ? "" : p.home + "/.local/share");
  p.config_home = absolute_or(env("XDG_CONFIG_HOME"), p.home.empty() ? "" : p.home + "/.config");
  return p;
}

// The empty check in this and the following getters keeps an unknown base unknown; plain joining
// would turn it into a path at the filesystem root, such as /.local/opt/tovra.
std::string LinuxPlaces::install_dir() const { return home.empty() ? "" : home + "/.local/opt/tovra"; }
std::string LinuxPlaces::installed_exe() const { return home.empty() ? "" : install_dir() + "/tovra"; }
std::string LinuxPlaces::bin_link() const { return home.empty() ? "" : home + "/.local/bin/tovra"; }
std::string LinuxPlaces::applications_dir() const {
  return data_home.empty() ? "" : data_home + "/applications";
}
std::string LinuxPlaces::desktop_file() const {
  return data_home.empty() ? "" : applications_dir() + "/" + std::string(kDesktopId);
}
std::string LinuxPlaces::icon_file() const {
  return data_home.empty() ? "" : data_home + "/icons/hicolor/scalable/apps/" + std::string(kIconName) + ".svg";
}
std::string LinuxPlaces::mimeapps_file() const {
  return config_home.empty() ? "" : config_home + "/mimeapps.list";
}

LinuxSystem::LinuxSystem(LinuxPlaces places, ProcessRunner& runner, FolderLocker locker)
    : places_(std::move(places)), runner_(runner), locker_(std::move(locker)) {
  // What the desktop has chosen stays true across our runs; read it once.
  if (!places_.mimeapps_file().empty()) {
    // An unreadable file leaves the flag false, the same as a file that names another handler.
    if (Result<std::string> t = files::read(places_.mimeapps_file()))
      is_default_ = default_handler(*t, "x-scheme-handler/https") == kDesktopId;
  }
}

SystemFeatures LinuxSystem::features() const {
  const bool placed = !places_.exe.empty() && !places_.home.empty() && !places_.data_home.empty();
  if (places_.package_managed) return {false, runner_.has_program("xdg-settings"), true};
  return {placed, placed && runner_.has_program("xdg-settings"), true};
}

bool LinuxSystem::installed() const {
  if (places_.package_managed) return true;
  if (places_.exe.empty() || places_.home.empty()) return false;
  return parent_of(places_.exe) == places_.install_dir();  // exact text
}

void LinuxSystem::refresh_desktop_database() {
  if (!runner_.has_program("update-desktop-database")) return;
  // A stale cache only delays menus noticing the change; nothing to report.
  runner_.run(Command{"update-desktop-database", {places_.applications_dir()}, {}}).status().ignore_error();
}

Status LinuxSystem::register_browser() {
  if (places_.exe.empty()) return Status::unavailable("the program's path is unknown");
  if (places_.data_home.empty()) return Status::unavailable("no data folder for desktop entries");
  // The entry text is built before anything is written, so a path that cannot be expressed in it
  // fails without leaving files behind.
  std::optional<std::string> entry = desktop_entry_text(places_.exe);
  if (!entry) return Status::invalid_argument("the program's path cannot go into a desktop entry");
  const std::string icon = places_.icon_file();
  if (!files::make_dirs(parent_of(icon))) return errno_status("could not create " + parent_of(icon));
  // The icon is written ahead of the entry, so a failure here leaves the desktop entry untouched.
  if (Status s = files::write_atomic(icon, icon_svg()); !s.is_ok()) return s;
  if (!files::make_dirs(places_.applications_dir()))
    return errno_status("could not create " + places_.applications_dir());
  if (Status s = files::write_atomic(places_.desktop_file(), *entry); !s.is_ok()) return s;
  refresh_desktop_database();
  return Status::ok();
}

Status LinuxSystem::unregister_browser() {
  if (places_.data_home.empty()) return Status::unavailable("no data folder for desktop entries");
  Status first = remove_file(places_.desktop_file());
  Status icon = remove_file(places_.icon_file());
  if (first.is_ok()) first = icon;
  const std::string mimeapps = places_.mimeapps_file();
  if (!mimeapps.empty()) {
    Result<std::string> text = files::read(mimeapps);
    if (text) {
      std::optional<std::string> rest = scrub_mimeapps(*text);
      Status s = !rest ? remove_file(mimeapps)
                 : *rest != *text ? files::write_atomic(mimeapps, *rest)
                                  : Status::ok();
      if (first.is_ok()) first = s;
    } else if (!text.status().is_not_found() && first.is_ok()) {
      first = text.status();
    }
  }
  is_default_ = false;
  refresh_desktop_database();
  drop_empty_mime_cache();
  return first;
}

void LinuxSystem::drop_empty_mime_cache() {
  // Refreshing the desktop database leaves a cache file even when no entry
  // is left to list; one that lists nothing was ours alone.
  const std::string cache = places_.applications_dir() + "/mimeinfo.cache";
  Result<std::string> text = files::read(cache);
  if (!text) return;
  for (std::string_view rest = *text; !rest.empty();) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line != "[MIME Cache]") return;
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  remove_file(cache).ignore_error();  // a leftover cache is harmless
}

Result<std::string> LinuxSystem::install_self() {
  if (places_.exe.empty()) return Status::unavailable("the program's path is unknown");
  if (places_.home.empty()) return Status::unavailable("no home folder");
  const std::string dir = places_.install_dir();
  if (!files::make_dirs(dir)) return errno_status("could not create " + dir);
  const std::string t = places_.installed_exe();
  // Skipped when the installed copy is the one running, as there is nothing to copy.
  if (!same_file(places_.exe, t)) {
    // Through a twin and a rename: a running installed copy keeps its file.
    const std::string tmp = t + ".tmp";
    std::error_code ec;
    // overwrite_existing lets a .tmp left by an interrupted install be replaced instead of
    // blocking this one.
    std::filesystem::copy_file(places_.exe, tmp, std::filesystem::copy_options::overwrite_existing, ec);
    // The mode is set before the rename, so the final name never refers to a copy that lacks its
    // execute bits.
    if (!ec) std::filesystem::permissions(tmp, std::filesystem::perms(0755), ec);
    if (!ec && !files::rename(tmp, t)) ec = std::error_code(errno, std::generic_category());
    if (ec) {
      remove_file(tmp).ignore_error();  // the copy failed already; that is the report
      return Status::io_error("could not copy the program: " + ec.message());
    }
  }
  // The command name, where ~/.local/bin is on PATH. Someone else's file there stays.
  const std::string link = places_.bin_link();
  if (files::make_dirs(parent_of(link))) {
    std::optional<std::string> target = link_target(link);
    // Three cases: a link to another target stays, a link already naming t needs nothing, and with
    // no link one is created. EEXIST then means an ordinary file holds the name, and it is kept
    // without failing the install.
    if (target && *target != t) {
      // A link of ours to an older place, or someone else's: leave it.
    } else if (!target && ::symlink(t.c_str(), link.c_str()) != 0 && errno != EEXIST) {
      return errno_status("could not link " + link);
    }
  }
  // The installed copy registers itself, so the desktop entry names its path.
  Result<int> reg = runner_.run(Command{t, {"--register"}, {}});
  // The run is waited for, so registration has finished before install starts the copy. Both a
  // failed start and a nonzero exit fail the install, though the copied file stays in place.
  if (!reg) return reg.status();
  if (*reg != 0) return Status::io_error("the installed copy could not register (exit " + std::to_string(*reg) + ")");
  return t;
}

Status LinuxSystem::install() {
  Result<std::string> t = install_self();
  if (!t) return t.status();
  return runner_.spawn_detached(Command{*t, {}, {{"TOVRA_WAIT_PID", std::to_string(places_.pid)}}});
}

Status LinuxSystem::make_default_browser() {
  // The package's own entry is the one to name: a copy in the home folder
  // would outlive the package and hide its updates to the entry.
  if (!places_.package_managed)
    if (Status s = register_browser(); !s.is_ok()) return s;
  if (!runner_.has_program("xdg-settings")) return Status::unavailable("xdg-settings is not installed");
  Result<int> rc = runner_.run(Command{"xdg-settings", {"set", "default-web-browser", std::string(kDesktopId)}, {}});
  if (!rc) return rc.status();
  if (*rc != 0) return Status::io_error("xdg-settings refused (exit " + std::to_string(*rc) + ")");
  is_default_ = true;
  return Status::ok();
}

Status LinuxSystem::uninstall() {
  // Unregistering runs even when the home folder is unknown, because it depends on data_home
  // alone.
  Status first = unregister_browser();
  const std::string t = places_.installed_exe();
  if (t.empty()) return first.is_ok() ? Status::unavailable("no home folder") : first;
  // A missing link or one pointing elsewhere compares unequal, so only a link to our installed
  // copy is removed.
  if (link_target(places_.bin_link()) == t) {
    Status s = remove_file(places_.bin_link());
    if (first.is_ok()) first = s;
  }
  // The copy a self-update set aside ("tovra.old", removed by the next start
  // otherwise) would keep the folder.
  for (const std::string& f : {t, t + ".tmp", t + ".old"}) {
    // Absent files pass as removed, so a missing .tmp or .old does not count as a failure.
    Status s = remove_file(f);
    if (first.is_ok()) first = s;
  }
  // rmdir removes only an empty folder, so the files have to go first, and anything else stored
  // there makes this step fail instead of being deleted.
  if (::rmdir(places_.install_dir().c_str()) != 0 && errno != ENOENT && first.is_ok())
    first = errno_status("could not remove " + places_.install_dir());
  return first;
}

Status LinuxSystem::start_wipe(const std::string& data_dir) {
  if (places_.exe.empty()) return Status::unavailable("the program's path is unknown");
  // The wipe runs in a detached process of the same executable, which receives our pid and so can
  // outlive the browser.
  return runner_.spawn_detached(wipe_command(places_.exe, data_dir, places_.pid));
}

Status LinuxSystem::wipe(const std::string& data_dir, std::uint32_t browser_pid) {
  // Rejected before any path to delete from is built.
  if (data_dir.empty()) return Status::invalid_argument("wipe: no data directory");
  return run_wipe(files::join(data_dir, kProfileFolder), engine_wipe_entries(), browser_pid,
                  real_wipe_hooks(locker_, data_dir));
}

}  // namespace tovra
