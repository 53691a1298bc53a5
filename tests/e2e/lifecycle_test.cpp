// The window's life beside the tab governor, in the real window: a window
// left minimized puts its open tab to sleep, and restoring it shows the page.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Lifecycle, AWindowMinimizedPastTheSleepDelayShowsItsPageAgainWhenRestored) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  HttpServer http;
  http.route("/green", html(solid_page("Green", "#20a040")));
  Browser b(x, dir, {{"TOVRA_START", http.url("/green")}});
  const std::string shot = shot_path(dir, "restored.png");
  // The first paint waits for the engine to start, slow on a loaded machine.
  ASSERT_TRUE(wait_pixel(x, shot, 640, 500, "20A040", 60s)) << b.output();

  Input in(x);
  ASSERT_TRUE(in.ok());
  in.click(1280 - 46 - 46 - 23, 19);  // the toolbar's minimize button
  ASSERT_TRUE(b.wait_trace_line("minimized: open tab sleeps", 60s)) << b.output();

  // Started again, as from a launcher: the running browser comes back.
  Browser again(x, dir, {});
  EXPECT_EQ(again.wait_exit(30s), 0) << again.output();
  EXPECT_TRUE(wait_pixel(x, shot, 640, 500, "20A040", 15s)) << "the restored window shows no page";
}

}  // namespace
}  // namespace tovra::e2e
