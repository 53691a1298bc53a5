#include "settings/settings_fields.h"

namespace tovra {
namespace {

Field text(const char* key, std::string Settings::*m) { return {key, FieldKind::kText, m}; }
Field flag(const char* key, bool Settings::*m) {
  return {key, FieldKind::kBool, nullptr, m};
}
Field u32(const char* key, std::uint32_t Settings::*m) {
  return {key, FieldKind::kU32, nullptr, nullptr, m};
}
Field list(const char* key, std::vector<std::string> Settings::*m) {
  return {key, FieldKind::kList, nullptr, nullptr, nullptr, m};
}

}  // namespace

const std::array<Field, kSettingsFieldCount>& settings_fields() {
  static const std::array<Field, kSettingsFieldCount> kFields = {
      text("search", &Settings::search),
      text("home", &Settings::home),
      text("lang", &Settings::lang),
      flag("restore_tabs", &Settings::restore_tabs),
      flag("https_upgrade", &Settings::https_upgrade),
      flag("block_ads", &Settings::block_ads),
      flag("deny_location", &Settings::deny_location),
      flag("suspend_tabs", &Settings::suspend_tabs),
      text("preset", &Settings::preset),
      u32("sleep_after_s", &Settings::sleep_after_s),
      u32("ram_cap_mb", &Settings::ram_cap_mb),
      u32("cpu_cap", &Settings::cpu_cap),
      flag("low_priority", &Settings::low_priority),
      flag("eco_mode", &Settings::eco_mode),
      u32("unload_after_min", &Settings::unload_after_min),
      flag("auto_pressure", &Settings::auto_pressure),
      flag("game_mode", &Settings::game_mode),
      flag("sleep_minimized", &Settings::sleep_minimized),
      flag("auto_update", &Settings::auto_update),
      flag("strip_params", &Settings::strip_params),
      flag("send_gpc", &Settings::send_gpc),
      flag("block_3p_cookies", &Settings::block_3p_cookies),
      flag("fingerprint", &Settings::fingerprint),
      flag("clear_on_exit", &Settings::clear_on_exit),
      flag("bookmarks_bar", &Settings::bookmarks_bar),
      flag("vertical_tabs", &Settings::vertical_tabs),
      flag("update_on_start", &Settings::update_on_start),
      flag("welcomed", &Settings::welcomed),
      flag("share_processes", &Settings::share_processes),
      list("extensions", &Settings::extensions),
      list("shields_off", &Settings::shields_off),
      list("scripts_off", &Settings::scripts_off),
      list("allow_media", &Settings::allow_media),
      list("allow_location", &Settings::allow_location),
      text("theme", &Settings::theme),
      text("accent", &Settings::accent),
      text("new_tab", &Settings::new_tab),
  };
  return kFields;
}

const Field* find_field(std::string_view key) {
  for (const Field& f : settings_fields()) {
    if (key == f.key) return &f;
  }
  return nullptr;
}

}  // namespace tovra
