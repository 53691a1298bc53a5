// Publication to other threads and the JobLimits calls, and what a failed
// write or an unreadable file leaves behind: the change in effect, the save
// outcome, and a trace line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/trace.h"
#include "settings/settings_fixture.h"

namespace tovra {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// Records what the published values looked like at each call, to show the
// order of an apply: atomics before the job limits, site lists after.
class ObservingJobLimits final : public JobLimits {
 public:
  struct Call {
    std::uint32_t cpu;
    bool low;
    bool eco_seen;
    std::size_t media_seen;
  };
  void apply_job_limits(std::uint32_t cpu, bool low) override {
    const auto& p = store->published();
    calls.push_back({cpu, low, p.eco_mode.load(), p.list(SiteList::kAllowMedia)->size()});
  }
  const SettingsStore* store = nullptr;
  std::vector<Call> calls;
};

TEST_F(SettingsStoreTest, PublishesValuesJobLimitsAndListsInOrder) {
  ObservingJobLimits limits;
  SettingsStore store(dir_, limits);
  limits.store = &store;
  write_file(R"({"preset": "custom", "cpu_cap": 3, "low_priority": true, "eco_mode": true,
                 "allow_media": ["cam.example"], "vertical_tabs": true})");
  const auto& pub = store.published();  // first use loads the file
  const auto& calls = limits.calls;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cpu, 3u);
  EXPECT_TRUE(calls[0].low);
  EXPECT_TRUE(calls[0].eco_seen);
  EXPECT_EQ(calls[0].media_seen, 0u);
  EXPECT_TRUE(pub.vertical_tabs.load());
  EXPECT_TRUE(pub.in_site_list(SiteList::kAllowMedia, "cam.example"));
  EXPECT_FALSE(pub.in_site_list(SiteList::kAllowMedia, "CAM.example"));

  auto old_media = pub.list(SiteList::kAllowMedia);
  store.set_setting("preset", Json("saver"));
  store.set_site_flag(SiteList::kScriptsOff, "js.example", true);
  store.set_setting("block_ads", Json(false));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].cpu, 50u);
  EXPECT_TRUE(calls[1].low);
  EXPECT_EQ(calls[1].media_seen, 1u);
  EXPECT_EQ(pub.ram_cap_mb.load(), 800u);
  EXPECT_EQ(pub.sleep_after_s.load(), 0u);
  EXPECT_EQ(pub.unload_after_min.load(), 10u);
  EXPECT_FALSE(pub.block_ads.load());
  EXPECT_TRUE(pub.in_site_list(SiteList::kScriptsOff, "js.example"));
  EXPECT_FALSE(pub.in_site_list(SiteList::kShieldsOff, "js.example"));
  // A reader's snapshot is its own: replacing the list never changes it.
  EXPECT_EQ(*old_media, (Strings{"cam.example"}));

  // A change that a rule ignores still applies, so the limits hear of it.
  store.set_setting("share_processes", Json(true));
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4].cpu, 50u);
}

TEST_F(SettingsStoreTest, EveryPublishedValueFollowsTheRecord) {
  // Hand values far from every default, then each published value must match.
  SettingsStore store(dir_, limits_);
  const auto& pub = store.published();
  for (const char* key : {"https_upgrade", "block_ads", "deny_location", "suspend_tabs",
                          "auto_pressure", "game_mode", "sleep_minimized", "auto_update",
                          "strip_params", "send_gpc"})
    store.set_setting(key, Json(false));
  for (const char* key : {"eco_mode", "bookmarks_bar", "vertical_tabs"}) store.set_setting(key, Json(true));
  store.set_setting("ram_cap_mb", Json(777));
  store.set_setting("sleep_after_s", Json(77));
  store.set_setting("unload_after_min", Json(7));
  store.set_setting("cpu_cap", Json(17));
  store.set_setting("low_priority", Json(true));
  const Settings s = store.get();
  EXPECT_EQ(pub.https_upgrade.load(), s.https_upgrade);
  EXPECT_EQ(pub.block_ads.load(), s.block_ads);
  EXPECT_EQ(pub.deny_location.load(), s.deny_location);
  EXPECT_EQ(pub.suspend_tabs.load(), s.suspend_tabs);
  EXPECT_EQ(pub.auto_pressure.load(), s.auto_pressure);
  EXPECT_EQ(pub.game_mode.load(), s.game_mode);
  EXPECT_EQ(pub.sleep_minimized.load(), s.sleep_minimized);
  EXPECT_EQ(pub.auto_update.load(), s.auto_update);
  EXPECT_EQ(pub.strip_params.load(), s.strip_params);
  EXPECT_EQ(pub.send_gpc.load(), s.send_gpc);
  EXPECT_FALSE(pub.send_gpc.load());
  EXPECT_TRUE(pub.eco_mode.load());
  EXPECT_TRUE(pub.bookmarks_bar.load());
  EXPECT_TRUE(pub.vertical_tabs.load());
  EXPECT_EQ(pub.ram_cap_mb.load(), 777u);
  EXPECT_EQ(pub.sleep_after_s.load(), 77u);
  EXPECT_EQ(pub.unload_after_min.load(), 7u);
  ASSERT_FALSE(limits_.calls.empty());
  EXPECT_EQ(limits_.calls.back().cpu_cap, 17u);
  EXPECT_TRUE(limits_.calls.back().low_priority);
}

