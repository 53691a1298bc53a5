// The record as text: defaults, presets, the exact file bytes and the
// reader's whole-file rejection rules.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"

namespace tovra {
namespace {

constexpr const char* kDefaultFile = R"({
  "search": "duckduckgo",
  "home": "https://duckduckgo.com/",
  "lang": "auto",
  "restore_tabs": true,
  "https_upgrade": true,
  "block_ads": true,
  "deny_location": true,
  "suspend_tabs": true,
  "preset": "balanced",
  "sleep_after_s": 60,
  "ram_cap_mb": 1500,
  "cpu_cap": 100,
  "low_priority": false,
  "eco_mode": false,
  "unload_after_min": 30,
  "auto_pressure": true,
  "game_mode": true,
  "sleep_minimized": true,
  "auto_update": true,
  "strip_params": true,
  "send_gpc": true,
  "block_3p_cookies": true,
  "fingerprint": true,
  "clear_on_exit": false,
  "bookmarks_bar": false,
  "vertical_tabs": false,
  "update_on_start": true,
  "welcomed": false,
  "share_processes": false,
  "extensions": [],
  "shields_off": [],
  "scripts_off": [],
  "allow_media": [],
  "allow_location": [],
  "allow_popups": [],
  "theme": "auto",
  "accent": "",
  "new_tab": "tovra",
  "engines": [],
  "site_zoom": [],
  "home_button": false,
  "clear_passwords_on_exit": false
})";

Settings changed_record() {
  Settings s = default_settings();
  s.search = "brave";
  s.home = "https://example.org/a?q=\"x\"\\y\n\t\x01/\xC3\xB8";
  s.preset = "custom";
  s.cpu_cap = 3;
  s.ram_cap_mb = 0;
  s.sleep_after_s = 4294967295u;
  s.block_ads = false;
  s.welcomed = true;
  s.extensions = {"/home/ada/ext one"};
  s.shields_off = {"a.example", "b.example"};
  s.allow_location = {"maps.example"};
  s.accent = "#A1b2C3";
  return s;
}

TEST(SettingsFile, DefaultsSerializeByteExact) {
  EXPECT_EQ(serialize_settings(default_settings()), kDefaultFile);
  EXPECT_EQ(default_settings().home, "https://duckduckgo.com/");
}

TEST(SettingsFile, ChangedRecordSerializeByteExactAndRoundTrips) {
  const Settings s = changed_record();
  const std::string text = serialize_settings(s);
  const std::string expected = R"({
  "search": "brave",
  "home": "https://example.org/a?q=\"x\"\\y\n\t\u0001/)" "\xC3\xB8" R"(",
  "lang": "auto",
  "restore_tabs": true,
  "https_upgrade": true,
  "block_ads": false,
  "deny_location": true,
  "suspend_tabs": true,
  "preset": "custom",
  "sleep_after_s": 4294967295,
  "ram_cap_mb": 0,
  "cpu_cap": 3,
  "low_priority": false,
  "eco_mode": false,
  "unload_after_min": 30,
  "auto_pressure": true,
  "game_mode": true,
  "sleep_minimized": true,
  "auto_update": true,
  "strip_params": true,
  "send_gpc": true,
  "block_3p_cookies": true,
  "fingerprint": true,
  "clear_on_exit": false,
  "bookmarks_bar": false,
  "vertical_tabs": false,
  "update_on_start": true,
  "welcomed": true,
  "share_processes": false,
  "extensions": [
    "/home/ada/ext one"
  ],
  "shields_off": [
    "a.example",
    "b.example"
  ],
  "scripts_off": [],
  "allow_media": [],
  "allow_location": [
    "maps.example"
  ],
  "allow_popups": [],
  "theme": "auto",
  "accent": "#A1b2C3",
  "new_tab": "tovra",
  "engines": [],
  "site_zoom": [],
  "home_button": false,
  "clear_passwords_on_exit": false
})";
  EXPECT_EQ(text, expected);
  auto back = parse_settings(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
}

