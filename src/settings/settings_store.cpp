// The settings record's owner: lazy load, the single validation point for
// page changes, publication to lock-free readers, and the file rewrite.
#include <algorithm>
#include <cmath>

#include "core/files.h"
#include "settings/settings.h"

namespace tovra {
namespace {

// `flag` and `number` of a `set` message: anything that is not a JSON
// boolean is false; anything that is not a non-negative whole number is 0.
// Large numbers keep their low 32 bits, so the clamps below see them wrapped.
bool message_flag(const json::Json& v) { return v.is_boolean() && v.get<bool>(); }

std::uint32_t message_number(const json::Json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) {
    std::int64_t n = v.get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint32_t>(n);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d)) return 0;
    return static_cast<std::uint32_t>(std::fmod(d, 4294967296.0));
  }
  return 0;
}

// Length of a Unicode White_Space character at the start / end of `s`, or 0.
std::size_t space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq; };
  if (is("\xC2\x85") || is("\xC2\xA0")) return 2;
  if (is("\xE1\x9A\x80") || is("\xE2\x80\xA8") || is("\xE2\x80\xA9") || is("\xE2\x80\xAF") ||
      is("\xE2\x81\x9F") || is("\xE3\x80\x80"))
    return 3;
  if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80) {
    unsigned char t = static_cast<unsigned char>(s[2]);
    if (t >= 0x80 && t <= 0x8A) return 3;  // U+2000..U+200A
  }
  return 0;
}