TEST_F(SettingsStoreTest, FreshPublishedValuesAreTheDefaults) {
  const PublishedSettings pub;
  const Settings s = default_settings();
  EXPECT_EQ(pub.block_ads.load(), s.block_ads);
  EXPECT_EQ(pub.bookmarks_bar.load(), s.bookmarks_bar);
  EXPECT_EQ(pub.ram_cap_mb.load(), s.ram_cap_mb);
  EXPECT_EQ(pub.sleep_after_s.load(), s.sleep_after_s);
  EXPECT_EQ(pub.unload_after_min.load(), s.unload_after_min);
  for (auto which : {SiteList::kShieldsOff, SiteList::kScriptsOff, SiteList::kAllowMedia,
                     SiteList::kAllowLocation}) {
    ASSERT_NE(pub.list(which), nullptr);
    EXPECT_TRUE(pub.list(which)->empty());
  }
}

class SettingsTraceTest : public SettingsStoreTest {
 protected:
  void SetUp() override {
    SettingsStoreTest::SetUp();
    trace_file_ = files::join(dir_, "trace.txt");
    set_trace_path_for_testing(trace_file_.c_str());
    ::setenv("TOVRA_TRACE", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("TOVRA_TRACE");
    set_trace_path_for_testing(nullptr);
    SettingsStoreTest::TearDown();
  }
  std::string trace() const { return files::read(trace_file_).value_or(""); }
  std::string trace_file_;
};

TEST_F(SettingsTraceTest, FailingSavesAreCountedTracedAndClearedBySuccess) {
  write_file(R"({"lang": "en"})");
  // A directory where the temporary file must go makes the write fail, even for root.
  ASSERT_TRUE(files::make_dirs(file() + ".tmp"));
  SettingsStore store(dir_, limits_);
  EXPECT_TRUE(store.last_save_status().is_ok()) << "nothing written yet";
  EXPECT_EQ(store.failed_saves_in_a_row(), 0u);

  store.set_setting("lang", Json("nb"));
  // The change is in effect for this run and the old file is untouched.
  EXPECT_EQ(store.get().lang, "nb");
  EXPECT_EQ(read_file(), R"({"lang": "en"})");
  EXPECT_TRUE(store.last_save_status().is_io_error()) << store.last_save_status().to_string();
  EXPECT_EQ(store.failed_saves_in_a_row(), 1u);
  EXPECT_NE(trace().find(" ms settings.json: I/O error: "), std::string::npos) << trace();

  store.set_site_flag(SiteList::kShieldsOff, "a.example", true);
  store.toggle_bookmarks_bar();
  EXPECT_EQ(store.failed_saves_in_a_row(), 3u);
  EXPECT_TRUE(store.published().bookmarks_bar.load());
  EXPECT_EQ(limits_.calls.size(), 4u) << "every change applies, written or not";

  std::filesystem::remove(file() + ".tmp");
  store.set_setting("welcomed", Json(true));
  EXPECT_TRUE(store.last_save_status().is_ok());
  EXPECT_EQ(store.failed_saves_in_a_row(), 0u);
  // The successful write carries every change the failed ones could not.
  EXPECT_EQ(parse_settings(read_file()), store.get());
  EXPECT_EQ(store.get().shields_off, (Strings{"a.example"}));
}

TEST_F(SettingsTraceTest, UnreadableOrRejectedFileIsTracedAndGivesDefaults) {
  // A directory in the file's place cannot be read, for a reason other than absence.
  ASSERT_TRUE(files::make_dirs(file()));
  {
    SettingsStore store(dir_, limits_);
    EXPECT_EQ(store.get(), default_settings());
  }
  EXPECT_NE(trace().find(" ms settings.json: I/O error: "), std::string::npos) << trace();
  std::filesystem::remove(file());

  write_file(R"({"block_ads": 1})");
  {
    SettingsStore store(dir_, limits_);
    EXPECT_EQ(store.get(), default_settings());
  }
  EXPECT_NE(trace().find(" ms settings.json: corruption: "), std::string::npos) << trace();
}

TEST_F(SettingsTraceTest, MissingFileIsNotTraced) {
  SettingsStore store(dir_, limits_);
  EXPECT_EQ(store.get(), default_settings());
  EXPECT_EQ(trace().find("settings.json"), std::string::npos) << trace();
}

}  // namespace
}  // namespace tovra
