// The settings record's owner: lazy load, publication to lock-free readers,
// the file rewrite after every change and the outcome of the last one.
#include <algorithm>

#include "core/files.h"
#include "settings/settings.h"
#include "settings/site_zoom.h"
#include "settings/settings_fields.h"

namespace tovra {
namespace {

// The list's `site` rows, indexed by SiteList (each row expands to
// "&Settings::key," and the others to nothing).
#define TOVRA_SITE_ROW(type, key, def, publish, rule) TOVRA_SETTINGS_WHEN(publish, site, &Settings::key, )
constexpr std::vector<std::string> Settings::*kSiteLists[] = {TOVRA_SETTINGS_FIELDS(TOVRA_SITE_ROW)};
#undef TOVRA_SITE_ROW
static_assert(std::size(kSiteLists) == PublishedSettings::kSiteListCount);
static_assert(kSiteLists[static_cast<int>(SiteList::kShieldsOff)] == &Settings::shields_off &&
                  kSiteLists[static_cast<int>(SiteList::kScriptsOff)] == &Settings::scripts_off &&
                  kSiteLists[static_cast<int>(SiteList::kAllowMedia)] == &Settings::allow_media &&
                  kSiteLists[static_cast<int>(SiteList::kAllowLocation)] == &Settings::allow_location &&
                  kSiteLists[static_cast<int>(SiteList::kAllowPopups)] == &Settings::allow_popups,
              "the `site` rows of the settings list must follow the SiteList order");

void remove_all(std::vector<std::string>& v, const std::string& item) {
  v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

std::vector<std::string>& site_list(Settings& s, SiteList which) {
  return s.*kSiteLists[static_cast<std::size_t>(which)];
}

}  // namespace

// ---- PublishedSettings ----

PublishedSettings::PublishedSettings() {
  for (auto& l : lists_) l = std::make_shared<const std::vector<std::string>>();
}

std::shared_ptr<const std::vector<std::string>> PublishedSettings::list(SiteList which) const {
  const auto i = static_cast<std::size_t>(which);
  std::shared_lock lock(mu_[i]);
  return lists_[i];
}

bool PublishedSettings::in_site_list(SiteList which, std::string_view host) const {
  auto hosts = list(which);
  return std::find(hosts->begin(), hosts->end(), host) != hosts->end();
}

void PublishedSettings::replace_list(SiteList which, std::vector<std::string> hosts) {
  const auto i = static_cast<std::size_t>(which);
  auto fresh = std::make_shared<const std::vector<std::string>>(std::move(hosts));
  std::unique_lock lock(mu_[i]);
  lists_[i] = std::move(fresh);
}

// ---- SettingsStore ----

SettingsStore::SettingsStore(std::string dir, JobLimits& job_limits)
    : dir_(std::move(dir)), job_limits_(job_limits) {}

std::string SettingsStore::path() const { return files::join(dir_, "settings.json"); }

const PublishedSettings& SettingsStore::published() const {
  // Readers may arrive before anything else touched the store; they must see
  // the file's values, not the compiled-in defaults.
  if (!published_ready_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mu_);
    ensure_loaded();
  }
  return published_;
}

void SettingsStore::ensure_loaded() const {
  if (loaded_) return;
  loaded_ = true;
  record_ = default_settings();
  Result<std::string> text = files::read(path());
  if (text) {
    if (auto parsed = parse_settings(*text)) {
      record_ = std::move(*parsed);
      const std::string& p = record_.preset;
      if (p == "saver" || p == "balanced" || p == "performance") apply_preset(record_, p);
    } else {
      // The file stays as it is until the first change rewrites it.
      trace_status("settings.json", Status::corruption("rejected, using the defaults"));
    }
  } else if (!text.status().is_not_found()) {
    trace_status("settings.json", text.status());
  }
  // Set before apply so a JobLimits that reads published() does not wait on
  // the lock it is called under.
  published_ready_.store(true, std::memory_order_release);
  apply();
}

void SettingsStore::apply() const {
  const Settings& s = record_;
  auto& p = published_;
  constexpr auto kRelaxed = std::memory_order_relaxed;
#define TOVRA_PUBLISH_ROW(type, key, def, publish, rule) \
  TOVRA_SETTINGS_WHEN(publish, atomic, p.key.store(s.key, kRelaxed);)
  TOVRA_SETTINGS_FIELDS(TOVRA_PUBLISH_ROW)
#undef TOVRA_PUBLISH_ROW
  job_limits_.apply_job_limits(s.cpu_cap, s.low_priority);
  for (std::size_t i = 0; i < std::size(kSiteLists); ++i)
    p.replace_list(static_cast<SiteList>(i), s.*kSiteLists[i]);
}

Status SettingsStore::save() const {
  return files::write_atomic(path(), serialize_settings(record_));
}

void SettingsStore::note_save(Status status) {
  if (status.is_ok()) {
    failed_saves_ = 0;
  } else {
    trace_status("settings.json", status);
    ++failed_saves_;
  }
  last_save_ = std::move(status);
}

template <typename F>
void SettingsStore::change(F&& f) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  f(record_);
  apply();
  // A failed write keeps the change for this run; the rename leaves the old
  // file whole, and the next change tries again with the whole record.
  note_save(save());
}

