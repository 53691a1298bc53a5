// The scripted-run hooks as an outside script uses them: key names, page
// messages and "testjs", none of which answers without TOVRA_TEST_HOOKS=1.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Hooks, KeysOpenAndCloseTabsAndTestJsRunsInThePage) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/p", html(solid_page("P", "#ffffff")));
  http.route("/ran", html(solid_page("Ran", "#ffffff")));
  TempDir dir;
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/p")},
                   {"TOVRA_TEST_KEYS", "t,t,nosuchkey,w"},
                   {"TOVRA_TEST_KEYS_DELAY", "3"},
                   {"TOVRA_TEST_JS", "[\"page:location.href='" + http.url("/ran") + "'\"]"},
                   {"TOVRA_TEST_JS_DELAY", "8"}});
  ASSERT_TRUE(eventually([&] { return http.saw("/ran"); }, 30s)) << dump(http) << [&] {
    std::string t;
    for (const auto& l : browser.trace()) t += l + "\n";
    return t;
  }();
  const auto lines = browser.trace();
  auto count = [&](const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("tab 2 start http://tovra.localhost/newtab"), 1);
  EXPECT_EQ(count("tab 3 start http://tovra.localhost/newtab"), 1);
  EXPECT_EQ(count("tab 4 "), 0);
  // "w" closed tab 3, so tab 2 became active and the script ran there.
  EXPECT_TRUE(browser.wait_trace_line("tab 2 done " + http.url("/ran"), 10s));
}

TEST(Hooks, NoHookRunsWithoutItsOwnVariable) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/p", html(solid_page("P", "#ffffff")));
  TempDir dir;
  // A data folder of one's own is a user's choice, not a test's.
  Browser browser(x, dir,
                  {{"TOVRA_TEST_HOOKS", "<unset>"},
                   {"TOVRA_START", http.url("/p")},
                   {"TOVRA_TEST_JS", "[\"page:location.href='" + http.url("/ran") + "'\"]"},
                   {"TOVRA_TEST_JS_DELAY", "1"},
                   {"TOVRA_TEST_KEYS", "t"},
                   {"TOVRA_TEST_KEYS_DELAY", "1"}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/p"), 30s)) << browser.output();
  std::this_thread::sleep_for(5s);
  EXPECT_FALSE(http.saw("/ran"));
  EXPECT_FALSE(browser.wait_trace_line("tab 2 start http://tovra.localhost/newtab", 1s));
  EXPECT_TRUE(browser.running());
}

}  // namespace
}  // namespace tovra::e2e
