// The store: lazy load from the data directory, set_setting's validation,
// the list operations and the file rewrite after every change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_fixture.h"

namespace tovra {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// With no settings file the store answers from the defaults, and its published value agrees: 1500
// is the RAM cap of the balanced preset. Reading must not create the file.
TEST_F(SettingsStoreTest, MissingFileGivesDefaultsAndIsNotCreatedByReading) {
  SettingsStore store(dir_, limits_);
  EXPECT_EQ(store.get(), default_settings());
  EXPECT_EQ(store.published().ram_cap_mb.load(), 1500u);
  EXPECT_FALSE(files::exists(file()));
}

// Each row is stored text plus a check on what a new store makes of it. Loading is all or nothing:
// one member of the wrong type, a duplicate key or trailing text discards the valid welcomed
// beside it, and the store falls back to the full defaults.
TEST_F(SettingsStoreTest, LoadRulesForStoredFiles) {
  struct Case {
    const char* name;
    const char* text;
    void (*check)(const Settings&);
  } cases[] = {
      {"only saver preset", R"({"preset": "saver"})",
       [](const Settings& s) {
         // A file holding nothing but the preset name gets every value of that preset. The two
         // literal checks pin numbers that would otherwise move along with the preset table.
         Settings want = default_settings();
         apply_preset(want, "saver");
         EXPECT_EQ(s, want);
         EXPECT_EQ(s.sleep_after_s, 0u);
         EXPECT_EQ(s.ram_cap_mb, 800u);
       }},
      {"custom keeps hand values unclamped",
       R"({"preset": "custom", "cpu_cap": 3, "sleep_after_s": 999999, "eco_mode": true})",
       [](const Settings& s) {
         // Both numbers lie outside what set_setting would let through, 5 for the lowest cpu_cap
         // and 86400 for the longest sleep_after_s. A custom file is taken as it stands, so 3 and
         // 999999 come back unchanged.
         EXPECT_EQ(s.preset, "custom");
         EXPECT_EQ(s.cpu_cap, 3u);
         EXPECT_EQ(s.sleep_after_s, 999999u);
         EXPECT_TRUE(s.eco_mode);
       }},
      {"named preset overrides stored values", R"({"preset": "balanced", "ram_cap_mb": 3000})",
       [](const Settings& s) { EXPECT_EQ(s.ram_cap_mb, 1500u); }},
      {"other preset text is kept with its values",
       R"({"preset": "Turbo", "ram_cap_mb": 3000, "share_processes": true})",
       [](const Settings& s) {
         // An unrecognised preset name loads much like custom, with the name and the values beside
         // it kept. set_setting is stricter and turns such a name into balanced.
         EXPECT_EQ(s.preset, "Turbo");
         EXPECT_EQ(s.ram_cap_mb, 3000u);
         EXPECT_TRUE(s.share_processes);
       }},
      {"number for a bool rejects everything", R"({"welcomed": true, "block_ads": 1})",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"negative u32 rejects everything", R"({"welcomed": true, "cpu_cap": -5})",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"duplicate key rejects everything", R"({"welcomed": true, "welcomed": true})",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"trailing text rejects everything", "{\"welcomed\": true}\n,",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is in place before the store is built, and each row gets its own store so that
    // nothing loaded for an earlier row can carry over.
    write_file(c.text);
    SettingsStore store(dir_, limits_);
    c.check(store.get());
    EXPECT_EQ(read_file(), c.text) << "loading never writes";
  }
}

TEST_F(SettingsStoreTest, RejectedFileStaysUntilTheFirstChangeReplacesIt) {
  write_file("{\"block_ads\": 1, \"mine\": true}");
  SettingsStore store(dir_, limits_);
  store.get();
  EXPECT_EQ(read_file(), "{\"block_ads\": 1, \"mine\": true}");
  store.set_setting("welcomed", Json(true));
  Settings want = default_settings();
  want.welcomed = true;
  // The 1 for block_ads rejected the whole file, so the save starts from defaults plus welcomed,
  // and the member mine is gone from disk.
  EXPECT_EQ(read_file(), serialize_settings(want));
}

TEST_F(SettingsStoreTest, UnknownMemberLoadsAndIsDroppedAtNextSave) {
  write_file(R"({"extra": {"deep": [1]}, "lang": "nb"})");
  SettingsStore store(dir_, limits_);
  EXPECT_EQ(store.get().lang, "nb");
  store.toggle_bookmarks_bar();
  const std::string text = read_file();
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(parse_settings(text), store.get());
}

// Each row changes one key on top of a start preset. Numbers are clamped, with cpu_cap held to 5
// to 100 and ram_cap_mb to 300 to 1000000, except that 0 stays 0. A value that is not a whole
// non-negative number counts as 0, which is why text, -40 and 40.5 end at 5 for cpu_cap and null
// at 0 for ram_cap_mb.
TEST_F(SettingsStoreTest, SetSettingRules) {
  struct Case {
    const char* key;
    Json value;
    const char* start_preset;  // applied before the change
    void (*check)(const Settings&);
  } cases[] = {
      {"cpu_cap", Json(0), "balanced", [](const Settings& s) { EXPECT_EQ(s.cpu_cap, 5u); }},
      {"cpu_cap", Json(250), "balanced", [](const Settings& s) { EXPECT_EQ(s.cpu_cap, 100u); }},
      {"cpu_cap", Json("50"), "balanced", [](const Settings& s) { EXPECT_EQ(s.cpu_cap, 5u); }},
      {"cpu_cap", Json(-40), "balanced", [](const Settings& s) { EXPECT_EQ(s.cpu_cap, 5u); }},
      {"cpu_cap", Json(40.5), "balanced", [](const Settings& s) { EXPECT_EQ(s.cpu_cap, 5u); }},
      // Only the low 32 bits of a huge number count: 2^32 + 70 is 70.
      {"cpu_cap", Json(4294967366ull), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.cpu_cap, 70u); }},
      {"ram_cap_mb", Json(1), "balanced", [](const Settings& s) { EXPECT_EQ(s.ram_cap_mb, 300u); }},
      {"ram_cap_mb", Json(0), "balanced", [](const Settings& s) { EXPECT_EQ(s.ram_cap_mb, 0u); }},
      {"ram_cap_mb", Json(5000000), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.ram_cap_mb, 1000000u); }},
      {"ram_cap_mb", Json(nullptr), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.ram_cap_mb, 0u); }},
      {"sleep_after_s", Json(100000), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.sleep_after_s, 86400u); }},
      {"unload_after_min", Json(5000), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.unload_after_min, 1440u); }},
      {"eco_mode", Json(true), "saver",
       [](const Settings& s) {
         // Every field still equals plain saver, yet the preset becomes custom. Setting a key that
         // a preset controls counts as a hand edit even when the record is otherwise unchanged.
         Settings want = default_settings();
         apply_preset(want, "saver");
         want.preset = "custom";
         EXPECT_EQ(s, want);
       }},
      {"suspend_tabs", Json("yes"), "balanced",
       [](const Settings& s) {
         // Text is no bool, so it reads as false instead of being refused, and the switch to
         // custom happens all the same.
         EXPECT_FALSE(s.suspend_tabs);
         EXPECT_EQ(s.preset, "custom");
       }},
      {"cpu_cap", Json(40), "saver",
       [](const Settings& s) {
         Settings want = default_settings();
         apply_preset(want, "saver");
         want.cpu_cap = 40;
         want.preset = "custom";
         EXPECT_EQ(s, want);
       }},
      {"preset", Json("custom"), "saver",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"preset", Json("Saver"), "performance",
       [](const Settings& s) { EXPECT_EQ(s.preset, "balanced"); }},
      {"preset", Json(7), "saver", [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"preset", Json("performance"), "balanced",
       [](const Settings& s) {
         // Choosing a preset brings its values along with the name. In the rows above, custom,
         // "Saver" and 7 name no preset that can be chosen, and those rows end at balanced.
         EXPECT_EQ(s.preset, "performance");
         EXPECT_EQ(s.sleep_after_s, 600u);
       }},
      {"theme", Json("Dark"), "balanced", [](const Settings& s) { EXPECT_EQ(s.theme, "auto"); }},
      {"theme", Json("dark"), "balanced", [](const Settings& s) { EXPECT_EQ(s.theme, "dark"); }},
      {"theme", Json("light"), "balanced", [](const Settings& s) { EXPECT_EQ(s.theme, "light"); }},
      {"new_tab", Json("HOME"), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.new_tab, "tovra"); }},
      {"new_tab", Json("home"), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.new_tab, "home"); }},
      {"accent", Json("#ABCDEF"), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.accent, "#ABCDEF"); }},
      {"accent", Json("#a1b2c3"), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.accent, "#a1b2c3"); }},
      {"accent", Json("#ABCDEG"), "balanced", [](const Settings& s) { EXPECT_EQ(s.accent, ""); }},
      {"accent", Json("ABCDEF0"), "balanced", [](const Settings& s) { EXPECT_EQ(s.accent, ""); }},
      {"accent", Json("#ABCDEF0"), "balanced", [](const Settings& s) { EXPECT_EQ(s.accent, ""); }},
      {"home", Json(" \t https://a.example/ \n\xC2\xA0"), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.home, "https://a.example/"); }},
      {"home", Json(5), "balanced", [](const Settings& s) { EXPECT_EQ(s.home, ""); }},
      {"search", Json(false), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.search, "duckduckgo"); }},
      {"search", Json("startpage"), "balanced",
       [](const Settings& s) { EXPECT_EQ(s.search, "startpage"); }},
      {"lang", Json::array(), "balanced", [](const Settings& s) { EXPECT_EQ(s.lang, "auto"); }},
      {"lang", Json("nb"), "balanced", [](const Settings& s) { EXPECT_EQ(s.lang, "nb"); }},
      {"block_ads", Json(1), "balanced", [](const Settings& s) { EXPECT_FALSE(s.block_ads); }},
      {"welcomed", Json(true), "balanced", [](const Settings& s) { EXPECT_TRUE(s.welcomed); }},
      {"Welcomed", Json(true), "balanced",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"share_processes", Json(true), "balanced",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"extensions", Json::array({"x"}), "balanced",
       [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"", Json(true), "balanced", [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
  };
  // Text choices are matched by exact case, so Dark ends as auto and HOME as tovra. An accent
  // needs # and six hex digits, and home loses the white space at both ends, including the
  // no-break space written as bytes C2 A0. Unknown keys, share_processes and extensions change
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
    // Without this the store would load the record saved by the previous row, which would spoil
    // the rows that compare against full defaults. Removing a file that is not there is no error.
    std::filesystem::remove(file());
    SettingsStore store(dir_, limits_);
    store.set_setting("preset", Json(c.start_preset));
    store.set_setting(c.key, c.value);
    const Settings s = store.get();
    c.check(s);
    // Every change, ignored or not, leaves the whole record on disk.
    EXPECT_EQ(read_file(), serialize_settings(s));
  }
}

