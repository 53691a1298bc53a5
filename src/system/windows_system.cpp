/*
 * Installs, registers and removes the browser for one Windows user by composing command lines for
 * reg, powershell, explorer and cmd and handing them to a ProcessRunner. Registry changes all pass
 * through one helper that waits but drops the result, so registration reports success once the
 * program's path is known. Installing copies the program, writes the shortcut and uninstall entry,
 * lets the copy register itself, and then starts it. Path comparisons work on text components and
 * never consult the disk.
 */
#include "system/windows_system.h"

#include <algorithm>
#include "system/wipe.h"

namespace tovra {
namespace {

constexpr std::string_view kClasses = "HKCU\\Software\\Classes\\";
constexpr std::string_view kClientKey = "HKCU\\Software\\Clients\\StartMenuInternet\\Tovra";
constexpr std::string_view kCapabilities = "HKCU\\Software\\Clients\\StartMenuInternet\\Tovra\\Capabilities";
constexpr std::string_view kUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovra";

// Empty pieces are dropped, so "C:\a//b\" gives "C:", "a", "b". The views point into the caller's
// text, which must outlive them.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = p.size();
    if (end > start) out.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Adds the surrounding quotes only; quotes already inside the text are not escaped.
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Inside a single-quoted PowerShell string a quote is written twice.
std::string ps_single(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

// A separator is added only when needed: "C:\" and "x" give "C:\x", and an empty dir gives just
// the name, not a rooted path.
std::string win_join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

bool win_same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

// Whole components are compared, so "C:\ab" is not inside "C:\a". A path counts as inside itself,
// and an empty dir contains nothing, which keeps an unknown folder from matching everything.
bool win_path_inside(std::string_view path, std::string_view dir) {
  auto p = components(path), d = components(dir);
  if (d.empty() || d.size() > p.size()) return false;
  return std::equal(d.begin(), d.end(), p.begin());
}

std::string win_parent(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string windows_profile_dir(const std::string& data_dir) {
  return win_join(win_join(win_join(data_dir, "profile"), "EBWebView"), "Default");
}

// Paths are relative to windows_profile_dir. The -journal names are SQLite's side files, listed
// separately because they can hold data from the database they belong to.
std::vector<std::string> windows_wipe_entries() {
  return {"Network/Cookies", "Network/Cookies-journal", "Network/Trust Tokens",
          "Network/Trust Tokens-journal", "Local Storage", "Session Storage", "IndexedDB", "Cache",
          "Code Cache", "GPUCache", "Service Worker", "File System", "Shared Dictionary", "History",
          "History-journal", "Favicons", "Favicons-journal", "Web Data", "Web Data-journal"};
}

// Nothing is returned when the lookup failed or gave an empty path, so callers cannot end up with
// a relative install folder.
std::optional<std::string> WindowsSystem::install_dir() const {
  if (!places_.local_app_data || places_.local_app_data->empty()) return std::nullopt;
  return win_join(win_join(*places_.local_app_data, "Programs"), "Tovra");
}

std::optional<std::string> WindowsSystem::installed_exe() const {
  auto dir = install_dir();
  if (!dir) return std::nullopt;
  return win_join(*dir, "tovra.exe");
}

std::optional<std::string> WindowsSystem::shortcut_path() const {
  if (!places_.roaming_app_data || places_.roaming_app_data->empty()) return std::nullopt;
  std::string p = *places_.roaming_app_data;
  for (std::string_view part : {"Microsoft", "Windows", "Start Menu", "Programs", "Tovra.lnk"})
    p = win_join(p, part);
  return p;
}

void WindowsSystem::reg(std::vector<std::string> args) {
  // A failed registry write only means Windows will not offer the entry;
  // later steps still run, as on every other failure here.
  runner_.run(Command{"reg", std::move(args), {}}).status().ignore_error();
}

// Puts the verb first and /f last, so {key, /ve, /d, x} runs as "reg add key /ve /d x /f". Without
// /f, reg would ask before overwriting an existing value, and the waited child has nobody to
// answer.
void WindowsSystem::reg_add(std::vector<std::string> args) {
  args.insert(args.begin(), "add");
  args.push_back("/f");
  reg(std::move(args));
}

bool WindowsSystem::installed() const {
  auto dir = install_dir();
  if (!places_.exe || !dir) return false;
  // The separators must match too, unlike in win_same_path, which install_self uses to decide
  // whether to copy.
  return win_parent(*places_.exe) == *dir;  // exact text, as the user sees the path
}

Status WindowsSystem::register_browser() {
  if (!places_.exe || places_.exe->empty()) return Status::unavailable("the program's path is unknown");
  const std::string& e = *places_.exe;
  // Windows puts the URL or file in place of %1. Both parts are quoted so that spaces in either do
  // not split it into several arguments.
  const std::string open_cmd = quoted(e) + " " + quoted("%1");
  for (auto [progid, desc] : {std::pair<std::string_view, std::string_view>{"TovraURL", "Tovra URL"},
                              {"TovraHTML", "Tovra HTML Document"}}) {
    const std::string key = std::string(kClasses) + std::string(progid);
    reg_add({key, "/ve", "/d", std::string(desc)});
    // The presence of this value marks the class as a URL protocol; the HTML class handles files
    // and does not get it.
    if (progid == "TovraURL") reg_add({key, "/v", "URL Protocol", "/d", ""});
    reg_add({key + "\\shell\\open\\command", "/ve", "/d", open_cmd});
  }
  const std::string caps(kCapabilities);
  reg_add({std::string(kClientKey), "/ve", "/d", "Tovra"});
  reg_add({caps, "/v", "ApplicationName", "/d", "Tovra"});
  reg_add({caps, "/v", "ApplicationDescription", "/d", std::string(kAppDescription)});
  for (const char* scheme : {"http", "https"})
    reg_add({caps + "\\URLAssociations", "/v", scheme, "/d", "TovraURL"});
  for (const char* ext : {".html", ".htm"})
    reg_add({caps + "\\FileAssociations", "/v", ext, "/d", "TovraHTML"});
  // The client's own open command has no %1, as it starts the browser without a document.
  reg_add({std::string(kClientKey) + "\\shell\\open\\command", "/ve", "/d", quoted(e)});
  // The data is a path relative to HKCU, so it omits the prefix that kCapabilities carries.
  reg_add({"HKCU\\Software\\RegisteredApplications", "/v", "Tovra", "/d",
           "Software\\Clients\\StartMenuInternet\\Tovra\\Capabilities"});
  return Status::ok();
}

Status WindowsSystem::unregister_browser() {
  // Deleting the client key takes its Capabilities subkey along, so that needs no call of its own.
  for (std::string key : {std::string(kClasses) + "TovraURL", std::string(kClasses) + "TovraHTML",
                          std::string(kClientKey)})
    reg({"delete", key, "/f"});
  // RegisteredApplications is shared with other programs, so only our value is deleted and never
  // the key.
  reg({"delete", "HKCU\\Software\\RegisteredApplications", "/v", "Tovra", "/f"});
  return Status::ok();
}

Result<std::string> WindowsSystem::install_self() {
  if (!places_.exe || places_.exe->empty()) return Status::unavailable("the program's path is unknown");
  auto dir = install_dir();
  if (!dir) return Status::unavailable("no local app folder");
  if (Status s = files_.make_dirs(*dir); !s.is_ok()) return s;
  // installed_exe has a value here, because it is empty only when install_dir is, and that was
  // tested above.
  const std::string t = *installed_exe();
  // When the installed copy is the one running, copying is skipped, but the shortcut and registry
  // entries below are still refreshed.
  if (!win_same_path(*places_.exe, t)) {
    if (Status s = files_.copy_replace(*places_.exe, t); !s.is_ok())
      return Status::io_error("could not copy the program: " + s.message());
  }
  if (auto lnk = shortcut_path()) {
    // Both paths sit in single-quoted PowerShell strings, where $ and backslashes are literal, so
    // the quote is the one character ps_single has to double.
    const std::string script = "$s=(New-Object -ComObject WScript.Shell).CreateShortcut('" +
                               ps_single(*lnk) + "');$s.TargetPath='" + ps_single(t) + "';$s.Save()";
    runner_
        .run(Command{"powershell",
                     {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script},
                     {}})
        .status()
        .ignore_error();  // without a shortcut the program still runs; nothing to report
  }
  const std::string key(kUninstallKey);
  reg_add({key, "/v", "DisplayName", "/d", "Tovra"});
  reg_add({key, "/v", "DisplayVersion", "/d", places_.version});
  reg_add({key, "/v", "DisplayIcon", "/d", t});
  reg_add({key, "/v", "InstallLocation", "/d", *dir});
  // The path is quoted but the switch is not, so Windows sees the program and --uninstall as
  // separate arguments even if the path has spaces.
  reg_add({key, "/v", "UninstallString", "/d", quoted(t) + " --uninstall"});
  reg_add({key, "/v", "NoModify", "/t", "REG_DWORD", "/d", "1"});
  reg_add({key, "/v", "NoRepair", "/t", "REG_DWORD", "/d", "1"});
  // The installed copy registers itself, so the registration names its path.
  runner_.run(Command{t, {"--register"}, {}}).status().ignore_error();
  // Reached even if the shortcut, registry or registration steps failed; only an unknown path, an
  // unknown folder or a failed folder creation or copy stops earlier.
  return t;
}

Status WindowsSystem::install() {
  Result<std::string> t = install_self();
  if (!t) return t.status();
  // The new process receives our pid in TOVRA_WAIT_PID, so it can wait for this one to end.
  return runner_.spawn_detached(
      Command{*t, {}, {{"TOVRA_WAIT_PID", std::to_string(places_.pid)}}});
}

Status WindowsSystem::make_default_browser() {
  // Registered first, so the browser can be among the choices on the page. Success from this
  // method means the page was launched, not that the user picked us.
  if (Status s = register_browser(); !s.is_ok()) return s;
  // Windows lets only the user choose: open the Default apps page.
  return runner_.spawn_detached(Command{"explorer.exe", {"ms-settings:defaultapps"}, {}});
}

Status WindowsSystem::uninstall() {
  unregister_browser().ignore_error();  // always ok: its reg runs ignore failure
  reg({"delete", std::string(kUninstallKey), "/f"});
  if (auto lnk = shortcut_path()) files_.remove_file(*lnk);
  auto dir = install_dir();
  // The delayed removal is needed when we run from the folder itself, because Windows does not
  // delete the file of a running program. It must be detached: waiting for cmd would keep us alive
  // past its delay.
  if (places_.exe && dir && win_path_inside(*places_.exe, *dir)) {
    // Our own folder can go only once we have ended: cmd waits about two
    // seconds first. The folder is its own quoted part of cmd's line, the one
    // command line here that cmd, not us, splits.
    return runner_.spawn_detached(Command{
        "cmd", {"/c", "(ping -n 3 127.0.0.1 >nul & rmdir /s /q " + quoted(*dir) + ")"}, {}});
  }
  return Status::ok();
}

Status WindowsSystem::start_wipe(const std::string& data_dir) {
  if (!places_.exe || places_.exe->empty()) return Status::unavailable("the program's path is unknown");
  // Hands the new process our pid, since it works on the profile this browser still has in use.
  return runner_.spawn_detached(wipe_command(*places_.exe, data_dir, places_.pid));
}

Status WindowsSystem::wipe(const std::string& data_dir, std::uint32_t browser_pid) {
  // Uses the Windows profile path and entry list with the shared run_wipe; the locker and the
  // browser's pid are passed along for it to coordinate with the running browser.
  return run_wipe(windows_profile_dir(data_dir), windows_wipe_entries(), browser_pid,
                  real_wipe_hooks(locker_, data_dir));
}

}  // namespace tovra
