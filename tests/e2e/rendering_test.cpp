// The rendering path the browser picks for itself: software under Xvfb,
// which has no direct rendering, and either path when the user forces it;
// the page draws on both.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* forced;  // TOVRA_RENDERING, or nullptr
  const char* trace_prefix;
};

class Rendering : public ::testing::TestWithParam<Case> {};

TEST_P(Rendering, PathIsTracedAndThePageDraws) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/p", html(solid_page("P", "#20a040")));
  TempDir dir;
  std::map<std::string, std::string> env = {{"TOVRA_START", http.url("/p")}};
  if (GetParam().forced) env["TOVRA_RENDERING"] = GetParam().forced;
  Browser browser(x, dir, env);
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.rfind("rendering: ", 0) == 0; }, 20s))
      << browser.output();
  bool found = false;
  for (const auto& line : browser.trace())
    if (line.rfind("rendering: ", 0) == 0) {
      EXPECT_EQ(line.rfind(GetParam().trace_prefix, 0), 0u) << line;
      found = true;
    }
  EXPECT_TRUE(found);
  const std::string shot = dir.path() + "/shot.png";
  EXPECT_TRUE(wait_pixel(x, shot, 640, 450, "20A040", 20s))
      << shot << browser.output();
}

INSTANTIATE_TEST_SUITE_P(E2E, Rendering,
                         ::testing::Values(Case{nullptr, "rendering: software ("},
                                           Case{"gpu", "rendering: gpu (TOVRA_RENDERING=gpu)"},
                                           Case{"software", "rendering: software (TOVRA_RENDERING=software)"}),
                         [](const auto& info) {
                           return std::string(info.param.forced ? info.param.forced : "chosen");
                         });

// The window shows only what the engine redrew since the last frame: a box
// that keeps changing in one corner must reach the screen on every change,
// and the rest of the page, drawn once, must stay.
TEST(Rendering, APartOfThePageRedrawnAgainAndAgainReachesTheScreenEachTime) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string box =
      "const b=document.createElement('div');"
      "b.style.cssText='position:fixed;left:100px;top:100px;width:120px;height:120px;background:#d02020';"
      "document.body.appendChild(b);let n=0;"
      "setInterval(()=>{b.style.background=(++n%2)?'#20c040':'#2040d0'},250);";
  http.route("/p", html(solid_page("P", "#e0e0e0", box)));
  TempDir dir;
  Browser browser(x, dir, {{"TOVRA_START", http.url("/p")}});
  const std::string shot = dir.path() + "/shot.png";
  // The page starts below the toolbar, whose height is its own: find the box.
  int y = -1;
  const bool found = eventually(
      [&] {
        if (!x.screenshot(shot)) return false;
        for (int probe = 40; probe < 400 && y < 0; probe += 2) {
          const std::string c = pixel(shot, 160, probe);
          if (c == "20C040" || c == "2040D0" || c == "D02020") y = probe + 60;
        }
        return y > 0;
      },
      20s);
  ASSERT_TRUE(found) << shot << browser.output();
  for (const char* colour : {"20C040", "2040D0", "20C040", "2040D0"})
    EXPECT_TRUE(wait_pixel(x, shot, 160, y, colour, 20s)) << colour << " " << shot;
  EXPECT_EQ(pixel(shot, 900, 500), "E0E0E0") << shot;
  EXPECT_EQ(pixel(shot, 60, y), "E0E0E0") << shot;
}

}  // namespace
}  // namespace tovra::e2e
