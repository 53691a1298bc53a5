#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/status.h"
#include "settings/job_limits.h"
#include "settings/search_engines.h"
#include "settings/settings_list.h"

namespace tovra {

// The one preferences record, expanded from the settings list: member order
// is the order written to settings.json.
struct Settings {
#define TOVRA_SETTINGS_MEMBER(type, key, def, publish, rule) setting_types::type key = def;
  TOVRA_SETTINGS_FIELDS(TOVRA_SETTINGS_MEMBER)
#undef TOVRA_SETTINGS_MEMBER

  bool operator==(const Settings&) const = default;
};

// The record as built from the table and then the "balanced" preset.
Settings default_settings();

// Sets the eight preset-controlled fields and `preset`; any name other than
// exactly "saver" or "performance" means "balanced".
void apply_preset(Settings& s, std::string_view name);

// settings.json text: pretty-printed, every key of the list in order, no
// trailing newline.
std::string serialize_settings(const Settings& s);

// The file's rules: whole-file rejection (nothing) on bad JSON, trailing text,
// a duplicate key, a known key of the wrong type, or a u32 out of range.
// Unknown keys are skipped; missing keys take defaults. Does not re-apply presets.
std::optional<Settings> parse_settings(std::string_view text);

// The published site lists, in the order of the list's `site` rows.
enum class SiteList { kShieldsOff, kScriptsOff, kAllowMedia, kAllowLocation, kAllowPopups };

// Values other threads read without the settings lock: the list's `atomic`
// rows as relaxed atomics of the same name, starting at their defaults; the
// `site` rows replaced whole under their own lock.
class PublishedSettings {
 public:
#define TOVRA_PUBLISHED_MEMBER(type, key, def, publish, rule) \
  TOVRA_SETTINGS_WHEN(publish, atomic, std::atomic<setting_types::type> key{def};)
  TOVRA_SETTINGS_FIELDS(TOVRA_PUBLISHED_MEMBER)
#undef TOVRA_PUBLISHED_MEMBER

#define TOVRA_SITE_LIST_ROW(type, key, def, publish, rule) TOVRA_SETTINGS_WHEN(publish, site, +1)
  static constexpr std::size_t kSiteListCount = 0 TOVRA_SETTINGS_FIELDS(TOVRA_SITE_LIST_ROW);
#undef TOVRA_SITE_LIST_ROW

  PublishedSettings();

  // A snapshot of one site list.
  std::shared_ptr<const std::vector<std::string>> list(SiteList which) const;
  // True when `host` is an entry of the list (exact, byte-wise): the choice
  // stored for that very name. Which pages an entry reaches is
  // site_list_covers (settings/site_lists.h).
  bool in_site_list(SiteList which, std::string_view host) const;
  void replace_list(SiteList which, std::vector<std::string> hosts);

 private:
  mutable std::shared_mutex mu_[kSiteListCount];
  std::shared_ptr<const std::vector<std::string>> lists_[kSiteListCount];  // never null
};

// Owns the record, its lock and its file. One per process, made by start-up
// and passed by reference to whoever needs it.
//
// Thread rules: every method may be called from any thread; the record and
// the save outcome are guarded by one lock, held across each change, its
// apply (including the JobLimits call) and the file write.
class SettingsStore {
 public:
  // `dir` is the data directory; the record loads lazily on first use.
  // REQUIRES: `job_limits` outlives the store.
  SettingsStore(std::string dir, JobLimits& job_limits);

  Settings get() const;
  // Loads the record first if nothing has yet, so readers never see defaults
  // in place of the file's values; afterwards it takes no lock.
  const PublishedSettings& published() const;

  // Each of these changes the record, applies, and rewrites settings.json.
  // A failed write leaves the change in effect for this run (the old file
  // stays whole); it is traced and kept in last_save_status().
  void set_setting(std::string_view key, const json::Json& value);
  void toggle_bookmarks_bar();
  void add_extension(const std::string& path);
  void remove_extension(const std::string& path);
  void set_site_flag(SiteList which, const std::string& host, bool on);
  void reset_site(const std::string& host);
  void disable_vertical_tabs();
  // Adds the engine the user typed, unless check_engine finds a problem,
  // which is returned and changes nothing.
  EngineProblem add_search_engine(std::string_view name, std::string_view keyword, std::string_view url);
  // Removing the default engine makes the first built-in one the default.
  void remove_search_engine(std::string_view keyword);
  // Remembers a site's zoom (100 forgets it); writes only when it changed.
  void set_site_zoom(std::string_view host, int percent);

  // The outcome of the latest write of settings.json: ok before the first
  // write and after a successful one.
  Status last_save_status() const;
  // Writes that have failed in a row since the last successful one, so a
  // save that keeps failing (a full disk, a read-only folder) can be shown.
  std::uint32_t failed_saves_in_a_row() const;

  std::string path() const;

 private:
  void ensure_loaded() const;  // REQUIRES: mu_ held.
  void apply() const;          // REQUIRES: mu_ held.
  Status save() const;         // REQUIRES: mu_ held.
  void note_save(Status status);  // REQUIRES: mu_ held.
  template <typename F>
  void change(F&& f);

  const std::string dir_;
  JobLimits& job_limits_;
  mutable std::mutex mu_;
  mutable bool loaded_ = false;         // GUARDED_BY(mu_)
  mutable Settings record_;             // GUARDED_BY(mu_)
  Status last_save_;                    // GUARDED_BY(mu_)
  std::uint32_t failed_saves_ = 0;      // GUARDED_BY(mu_)
  mutable PublishedSettings published_;
  mutable std::atomic<bool> published_ready_{false};  // set once the first load has begun
};

}  // namespace tovra