std::size_t space_suffix(std::string_view s) {
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= n && space_prefix(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

std::string trim_space(std::string_view s) {
  while (std::size_t n = space_prefix(s)) s.remove_prefix(n);
  while (std::size_t n = space_suffix(s)) s.remove_suffix(n);
  return std::string(s);
}

bool is_accent(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

void set_field(Settings& s, std::string_view key, const json::Json& v) {
  const bool flag = message_flag(v);
  const std::uint32_t number = message_number(v);
  const std::string* str = v.is_string() ? v.get_ptr<const std::string*>() : nullptr;

  static constexpr std::pair<const char*, bool Settings::*> kPlainFlags[] = {
      {"restore_tabs", &Settings::restore_tabs},   {"https_upgrade", &Settings::https_upgrade},
      {"block_ads", &Settings::block_ads},         {"deny_location", &Settings::deny_location},
      {"auto_pressure", &Settings::auto_pressure}, {"game_mode", &Settings::game_mode},
      {"sleep_minimized", &Settings::sleep_minimized},
      {"auto_update", &Settings::auto_update},     {"strip_params", &Settings::strip_params},
      {"send_gpc", &Settings::send_gpc},           {"block_3p_cookies", &Settings::block_3p_cookies},
      {"fingerprint", &Settings::fingerprint},     {"clear_on_exit", &Settings::clear_on_exit},
      {"bookmarks_bar", &Settings::bookmarks_bar}, {"vertical_tabs", &Settings::vertical_tabs},
      {"update_on_start", &Settings::update_on_start},
      {"welcomed", &Settings::welcomed},
  };
  for (const auto& [name, member] : kPlainFlags) {
    if (key == name) {
      s.*member = flag;
      return;
    }
  }

  // Governor values: a hand change always leaves the preset as "custom",
  // even when the value itself did not change.
  bool custom = true;
  if (key == "suspend_tabs") {
    s.suspend_tabs = flag;
  } else if (key == "low_priority") {
    s.low_priority = flag;
  } else if (key == "eco_mode") {
    s.eco_mode = flag;
  } else if (key == "sleep_after_s") {
    s.sleep_after_s = std::min<std::uint32_t>(number, 86400);
  } else if (key == "unload_after_min") {
    s.unload_after_min = std::min<std::uint32_t>(number, 1440);
  } else if (key == "cpu_cap") {
    s.cpu_cap = std::clamp<std::uint32_t>(number, 5, 100);
  } else if (key == "ram_cap_mb") {
    s.ram_cap_mb = number == 0 ? 0 : std::clamp<std::uint32_t>(number, 300, 1000000);
  } else {
    custom = false;
  }
  if (custom) {
    s.preset = "custom";
    return;
  }

  if (key == "preset") {
    apply_preset(s, str ? std::string_view(*str) : std::string_view("balanced"));
  } else if (key == "search") {
    s.search = str ? *str : "duckduckgo";
  } else if (key == "home") {
    s.home = str ? trim_space(*str) : "";
  } else if (key == "lang") {
    s.lang = str ? *str : "auto";
  } else if (key == "theme") {
    s.theme = (str && (*str == "light" || *str == "dark")) ? *str : "auto";
  } else if (key == "accent") {
    s.accent = (str && is_accent(*str)) ? *str : "";
  } else if (key == "new_tab") {
    s.new_tab = (str && *str == "home") ? "home" : "tovra";
  }
  // Any other key (share_processes, the lists, "") changes nothing.
}

void remove_all(std::vector<std::string>& v, const std::string& item) {
  v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

std::vector<std::string>& site_list(Settings& s, SiteList which) {
  switch (which) {
    case SiteList::kShieldsOff:
      return s.shields_off;
    case SiteList::kScriptsOff:
      return s.scripts_off;
    case SiteList::kAllowMedia:
      return s.allow_media;
    case SiteList::kAllowLocation:
      break;
  }
  return s.allow_location;
}

}  // namespace

// ---- PublishedSettings ----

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

SettingsStore::SettingsStore(std::string dir, JobLimitsHook job_limits)
    : dir_(std::move(dir)), job_limits_(std::move(job_limits)) {}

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
  if (auto text = files::read(path())) {
    if (auto parsed = parse_settings(*text)) {
      record_ = std::move(*parsed);
      const std::string& p = record_.preset;
      if (p == "saver" || p == "balanced" || p == "performance") apply_preset(record_, p);
    }
  }
  // Set before apply so a job-limits hook that reads published() does not
  // wait on the lock it is called under.
  published_ready_.store(true, std::memory_order_release);
  apply();
}

void SettingsStore::apply() const {
  const Settings& s = record_;
  auto& p = published_;
  constexpr auto kRelaxed = std::memory_order_relaxed;
  p.block_ads.store(s.block_ads, kRelaxed);
  p.https_upgrade.store(s.https_upgrade, kRelaxed);
  p.deny_location.store(s.deny_location, kRelaxed);
  p.suspend_tabs.store(s.suspend_tabs, kRelaxed);
  p.eco_mode.store(s.eco_mode, kRelaxed);
  p.ram_cap_mb.store(s.ram_cap_mb, kRelaxed);
  p.sleep_after_s.store(s.sleep_after_s, kRelaxed);
  p.unload_after_min.store(s.unload_after_min, kRelaxed);
  p.auto_pressure.store(s.auto_pressure, kRelaxed);
  p.game_mode.store(s.game_mode, kRelaxed);
  p.sleep_minimized.store(s.sleep_minimized, kRelaxed);
  p.auto_update.store(s.auto_update, kRelaxed);
  p.strip_params.store(s.strip_params, kRelaxed);
  p.send_gpc.store(s.send_gpc, kRelaxed);
  p.bookmarks_bar.store(s.bookmarks_bar, kRelaxed);
  p.vertical_tabs.store(s.vertical_tabs, kRelaxed);
  if (job_limits_) job_limits_(s.cpu_cap, s.low_priority);
  p.replace_list(SiteList::kShieldsOff, s.shields_off);
  p.replace_list(SiteList::kScriptsOff, s.scripts_off);
  p.replace_list(SiteList::kAllowMedia, s.allow_media);
  p.replace_list(SiteList::kAllowLocation, s.allow_location);
}

void SettingsStore::save() const {
  // A failed write is dropped on purpose: the change stays in effect for
  // this run, and the old file is intact thanks to the rename.
  (void)files::write_atomic(path(), serialize_settings(record_));
}

template <typename F>
void SettingsStore::change(F&& f) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  f(record_);
  apply();
  save();
}

Settings SettingsStore::get() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return record_;
}

void SettingsStore::set_job_limits_hook(JobLimitsHook hook) {
  std::lock_guard lock(mu_);
  job_limits_ = std::move(hook);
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
    for (auto which : {SiteList::kShieldsOff, SiteList::kScriptsOff, SiteList::kAllowMedia,
                       SiteList::kAllowLocation})
      remove_all(site_list(s, which), host);
  });
}

void SettingsStore::disable_vertical_tabs() {
  change([](Settings& s) { s.vertical_tabs = false; });
}

}  // namespace tovra
