#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tovra {

// The one preferences record. Field order is the order written to settings.json.
struct Settings {
  std::string search = "duckduckgo";
  std::string home = "https://duckduckgo.com/";
  std::string lang = "auto";
  bool restore_tabs = true;
  bool https_upgrade = true;
  bool block_ads = true;
  bool deny_location = true;
  bool suspend_tabs = true;
  std::string preset = "balanced";
  std::uint32_t sleep_after_s = 60;
  std::uint32_t ram_cap_mb = 1500;
  std::uint32_t cpu_cap = 100;
  bool low_priority = false;
  bool eco_mode = false;
  std::uint32_t unload_after_min = 30;
  bool auto_pressure = true;
  bool game_mode = true;
  bool sleep_minimized = true;
  bool auto_update = true;
  bool strip_params = true;
  bool send_gpc = true;
  bool block_3p_cookies = true;
  bool fingerprint = true;
  bool clear_on_exit = false;
  bool bookmarks_bar = false;
  bool vertical_tabs = false;
  bool update_on_start = true;
  bool welcomed = false;
  bool share_processes = false;
  std::vector<std::string> extensions;
  std::vector<std::string> shields_off;
  std::vector<std::string> scripts_off;
  std::vector<std::string> allow_media;
  std::vector<std::string> allow_location;
  std::string theme = "auto";
  std::string accent;
  std::string new_tab = "tovra";

  bool operator==(const Settings&) const = default;
};

// The record as built from the table and then the "balanced" preset.
Settings default_settings();

// Sets the eight preset-controlled fields and `preset`; any name other than
// exactly "saver" or "performance" means "balanced".
void apply_preset(Settings& s, std::string_view name);

// settings.json text: pretty-printed, all 37 keys in order, no trailing newline.
std::string serialize_settings(const Settings& s);

// The file's rules: whole-file rejection (nothing) on bad JSON, trailing text,
// a duplicate key, a known key of the wrong type, or a u32 out of range.
// Unknown keys are skipped; missing keys take defaults. Does not re-apply presets.
std::optional<Settings> parse_settings(std::string_view text);

enum class SiteList { kShieldsOff, kScriptsOff, kAllowMedia, kAllowLocation };

// Values other threads read without the settings lock. Single values are
// relaxed atomics; the site lists are replaced whole under their own lock.
class PublishedSettings {
 public:
  std::atomic<bool> block_ads{true}, https_upgrade{true}, deny_location{true}, suspend_tabs{true},
      eco_mode{false}, auto_pressure{true}, game_mode{true}, sleep_minimized{true},
      auto_update{true}, strip_params{true}, send_gpc{true}, bookmarks_bar{false},
      vertical_tabs{false};
  std::atomic<std::uint32_t> ram_cap_mb{1500}, sleep_after_s{60}, unload_after_min{30};

  // A snapshot of one site list.
  std::shared_ptr<const std::vector<std::string>> list(SiteList which) const;
  // True when `host` is in the list (exact, byte-wise).
  bool in_site_list(SiteList which, std::string_view host) const;
  void replace_list(SiteList which, std::vector<std::string> hosts);

 private:
  mutable std::shared_mutex mu_[4];
  std::shared_ptr<const std::vector<std::string>> lists_[4] = {
      std::make_shared<std::vector<std::string>>(), std::make_shared<std::vector<std::string>>(),
      std::make_shared<std::vector<std::string>>(), std::make_shared<std::vector<std::string>>()};
};

// Owns the record, its lock and its file. One per process, made by start-up
// and passed by reference to whoever needs it.
class SettingsStore {
 public:
  // Called on every apply with cpu_cap and low_priority, under the settings
  // lock: it must not call back into the store (published() excepted).
  using JobLimitsHook = std::function<void(std::uint32_t cpu_cap, bool low_priority)>;

  // `dir` is the data directory; the record loads lazily on first use.
  explicit SettingsStore(std::string dir, JobLimitsHook job_limits = nullptr);

  Settings get() const;
  // Loads the record first if nothing has yet, so readers never see defaults
  // in place of the file's values; afterwards it takes no lock.
  const PublishedSettings& published() const;
  void set_job_limits_hook(JobLimitsHook hook);

  // Each of these changes the record, applies, and rewrites settings.json.
  void set_setting(std::string_view key, const json::Json& value);
  void toggle_bookmarks_bar();
  void add_extension(const std::string& path);
  void remove_extension(const std::string& path);
  void set_site_flag(SiteList which, const std::string& host, bool on);
  void reset_site(const std::string& host);
  void disable_vertical_tabs();

  std::string path() const;

 private:
  void ensure_loaded() const;  // REQUIRES: mu_ held.
  void apply() const;          // REQUIRES: mu_ held.
  void save() const;           // REQUIRES: mu_ held.
  template <typename F>
  void change(F&& f);

  std::string dir_;
  JobLimitsHook job_limits_;
  mutable std::mutex mu_;
  mutable bool loaded_ = false;       // GUARDED_BY(mu_)
  mutable Settings record_;           // GUARDED_BY(mu_)
  mutable PublishedSettings published_;
  mutable std::atomic<bool> published_ready_{false};  // set once the first load has begun
};

}  // namespace tovra
