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

}  // namespace
}  // namespace tovra::e2e
