#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The one list of settings. The record, its settings.json keys and their
// order, the values published to other threads and the rules a page's `set`
// message follows are all expanded from these rows, so a new setting is one
// row here (and its place on the pages).
//
//   X(type, key, default, publish, rule)
//
// type     text, flag, u32 or list (the setting_types below).
// key      the Settings member and the settings.json key; row order is file order.
// default  the compiled-in value; the preset-controlled rows must agree with
//          the "balanced" preset (default_settings applies it).
// publish  kept:   only in the record;
//          atomic: also a PublishedSettings atomic of the same name that
//                  other threads read without the settings lock;
//          site:   also a PublishedSettings site list; these rows follow the
//                  SiteList order (checked where the store uses them).
// rule     what `set` does with a page's value (settings_rules.cpp). A
//          governor rule also leaves the preset "custom".
//
// Loading needs no rule: any value of the row's type is taken as it is.
#define TOVRA_SETTINGS_FIELDS(X)                                                 \
  X(text, search, "duckduckgo", kept, text_or("duckduckgo"))                     \
  X(text, home, "https://duckduckgo.com/", kept, trimmed_or_empty())             \
  X(text, lang, "auto", kept, text_or("auto"))                                   \
  X(flag, restore_tabs, true, kept, plain_flag())                                \
  X(flag, https_upgrade, true, atomic, plain_flag())                             \
  X(flag, block_ads, true, atomic, plain_flag())                                 \
  X(flag, deny_location, true, atomic, plain_flag())                             \
  X(flag, suspend_tabs, true, atomic, governor_flag())                           \
  X(text, preset, "balanced", kept, preset_name())                               \
  X(u32, sleep_after_s, 60, atomic, governor_range(0, 86400))                    \
  X(u32, ram_cap_mb, 1500, atomic, governor_range_or_off(300, 1000000))          \
  X(u32, cpu_cap, 100, kept, governor_range(5, 100))                             \
  X(flag, low_priority, false, kept, governor_flag())                            \
  X(flag, eco_mode, false, atomic, governor_flag())                              \
  X(u32, unload_after_min, 30, atomic, governor_range(0, 1440))                  \
  X(flag, auto_pressure, true, atomic, plain_flag())                             \
  X(flag, game_mode, true, atomic, plain_flag())                                 \
  X(flag, sleep_minimized, true, atomic, plain_flag())                           \
  X(flag, auto_update, true, atomic, plain_flag())                               \
  X(flag, strip_params, true, atomic, plain_flag())                              \
  X(flag, send_gpc, true, atomic, plain_flag())                                  \
  X(flag, block_3p_cookies, true, kept, plain_flag())                            \
  X(flag, fingerprint, true, kept, plain_flag())                                 \
  X(flag, clear_on_exit, false, kept, plain_flag())                              \
  X(flag, bookmarks_bar, false, atomic, plain_flag())                            \
  X(flag, vertical_tabs, false, atomic, plain_flag())                            \
  X(flag, update_on_start, true, kept, plain_flag())                             \
  X(flag, welcomed, false, kept, plain_flag())                                   \
  X(flag, share_processes, false, kept, ignored())                               \
  X(list, extensions, {}, kept, ignored())                                       \
  X(list, shields_off, {}, site, ignored())                                      \
  X(list, scripts_off, {}, site, ignored())                                      \
  X(list, allow_media, {}, site, ignored())                                      \
  X(list, allow_location, {}, site, ignored())                                   \
  X(list, allow_popups, {}, site, ignored())                                     \
  X(text, theme, "auto", kept, choice("auto", "light", "dark"))                  \
  X(text, accent, "", kept, hex_colour_or_empty())                               \
  X(text, new_tab, "tovra", kept, choice("tovra", "home"))                       \
  X(list, engines, {}, kept, ignored())                                          \
  X(list, site_zoom, {}, kept, ignored())                                        \
  X(flag, home_button, false, kept, plain_flag())                                \
  X(flag, clear_passwords_on_exit, false, kept, plain_flag())

// TOVRA_SETTINGS_WHEN(publish, wanted, text...) is `text` when a row's
// publish column is `wanted` and nothing otherwise, for expansions that
// concern only the published rows.
#define TOVRA_SETTINGS_WHEN(publish, wanted, ...) TOVRA_SETTINGS_WHEN_##publish##_##wanted(__VA_ARGS__)
#define TOVRA_SETTINGS_WHEN_kept_kept(...) __VA_ARGS__
#define TOVRA_SETTINGS_WHEN_kept_atomic(...)
#define TOVRA_SETTINGS_WHEN_kept_site(...)
#define TOVRA_SETTINGS_WHEN_atomic_kept(...)
#define TOVRA_SETTINGS_WHEN_atomic_atomic(...) __VA_ARGS__
#define TOVRA_SETTINGS_WHEN_atomic_site(...)
#define TOVRA_SETTINGS_WHEN_site_kept(...)
#define TOVRA_SETTINGS_WHEN_site_atomic(...)
#define TOVRA_SETTINGS_WHEN_site_site(...) __VA_ARGS__

namespace tovra::setting_types {
using text = std::string;
using flag = bool;
using u32 = std::uint32_t;
using list = std::vector<std::string>;
}  // namespace tovra::setting_types
