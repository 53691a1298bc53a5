#pragma once
// The self-updater: checks the signed manifest on a schedule or on request,
// downloads and stages the executable it names, and swaps it in on request
// or at the next start.
//
// Thread rules: check_for_update() runs on the update threads this object
// owns (or a test's thread); status() and ready_version() from any thread;
// apply(), apply_update() and the start-up calls on the main thread. The
// status record has one lock, never held across a network call or a file
// operation. The destructor stops the schedule, aborts a transfer in
// progress and joins every update thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/scripted_run.h"
#include "api/services.h"
#include "core/clock.h"
#include "net/fetch.h"
#include "update/exe_ops.h"
#include "update/manifest.h"

namespace tovra::update {

// The maker's update server when no test base applies.
inline constexpr std::string_view kDefaultBase = "https://update.tovra.app";
// Seconds between automatic checks after the first.
inline constexpr std::int64_t kCheckIntervalS = 43200;

// TOVRA_UPDATE_BASE without trailing "/" when TOVRA_DATA is set too (a test
// set-up); otherwise the maker's server.
std::string update_base(const EnvLookup& env);
// TOVRA_UPDATE_DELAY: decimal seconds with an optional "+"; 45 otherwise.
std::int64_t first_check_delay_s(const EnvLookup& env);

struct UpdaterConfig {
  std::string data_dir;
  std::string exe_path;         // the running executable; "" when unknown
  std::string running_version;  // this build's version
  std::string public_key_hex;   // the key manifests must be signed with
  std::string base;             // update_base()
  std::function<bool()> auto_update = [] { return true; };  // the published setting
};

class SelfUpdater final : public Updater {
 public:
  // REQUIRES: `clock` and `ops` outlive the updater.
  SelfUpdater(UpdaterConfig config, const Clock& clock, ExeOps& ops);
  ~SelfUpdater() override;
  SelfUpdater(const SelfUpdater&) = delete;
  SelfUpdater& operator=(const SelfUpdater&) = delete;

  // Updater
  bool available() const override { return true; }
  UpdateStatusView status() const override;
  std::optional<std::string> ready_version() const override;
  void check_now() override;
  Status apply() override;
  bool install_pending(const std::string& data_dir) override;
  void remove_previous_exe() override;

  // Starts the scheduled thread: waits `first_delay_s`, then checks every
  // 12 hours while auto_update() is on. Call once, after start-up.
  void start_schedule(std::int64_t first_delay_s);
  // One check, on the calling thread; the outcome is left in status().
  void check_for_update();
  // The swap of the running executable for the staged release `signed_facts`
  // names. Right before the swap the staged file is checked against the
  // signed size and SHA-256 once more: a file changed since staging is
  // deleted (with its pending.json) and reported as corruption.
  Status apply_update(const Manifest& signed_facts);

  std::string update_dir() const;
  std::string staged_path(const std::string& version) const;
  std::string old_exe_path() const;

 private:
  struct Outcome {
    enum class Kind { kCurrent, kReady, kError } kind;
    std::string message;
  };
  // One fetcher a check: the download reuses the manifest's connection,
  // and nothing stays open between checks.
  Outcome run_check(net::Fetcher& fetcher);
  Outcome stage_update(const Manifest& m, net::Fetcher& fetcher);
  void store(const Outcome& outcome, const Manifest& m);
  void spawn(std::function<void()> body);

  const UpdaterConfig config_;
  const Clock& clock_;
  ExeOps& ops_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mu_;
  UpdateStatusView status_;  // GUARDED_BY(mu_)
  std::optional<Manifest> ready_;  // GUARDED_BY(mu_); the signed facts of the staged update

  std::mutex threads_mu_;
  std::condition_variable wake_;
  std::vector<std::thread> threads_;  // GUARDED_BY(threads_mu_)
};

}  // namespace tovra::update
