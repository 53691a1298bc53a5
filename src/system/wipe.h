#pragma once
// Clear-on-exit: a second copy of the browser, started as the browser ends,
// deletes the site data of the web engine's persistent profile once the
// engine has let go of its files. Nothing else in the data directory is touched.
// It holds the data folder's single-instance lock while it deletes, so a
// browser started meanwhile waits instead of running on half-deleted data.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "system/process_runner.h"

namespace tovra {

// The engine's persistent profile inside the data directory.
inline constexpr std::string_view kProfileFolder = "profile";

// What the engine keeps of sites under the profile folder (storage and cache
// share it: the cache lives in "cache"), deleted in this order. Each is a
// file or a folder; the wipe finds out which when it runs.
inline constexpr std::string_view kWipeEntries[] = {
    "Cookies",          "Cookies-journal",          // cookie store
    "Trust Tokens",     "Trust Tokens-journal",
    "Local Storage",    "Session Storage",  "IndexedDB",   "WebStorage",  "databases",
    "blob_storage",     "cache",                    // HTTP cache, code cache, GPU caches
    "GPUCache",         "Service Worker",   "File System", "Shared Dictionary",
    "SharedStorage",    "SharedStorage-wal",
    "History",          "History-journal",  "Visited Links",
    "Favicons",         "Favicons-journal",
    "Web Data",         "Web Data-journal",
    "Network Persistent State", "TransportSecurity", "Reporting and NEL", "Reporting and NEL-journal",
    "DIPS",             "DIPS-journal",
    "QuotaManager",     "QuotaManager-journal",
    "Platform Notifications", "Origin Trials",
    "Site Characteristics Database", "Network Action Predictor", "Network Action Predictor-journal",
    "MediaDeviceSalts", "MediaDeviceSalts-journal",  // per-site salts of media device ids
};

inline constexpr int kWipeMaxPasses = 12;
inline constexpr std::chrono::milliseconds kWipeBrowserWait{30'000};
inline constexpr std::chrono::milliseconds kWipeSettle{1'500};
inline constexpr std::chrono::milliseconds kWipeRetryPause{500};
// After the browser ended (or its wait ran out), how long the wipe waits for
// the data folder's lock; a browser started again in that time keeps it,
// and the wipe then deletes nothing.
inline constexpr std::chrono::milliseconds kWipeLockWait{5'000};

// Holds the data folder's single-instance lock while it lives.
using FolderHold = std::shared_ptr<void>;
// Takes the single-instance lock of `data_dir`, waiting at most `wait` for
// its holder to let go. The platform supplies it (the system library cannot
// reach the platform's lock).
using FolderLocker =
    std::function<Result<FolderHold>(const std::string& data_dir, std::chrono::milliseconds wait)>;

// `exe` "--wipe" `data_dir` `pid`: the browser's own executable in wipe mode.
Command wipe_command(const std::string& exe, const std::string& data_dir, std::uint32_t pid);

// One pass over `entries` under `profile`: a folder that is not a link goes
// with all its contents (links inside are removed, never followed); anything
// else is unlinked. Returns the entries still there afterwards.
// REQUIRES: every entry is a relative name without "..".
std::vector<std::string> wipe_pass(const std::string& profile, const std::vector<std::string>& entries);

// The waits and passes of a wipe, replaceable in tests.
struct WipeHooks {
  // Waits until process `pid` has ended or `timeout` passed; returns at once
  // when there is no such process.
  std::function<void(std::uint32_t pid, std::chrono::milliseconds timeout)> wait_for_exit;
  std::function<void(std::chrono::milliseconds)> sleep;
  // One pass, as wipe_pass.
  std::function<std::vector<std::string>(const std::string& profile,
                                         const std::vector<std::string>& entries)> pass;
  // Takes the data folder's lock, waiting at most the given time.
  std::function<Result<FolderHold>(std::chrono::milliseconds wait)> lock;
};
// The real waits and passes; `lock` takes `data_dir`'s lock through `locker`,
// and is left empty without one (the wipe then refuses to run).
WipeHooks real_wipe_hooks(const FolderLocker& locker, const std::string& data_dir);

// The wipe mode: waits for the browser `pid`, takes the data folder's lock
// (waiting at most kWipeLockWait), lets the engine settle, then makes up to
// kWipeMaxPasses passes over `entries` of `profile`, pausing between passes
// while something is left, and lets the lock go. Ok when nothing is left;
// unavailable (naming what is left) when entries stayed in use, or when the
// lock could not be taken, in which case nothing is deleted; not found when
// there is no profile folder to clean (nothing to do).
Status run_wipe(const std::string& profile, const std::vector<std::string>& entries,
                std::uint32_t pid, const WipeHooks& hooks);

// kWipeEntries as a list.
std::vector<std::string> engine_wipe_entries();

}  // namespace tovra