Settings SettingsStore::get() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return record_;
}

Status SettingsStore::last_save_status() const {
  std::lock_guard lock(mu_);
  return last_save_;
}

std::uint32_t SettingsStore::failed_saves_in_a_row() const {
  std::lock_guard lock(mu_);
  return failed_saves_;
}

void SettingsStore::set_setting(std::string_view key, const json::Json& value) {
  change([&](Settings& s) { set_field(s, key, value); });
}

void SettingsStore::toggle_bookmarks_bar() {
  change([](Settings& s) { s.bookmarks_bar = !s.bookmarks_bar; });
}

void SettingsStore::add_extension(const std::string& path) {
  change([&](Settings& s) {
    if (std::find(s.extensions.begin(), s.extensions.end(), path) == s.extensions.end())
      s.extensions.push_back(path);
  });
}

void SettingsStore::remove_extension(const std::string& path) {
  change([&](Settings& s) { remove_all(s.extensions, path); });
}

void SettingsStore::set_site_flag(SiteList which, const std::string& host, bool on) {
  change([&](Settings& s) {
    auto& list = site_list(s, which);
    remove_all(list, host);
    if (on) list.push_back(host);
  });
}

void SettingsStore::reset_site(const std::string& host) {
  change([&](Settings& s) {
    for (auto member : kSiteLists) remove_all(s.*member, host);
  });
}

void SettingsStore::disable_vertical_tabs() {
  change([](Settings& s) { s.vertical_tabs = false; });
}

EngineProblem SettingsStore::add_search_engine(std::string_view name, std::string_view keyword,
                                               std::string_view url) {
  EngineProblem problem = EngineProblem::kNone;
  change([&](Settings& s) {
    EngineCheck c = check_engine(name, keyword, url, parse_engines(s.engines));
    problem = c.problem;
    if (problem == EngineProblem::kNone) s.engines.push_back(engine_entry(c.engine));
  });
  return problem;
}

void SettingsStore::remove_search_engine(std::string_view keyword) {
  change([&](Settings& s) {
    std::erase_if(s.engines, [&](const std::string& e) { return e.substr(0, e.find(' ')) == keyword; });
    if (s.search == keyword) s.search = "duckduckgo";
  });
}

void SettingsStore::set_site_zoom(std::string_view host, int percent) {
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    std::vector<std::string> probe = record_.site_zoom;
    if (!put_site_zoom(probe, host, percent)) return;
  }
  change([&](Settings& s) { put_site_zoom(s.site_zoom, host, percent); });
}

}  // namespace tovra
