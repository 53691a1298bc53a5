// The process entry: decides whether this run is a maintenance job, a second
// instance handing its address over, or the browser, then hands the browser
// to the platform shell.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launch/command_line.h"
#include "launch/launch.h"
#include "launch/scripted_plan.h"
#include "launch/start_url.h"
#include "api/startup.h"
#include "core/files.h"
#include "core/internal_urls.h"
#include "core/private_files.h"
#include "core/trace.h"
#include "platform/linux/instance_linux.h"
#include "governor/process_job.h"
#include "platform/linux/process_linux.h"
#include "settings/settings.h"
#include "system/bookmark_reader.h"
#include "system/linux_system.h"
#include "system/process_runner.h"
#include "system/wipe.h"
#include "core/clock.h"
#include "update/build_version.h"
#include "update/exe_ops.h"
#include "update/package_managed.h"
#include "update/release_key.h"
#include "update/self_updater.h"
#include "ui/keys.h"

namespace {

std::string exe_path(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0 ? argv0 : "tovra";
}

// Release builds take the project's signing key and version; the swap tests
// build this same file with a throwaway key and a version of their own.
#ifndef TOVRA_UPDATE_KEY
#define TOVRA_UPDATE_KEY tovra::update::kReleasePublicKey
#endif
#ifndef TOVRA_UPDATE_VERSION
#define TOVRA_UPDATE_VERSION tovra::update::built_version()
#endif

// A start that meets a silent lock waits out the wipe behind it, even one
// whose browser ended late: its waits for the browser and the lock, then its
// settle and passes, back to back.
static_assert(tovra::linux_platform::kStartLockWait > tovra::kWipeBrowserWait + tovra::kWipeLockWait +
                                                          tovra::kWipeSettle +
                                                          tovra::kWipeMaxPasses * tovra::kWipeRetryPause);

tovra::Result<tovra::FolderHold> lock_data_folder(const std::string& data_dir, std::chrono::milliseconds wait) {
  auto lock = tovra::linux_platform::FolderLock::take(tovra::files::join(data_dir, "instance.lock"), wait);
  if (!lock) return lock.status();
  return tovra::FolderHold(std::move(*lock));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovra;
  std::vector<std::string> args(argv, argv + argc);
  EnvLookup env = process_env();
  // The system and update services this build has (see their headers).
  PosixProcessRunner runner;
  const bool package_managed = update::package_managed_exe(update::running_exe_path());
  LinuxPlaces places = LinuxPlaces::from_env(env, exe_path(argc > 0 ? argv[0] : nullptr),
                                             static_cast<std::uint32_t>(::getpid()));
  places.package_managed = package_managed;
  LinuxSystem system(std::move(places), runner, lock_data_folder);
  FileBookmarkImporter importer(
      [env](std::string_view browser) { return linux_bookmark_source(browser, env); });

  // A copy the browser started to outlive it (updated, installed, the wipe)
  // runs outside the browser's capped group.
  linux_platform::LinuxProcesses::leave_inherited_group();
  auto maintenance = launch::parse_maintenance(args);
  switch (maintenance.kind) {
    case launch::Maintenance::Kind::kWipe:
      if (maintenance.wipe_pid)
        trace_status("wipe", system.wipe(maintenance.wipe_dir, *maintenance.wipe_pid)).ignore_error();
      return 0;
    case launch::Maintenance::Kind::kRegister:
      trace_status("register", system.register_browser()).ignore_error();
      return 0;
    case launch::Maintenance::Kind::kUninstall:
      trace_status("uninstall", system.uninstall()).ignore_error();
      return 0;
    case launch::Maintenance::Kind::kUnregister:
      trace_status("unregister", system.unregister_browser()).ignore_error();
      return 0;
    case launch::Maintenance::Kind::kNone:
      break;
  }
  // Answered before anything needs a display, a data folder or a lock.
  const launch::CommandLine command = launch::parse_command_line(args);
  switch (command.kind) {
    case launch::CommandLine::Kind::kHelp:
      std::fputs(launch::usage_text(launch::data_dir_path(env)).c_str(), stdout);
      return 0;
    case launch::CommandLine::Kind::kVersion:
      std::printf("Tovra %s\n", std::string(TOVRA_UPDATE_VERSION).c_str());
      return 0;
    case launch::CommandLine::Kind::kBadSwitch:
      std::fprintf(stderr, "tovra: unknown switch %s\n\n%s", command.bad_switch.c_str(),
                   launch::usage_text(launch::data_dir_path(env)).c_str());
      return 2;
    case launch::CommandLine::Kind::kBrowse:
      break;
  }

  if (auto w = env("TOVRA_WAIT_PID")) {
    if (auto pid = launch::parse_u32(*w, /*allow_plus=*/true))
      linux_platform::wait_for_process(*pid, 15'000);
  }

  StartupContext ctx;
  ctx.args = args;
  ctx.exe_path = exe_path(argc > 0 ? argv[0] : nullptr);
  ctx.start_url = find_start_url(args, [](const std::string& p) { return files::is_regular_file(p); });
  if (!ctx.start_url && command.new_tab) ctx.start_url = std::string(kNewTabPageUrl);
  auto dir = launch::data_dir(env);
  if (!dir) {
    std::fprintf(stderr, "tovra: no usable data folder: %s\n", dir.status().to_string().c_str());
    return 1;
  }
  ctx.data_dir = *dir;
  // One key per folder, however its path is spelled (a trailing slash, a link).
  ctx.instance_key = launch::instance_key(files::canonical(ctx.data_dir), /*fold_case=*/false);

  const std::string raise_socket = linux_platform::raise_socket_path(ctx.data_dir, ctx.instance_key);
  linux_platform::StartLock start = linux_platform::take_start_lock(
      linux_platform::real_start_lock_steps(files::join(ctx.data_dir, "instance.lock"), raise_socket),
      linux_platform::kStartLockWait);
  switch (start.kind) {
    case linux_platform::StartLock::Kind::kBrowser:
      break;
    case linux_platform::StartLock::Kind::kLockFailed:
      std::fprintf(stderr, "tovra: cannot lock the data folder %s; not starting a second browser on it\n",
                   ctx.data_dir.c_str());
      return 1;
    case linux_platform::StartLock::Kind::kGaveUp:
      std::fprintf(stderr,
                   "tovra: the data folder %s stayed locked for %lld s by a process that is not a browser "
                   "(clearing site data?); not starting on it unlocked\n",
                   ctx.data_dir.c_str(),
                   static_cast<long long>(linux_platform::kStartLockWait.count() / 1000));
      return 1;
    case linux_platform::StartLock::Kind::kOtherBrowser:
      // take_start_lock has asked it to raise its window already.
      if (ctx.start_url) launch::append_open_queue(ctx.data_dir, *ctx.start_url, command.private_tab);
      return 0;
  }
  // The first start has no private start address of its own: the queue
  // carries the privacy, and the browser reads it within its first ticks.
  if (command.private_tab && ctx.start_url &&
      launch::append_open_queue(ctx.data_dir, *ctx.start_url, /*private_tab=*/true))
    ctx.start_url.reset();
  std::unique_ptr<InstanceGuard> instance = std::move(start.guard);

  // The job exists before the first settings apply (which sets its limits)
  // and before any engine process, so every one of them starts inside it.
  linux_platform::LinuxProcesses processes;
  ProcessJob job(processes);
  job.create();
  SettingsStore settings(ctx.data_dir, job);
  SystemClock clock;
  update::PosixExeOps exe_ops;
  // A packaged copy is the package manager's to replace; this process never
  // swaps it, whatever an earlier copy staged.
  update::SystemManagedUpdater system_managed;
  std::optional<update::SelfUpdater> self_updater;
  if (!package_managed)
    self_updater.emplace(
        update::UpdaterConfig{ctx.data_dir, update::running_exe_path(), std::string(TOVRA_UPDATE_VERSION),
                              std::string(TOVRA_UPDATE_KEY), update::update_base(env),
                              [&settings] { return settings.published().auto_update.load(std::memory_order_relaxed); }},
        clock, exe_ops);
  Updater& updater = self_updater ? static_cast<Updater&>(*self_updater) : system_managed;
  if (settings.get().update_on_start && updater.install_pending(ctx.data_dir)) return 0;

  updater.remove_previous_exe();
  ctx.stats_missing = !files::exists(files::join(ctx.data_dir, "stats.json"));
  trace("start");
  Settings s = settings.get();  // the first read applies and calls the job-limits hook
  ctx.settings = &settings;
  ctx.instance = instance.get();
  ctx.updater = &updater;
  ctx.system = &system;
  ctx.importer = &importer;
  ctx.processes = &processes;
  ctx.job = &job;
  ctx.plan = parse_scripted_plan(env, [](std::string_view name) { return key_code_for_name(name); });
  ctx.system_dark = launch::system_prefers_dark(env);
  ctx.browser_args = launch::browser_arguments(s.block_3p_cookies);
  if (self_updater) self_updater->start_schedule(update::first_check_delay_s(env));
  return run_browser(ctx);
}