TEST(SettingsFile, InvalidUtf8IsReplacedSoTheFileStaysLoadable) {
  Settings s = default_settings();
  s.lang = "x\xFFy";
  auto back = parse_settings(serialize_settings(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->lang, "x\xEF\xBF\xBDy");
}

TEST(SettingsFile, ParseRejectsTheWholeFile) {
  const char* cases[] = {
      "",
      "not json",
      "[1, 2]",
      "\"text\"",
      "{} x",
      "{}{}",
      R"({"search": "a", "search": "b"})",
      R"({"zz": 1, "zz": 2})",  // a repeated unknown key is still a repeat
      R"({"zz": {"a": 1, "a": 2}})",
      R"({"search": null})",
      R"({"home": 5})",
      R"({"block_ads": 1})",
      R"({"block_ads": "true"})",
      R"({"cpu_cap": -1})",
      R"({"cpu_cap": 1.5})",
      R"({"cpu_cap": "50"})",
      R"({"cpu_cap": true})",
      R"({"sleep_after_s": 4294967296})",
      R"({"sleep_after_s": 1e300})",
      R"({"extensions": "a"})",
      R"({"extensions": 3})",
      R"({"shields_off": ["a", 1]})",
      R"({"allow_media": [null]})",
      R"({"accent": []})",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_settings(text).has_value()) << text;
}

TEST(SettingsFile, ParseAcceptsAndFillsDefaults) {
  struct Case {
    const char* text;
    void (*check)(const Settings&);
  } cases[] = {
      {" \n{}\t\r\n ", [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {R"({"unknown": [1, {"x": null}], "welcomed": true})",
       [](const Settings& s) {
         Settings want = default_settings();
         want.welcomed = true;
         EXPECT_EQ(s, want);
       }},
      // Parsing never re-applies or clamps: that is the store's job at load.
      {R"({"preset": "balanced", "ram_cap_mb": 3000, "cpu_cap": 3})",
       [](const Settings& s) {
         EXPECT_EQ(s.ram_cap_mb, 3000u);
         EXPECT_EQ(s.cpu_cap, 3u);
       }},
      {R"({"sleep_after_s": 4294967295, "unload_after_min": 0, "theme": "purple"})",
       [](const Settings& s) {
         EXPECT_EQ(s.sleep_after_s, 4294967295u);
         EXPECT_EQ(s.unload_after_min, 0u);
         EXPECT_EQ(s.theme, "purple");
       }},
      {R"({"cpu_cap": 40.0, "ram_cap_mb": 1e3})",
       [](const Settings& s) {
         EXPECT_EQ(s.cpu_cap, 40u);
         EXPECT_EQ(s.ram_cap_mb, 1000u);
       }},
      // A file from before a flag was added gets the flag's default.
      {R"({"clear_on_exit": true, "home_button": true})",
       [](const Settings& s) {
         EXPECT_TRUE(s.clear_on_exit);
         EXPECT_FALSE(s.clear_passwords_on_exit);
       }},
      {R"({"shields_off": ["b", "a", "b"], "extensions": []})",
       [](const Settings& s) {
         EXPECT_EQ(s.shields_off, (std::vector<std::string>{"b", "a", "b"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = parse_settings(c.text);
    ASSERT_TRUE(s.has_value());
    c.check(*s);
  }
}

TEST(Presets, SetExactlyTheEightFields) {
  struct Case {
    const char* name;
    const char* stored;
    std::uint32_t sleep, unload, ram, cpu;
    bool low, eco;
  } cases[] = {
      {"saver", "saver", 0, 10, 800, 50, true, true},
      {"balanced", "balanced", 60, 30, 1500, 100, false, false},
      {"performance", "performance", 600, 0, 0, 100, false, false},
      {"custom", "balanced", 60, 30, 1500, 100, false, false},
      {"Saver", "balanced", 60, 30, 1500, 100, false, false},
      {"", "balanced", 60, 30, 1500, 100, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = changed_record();
    s.suspend_tabs = false;
    s.share_processes = true;
    s.auto_pressure = false;
    s.game_mode = false;
    s.sleep_minimized = false;
    Settings want = s;
    want.suspend_tabs = true;
    want.share_processes = false;
    want.preset = c.stored;
    want.sleep_after_s = c.sleep;
    want.unload_after_min = c.unload;
    want.ram_cap_mb = c.ram;
    want.cpu_cap = c.cpu;
    want.low_priority = c.low;
    want.eco_mode = c.eco;
    apply_preset(s, c.name);
    EXPECT_EQ(s, want);
  }
}

}  // namespace
}  // namespace tovra
