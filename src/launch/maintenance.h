#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tovra {

// The jobs a maintenance run or start-up hands to other subsystems. Each is a
// no-op until its subsystem provides it; main wires the real ones.
struct LaunchJobs {
  std::function<void(const std::string& dir, std::uint32_t pid)> wipe = [](auto&, auto) {};
  std::function<void()> register_browser = [] {};
  std::function<void()> uninstall = [] {};
  std::function<void()> unregister_browser = [] {};
  // True when a staged update was started and this process must exit.
  std::function<bool(const std::string& data_dir)> install_pending_update = [](auto&) {
    return false;
  };
  std::function<void()> remove_previous_exe = [] {};
  std::function<void()> create_job = [] {};
  std::function<void(std::uint32_t cpu_cap, bool low_priority)> set_job_limits = [](auto, auto) {};
};

}  // namespace tovra
