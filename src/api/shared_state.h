#pragma once
// What the loop and the monitor publish for other threads to read: the site
// icons seen this run, the loop's counts and the resource figures.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tovra {

// The icons sites reported this run, by lower-case host, so the pages can show
// a site's icon where they would draw its letter. Never fed from a private tab.
// Thread: the loop adds; any thread reads (one mutex, held only to copy).
class KnownIcons {
 public:
  static constexpr std::size_t kMaxHosts = 1000;  // beyond this new hosts are not kept

  void set(const std::string& host, const std::string& icon) {
    if (host.empty() || icon.empty()) return;
    std::lock_guard lock(mu_);
    if (by_host_.size() >= kMaxHosts && !by_host_.count(host)) return;
    by_host_[host] = icon;
  }
  std::string get(const std::string& host) const {
    std::lock_guard lock(mu_);
    auto it = by_host_.find(host);
    return it == by_host_.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> copy() const {
    std::lock_guard lock(mu_);
    return by_host_;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> by_host_;  // GUARDED_BY(mu_)
};

// Counts the loop publishes after every change, read by the page server and
// the governor without a lock (the icons behind their own).
struct LoopCounters {
  std::atomic<std::uint32_t> awake{0};
  std::atomic<std::uint32_t> asleep{0};
  std::atomic<std::uint32_t> off{0};
  // Bookmarks added by the last import (0 or less: nothing was added).
  std::atomic<std::int64_t> imported{0};  // -1 while an import runs
  // A filter engine is in use: at least one filter list was readable. False
  // on a first start until the list refresh has fetched some.
  std::atomic<bool> filters_loaded{false};
  KnownIcons icons;
};

// Resource figures the monitor publishes; all zero while nothing measures them.
struct ResourceFigures {
  std::atomic<std::uint32_t> mem_mb{0};
  std::atomic<std::uint32_t> cpu_tenths{0};  // processor share in tenths of a percent
  std::atomic<std::uint32_t> procs{0};
  std::atomic<bool> job{false};              // the processor cap can be applied
  std::atomic<std::uint32_t> sys_load{0};    // system memory load, percent
  std::atomic<bool> game{false};             // game mode on and in force
  std::atomic<bool> prio_held{false};        // low priority asked off, kept by the system
};

}  // namespace tovra
