// Clear-on-exit with the real program: a site's cookie and local storage
// survive a normal exit, and are gone after an exit with the setting on,
// while the browser's own files stay exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Reports what the site finds of an earlier visit ("c" cookie, "l" local
// storage, "-" for each missing), then leaves both behind.
constexpr const char* kSiteScript = R"JS(
const seen = (document.cookie.includes('sid=') ? 'c' : '-') + (localStorage.getItem('k') ? 'l' : '-');
new Image().src = '/report?' + location.pathname.slice(1) + '=' + seen;
document.cookie = 'sid=1; max-age=999999; path=/';
localStorage.setItem('k', 'v');
)JS";

// The data directory's own files (the engine's profile left out), by content.
std::map<std::string, std::string> own_files(const std::string& data) {
  std::map<std::string, std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(data);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string rel = std::filesystem::relative(it->path(), data).string();
    if (rel == "profile" || rel.rfind("profile/", 0) == 0) continue;
    if (it->is_regular_file()) out[rel] = files::read(it->path().string()).value_or("?");
  }
  return out;
}

void set_clear_on_exit(const std::string& data, bool on) {
  ASSERT_TRUE(files::write(files::join(data, "settings.json"),
                           std::string("{\"block_ads\":false,\"clear_on_exit\":") + (on ? "true" : "false") + "}")
                  .is_ok());
}

TEST(ClearOnExit, SiteDataGoesAndTheBrowsersOwnFilesStay) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  for (const char* run : {"/run1", "/run2", "/run3"}) http.route(run, html(solid_page("Site", "#208060", kSiteScript)));
  http.route("/report", html(""));
  TempDir dir;
  const std::string data = dir.sub("data");
  const std::string profile = files::join(data, "profile");

  auto visit = [&](const char* run, const char* expect_seen) -> std::optional<std::vector<Visit>> {
    Browser b(x, dir, {{"TOVRA_START", http.url(std::string("/") + run)},
                       {"TOVRA_TEST_KEYS", "W"}, {"TOVRA_TEST_KEYS_DELAY", "6"}});
    EXPECT_TRUE(eventually([&] { return http.saw(std::string("/report?") + run + "="); }, 30s)) << b.output();
    EXPECT_TRUE(http.saw(std::string("/report?") + run + "=" + expect_seen)) << dump(http);
    EXPECT_EQ(b.wait_exit(40s), 0) << b.output();
    return history_of(dir, b);
  };

  // 1. Setting off: a new visitor; the engine keeps what the site stored.
  set_clear_on_exit(data, false);
  ASSERT_TRUE(visit("run1", "--"));
  std::this_thread::sleep_for(3s);  // time a wipe would have had to start and finish
  EXPECT_TRUE(files::exists(files::join(profile, "Cookies")));
  EXPECT_TRUE(files::exists(files::join(profile, "Local Storage")));

  // 2. Setting on: the site still knows us this time (the control), then the
  // exit starts the wipe.
  set_clear_on_exit(data, true);
  ASSERT_TRUE(visit("run2", "cl"));
  const auto kept = own_files(data);
  ASSERT_TRUE(kept.count("settings.json") && kept.count("history.json") && kept.count("session.json"));
  EXPECT_TRUE(eventually(
      [&] {
        return !files::exists(files::join(profile, "Cookies")) &&
               !files::exists(files::join(profile, "Local Storage"));
      },
      45s));
  std::this_thread::sleep_for(1s);  // let the wipe end its pass
  EXPECT_EQ(own_files(data), kept);
  EXPECT_TRUE(files::exists(files::join(profile, "user_prefs.json")));  // not site data: kept

  // 3. The next start: the site treats us as new; history is still there.
  auto history = visit("run3", "--");
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, http.url("/run1")));
  EXPECT_TRUE(visited(*history, http.url("/run2")));
}

}  // namespace
}  // namespace tovra::e2e
