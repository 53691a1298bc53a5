#pragma once
// The Windows backend of installation, registration and clear-on-exit: every
// registry change through the "reg" tool, the shortcut through a hidden
// PowerShell command, the folder removal after uninstall through "cmd". It is
// command-line logic over a ProcessRunner and a few file operations, so it
// builds and is tested on every platform; the Windows runner maps a waited run
// to CREATE_NO_WINDOW and a detached start to CREATE_NO_WINDOW |
// CREATE_BREAKAWAY_FROM_JOB.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/services.h"
#include "system/process_runner.h"
#include "system/wipe.h"

namespace tovra {

// What the backend needs from Windows, resolved by the caller. An empty
// optional is a lookup that failed.
struct WindowsPlaces {
  std::optional<std::string> exe;               // the running executable
  std::optional<std::string> local_app_data;    // FOLDERID_LocalAppData
  std::optional<std::string> roaming_app_data;  // FOLDERID_RoamingAppData
  std::string version;                          // the running version
  std::uint32_t pid = 0;                        // this process
};

// The file operations install_self and uninstall need. Thread: the caller's.
class WindowsFiles {
 public:
  virtual ~WindowsFiles() = default;
  virtual Status make_dirs(const std::string& path) = 0;
  virtual Status copy_replace(const std::string& from, const std::string& to) = 0;
  virtual void remove_file(const std::string& path) = 0;
};

inline constexpr std::string_view kAppDescription =
    "A fast, private browser that sleeps tabs you are not using.";

// Path helpers over backslash-separated Windows paths.
std::string win_join(std::string_view dir, std::string_view name);
// Equal path components ("\\" and "/" both separate; empty components and
// a trailing separator do not count); letter case counts.
bool win_same_path(std::string_view a, std::string_view b);
// True when `dir`'s components are a prefix of `path`'s.
bool win_path_inside(std::string_view path, std::string_view dir);
// The folder part of `path` ("" when it has none).
std::string win_parent(std::string_view path);

// The Windows runtime's profile and the entries the wipe deletes there.
std::string windows_profile_dir(const std::string& data_dir);
std::vector<std::string> windows_wipe_entries();

// Thread: the loop, as SystemIntegration says.
class WindowsSystem final : public SystemIntegration {
 public:
  // `locker` takes the data folder's single-instance lock for the wipe;
  // without one the wipe refuses to run.
  WindowsSystem(WindowsPlaces places, ProcessRunner& runner, WindowsFiles& files, FolderLocker locker = {})
      : places_(std::move(places)), runner_(runner), files_(files), locker_(std::move(locker)) {}

  SystemFeatures features() const override { return {true, true, true}; }
  bool installed() const override;
  Status install() override;
  Status make_default_browser() override;
  Status start_wipe(const std::string& data_dir) override;
  Status wipe(const std::string& data_dir, std::uint32_t browser_pid) override;
  Status register_browser() override;
  Status unregister_browser() override;
  Status uninstall() override;

  // Copies the program into the install folder and registers it there;
  // the installed executable, or the first failure of the copy steps.
  Result<std::string> install_self();

  std::optional<std::string> install_dir() const;
  std::optional<std::string> installed_exe() const;
  std::optional<std::string> shortcut_path() const;

 private:
  // "reg add <args...> /f", waited; its outcome does not matter to the caller.
  void reg_add(std::vector<std::string> args);
  void reg(std::vector<std::string> args);

  WindowsPlaces places_;
  ProcessRunner& runner_;
  WindowsFiles& files_;
  FolderLocker locker_;
};

}  // namespace tovra
