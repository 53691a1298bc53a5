#pragma once
// A copy the system's package manager installed updates through it: the
// self-updater must not swap a file dpkg owns (its next upgrade would find
// a stranger there), and usually cannot.
#include <functional>
#include <string>
#include <string_view>

#include "api/services.h"

namespace tovra::update {

// The state the updater reports for such a copy; the Settings page says that
// updates come from the package manager.
inline constexpr std::string_view kSystemManagedState = "system";

// True when `exe` lies under /usr, or its folder cannot be written by this
// user (asked through `writable_dir`). An unknown path is left to the
// self-updater, which refuses to swap it.
bool package_managed_exe(std::string_view exe, const std::function<bool(const std::string&)>& writable_dir);
// The same, asking the file system (access W_OK on the folder).
bool package_managed_exe(std::string_view exe);

// Never checks, stages or swaps; a download an earlier self-managed copy
// left in the data folder stays unused.
class SystemManagedUpdater final : public Updater {
 public:
  bool available() const override { return false; }
  UpdateStatusView status() const override { return {std::string(kSystemManagedState), {}, {}, {}, 0}; }
  std::optional<std::string> ready_version() const override { return std::nullopt; }
  void check_now() override {}
  Status apply() override { return Status::unavailable("updates come from the system's package manager"); }
  bool install_pending(const std::string&) override { return false; }
  void remove_previous_exe() override {}
};

}  // namespace tovra::update
