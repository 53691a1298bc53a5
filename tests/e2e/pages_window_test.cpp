// The interface pages inside the real window: the Settings page loads its
// state through the scheme handler, a control on it reaches the program over
// the page bridge and lands in settings.json, and a popup view paints.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/files.h"
#include "core/json.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

std::optional<bool> send_gpc(const std::string& data_dir) {
  auto text = files::read(files::join(data_dir, "settings.json"));
  if (!text) return std::nullopt;
  auto doc = json::parse(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return json::get_bool(*doc, "send_gpc");
}

TEST(PagesWindow, SettingsPageRoundTripAndMenuPopup) {
  XServer x(1280, 800);
  ASSERT_TRUE(x.ok());
  TempDir dir;
  // The click happens only when the page shows the notice that this build
  // cannot run extensions, which needs the state document it fetched.
  const std::string script =
      "page:if (getComputedStyle(document.getElementById('extoff')).display !== 'none') "
      "document.querySelector('[data-b=send_gpc]').click()";
  Browser browser(x, dir,
                  {{"TOVRA_START", "http://tovra.localhost/settings#extensions"},
                   {"TOVRA_TEST_JS", json::dump(json::Json::array({script}))},
                   {"TOVRA_TEST_JS_DELAY", "2"},
                   {"TOVRA_TEST_OPEN", "menu"},  // at 5 s
                   {"TOVRA_TEST_KEYS", "W"},
                   {"TOVRA_TEST_KEYS_DELAY", "9"}});

  ASSERT_TRUE(browser.wait_trace_line("tab 1 done http://tovra.localhost/settings#extensions", 20s))
      << browser.output();
  // The default is on; the page's own switch turned it off.
  EXPECT_TRUE(eventually([&] { return send_gpc(browser.data_dir()) == false; }, 8s)) << browser.output();

  // The menu's first row ("New tab  Ctrl+T") sits top right, over an empty
  // stretch of the Settings page.
  const int rx = 980, ry = 95, rw = 280, rh = 26;
  const std::string before = dir.path() + "/before.png";
  ASSERT_TRUE(x.screenshot(before));
  EXPECT_LE(colours(before, rx, ry, rw, rh), 2);
  const std::string after = dir.path() + "/after.png";
  EXPECT_TRUE(eventually([&] { return x.screenshot(after) && colours(after, rx, ry, rw, rh) > 8; }, 8s))
      << "the menu popup never painted its rows";

  ASSERT_EQ(browser.wait_exit(30s), 0) << browser.output();
  for (const auto& line : browser.trace()) EXPECT_EQ(line.find("could not create"), std::string::npos) << line;
  EXPECT_EQ(send_gpc(browser.data_dir()), false);
}

}  // namespace
}  // namespace tovra::e2e