TEST_F(SettingsStoreTest, IgnoredKeyStillRewritesTheFile) {
  write_file(R"({"lang": "en", "extra": 1})");
  SettingsStore store(dir_, limits_);
  store.set_setting("share_processes", Json(true));
  Settings want = default_settings();
  want.lang = "en";
  // share_processes is not open to set_setting, so its value stays at the default, but the save
  // still runs and drops extra.
  EXPECT_EQ(read_file(), serialize_settings(want));
}

TEST_F(SettingsStoreTest, CustomValuesSurviveARestart) {
  {
    // The inner scope ends the first store before the second opens the file, so the values can
    // only arrive through the disk.
    SettingsStore store(dir_, limits_);
    store.set_setting("preset", Json("saver"));
    store.set_setting("cpu_cap", Json(40));
  }
  SettingsStore again(dir_, limits_);
  Settings want = default_settings();
  apply_preset(want, "saver");
  want.cpu_cap = 40;
  // The saved name matters as much as the number: stored as saver, the preset would override the
  // 40 on load.
  want.preset = "custom";
  EXPECT_EQ(again.get(), want);
}

TEST_F(SettingsStoreTest, ListOperations) {
  SettingsStore store(dir_, limits_);
  store.add_extension("/ext/a");
  store.add_extension("/ext/b");
  // A repeated path is ignored and keeps its first place, unlike a repeated site flag, which moves
  // to the end.
  store.add_extension("/ext/a");
  EXPECT_EQ(store.get().extensions, (Strings{"/ext/a", "/ext/b"}));
  // Paths are compared exactly, so the upper-case spelling removes nothing and /ext/b survives.
  store.remove_extension("/EXT/b");
  store.remove_extension("/ext/a");
  EXPECT_EQ(store.get().extensions, (Strings{"/ext/b"}));

  store.set_site_flag(SiteList::kShieldsOff, "a.example", true);
  store.set_site_flag(SiteList::kShieldsOff, "b.example", true);
  store.set_site_flag(SiteList::kShieldsOff, "a.example", true);  // moves to the end, once
  EXPECT_EQ(store.get().shields_off, (Strings{"b.example", "a.example"}));
  store.set_site_flag(SiteList::kShieldsOff, "a.example", false);
  EXPECT_EQ(store.get().shields_off, (Strings{"b.example"}));

  // The same host goes on all four lists, while b.example stays behind on shields_off to show that
  // reset_site removes one host and not the whole list.
  for (auto which : {SiteList::kShieldsOff, SiteList::kScriptsOff, SiteList::kAllowMedia,
                     SiteList::kAllowLocation})
    store.set_site_flag(which, "c.example", true);
  store.reset_site("c.example");
  Settings s = store.get();
  EXPECT_EQ(s.shields_off, (Strings{"b.example"}));
  EXPECT_TRUE(s.scripts_off.empty() && s.allow_media.empty() && s.allow_location.empty());

  store.toggle_bookmarks_bar();
  EXPECT_TRUE(store.get().bookmarks_bar);
  store.set_setting("vertical_tabs", Json(true));
  store.disable_vertical_tabs();
  EXPECT_FALSE(store.get().vertical_tabs);
  EXPECT_EQ(parse_settings(read_file()), store.get());
}

}  // namespace
}  // namespace tovra
