#pragma once
// The Linux backend: a per-user install under ~/.local following the
// freedesktop conventions, the desktop entry as shortcut, apps-list entry and
// browser registration, the default browser through xdg-settings, and the
// clear-on-exit wipe of the engine's persistent profile.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "api/scripted_run.h"  // EnvLookup
#include "api/services.h"
#include "system/process_runner.h"
#include "system/wipe.h"

namespace tovra {

// Where things go, resolved once from the environment. Empty: unknown.
struct LinuxPlaces {
  std::string exe;          // the running executable (links resolved)
  std::string home;         // $HOME
  std::string data_home;    // $XDG_DATA_HOME, else $HOME/.local/share
  std::string config_home;  // $XDG_CONFIG_HOME, else $HOME/.config
  std::uint32_t pid = 0;
  // The package manager installed the program, with its desktop entry and
  // icons: nothing is copied or registered under the home folder.
  bool package_managed = false;

  // Relative or empty XDG values are ignored, as the base directory rules say.
  static LinuxPlaces from_env(const EnvLookup& env, std::string exe, std::uint32_t pid);

  std::string install_dir() const;    // $HOME/.local/opt/tovra
  std::string installed_exe() const;  // install_dir + "/tovra"
  std::string bin_link() const;       // $HOME/.local/bin/tovra, a link to installed_exe
  std::string applications_dir() const;
  std::string desktop_file() const;
  std::string icon_file() const;
  std::string mimeapps_file() const;
};

// Thread: the loop for the browser's calls (is_default_browser from any
// thread); the maintenance calls run in their own process.
class LinuxSystem final : public SystemIntegration {
 public:
  // `locker` takes the data folder's single-instance lock for the wipe;
  // without one the wipe refuses to run.
  LinuxSystem(LinuxPlaces places, ProcessRunner& runner, FolderLocker locker = {});

  SystemFeatures features() const override;
  bool installed() const override;
  // install_self, then starts the installed copy (which waits for us to end).
  Status install() override;
  // Registers, then asks the desktop to make us its default browser.
  Status make_default_browser() override;
  bool is_default_browser() const override { return is_default_.load(std::memory_order_relaxed); }
  Status start_wipe(const std::string& data_dir) override;
  Status wipe(const std::string& data_dir, std::uint32_t browser_pid) override;
  // Writes the icon and the desktop entry naming the running executable.
  Status register_browser() override;
  // Removes the desktop entry, the icon and every association naming us.
  Status unregister_browser() override;
  // Removes what install wrote (and the copy an update set aside); the data
  // directory stays.
  Status uninstall() override;

  // Copies the program to the install folder, links it from ~/.local/bin and
  // has the copy register itself. The installed executable, or the failure.
  Result<std::string> install_self();

 private:
  void refresh_desktop_database();
  void drop_empty_mime_cache();

  LinuxPlaces places_;
  ProcessRunner& runner_;
  FolderLocker locker_;
  std::atomic<bool> is_default_{false};
};

}  // namespace tovra
