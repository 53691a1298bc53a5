// A logout or shutdown ends the browser with a signal; it must end the way
// closing the window does, with the session and the data saved.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Signals, TermIntAndHupCloseTheBrowserAsTheWindowDoes) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    const std::string a = http.url("/a?") + std::to_string(sig);
    Browser browser(x, dir, {{"TOVRA_START", a}});
    ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + a)) << browser.output();
    std::this_thread::sleep_for(500ms);  // the title arrives after the load
    ASSERT_EQ(::kill(browser.pid(), sig), 0);
    EXPECT_EQ(browser.wait_exit(20s), 0) << "signal " << sig << browser.output();
    // Saved at once, not 4 s after the change: the signal came well before that.
    auto session = session_of(dir, browser);
    ASSERT_TRUE(session) << "signal " << sig;
    ASSERT_EQ(session->tabs.size(), 1u);
    EXPECT_EQ(session->tabs[0].url, a);
    auto history = history_of(dir, browser);
    ASSERT_TRUE(history);
    EXPECT_TRUE(visited(*history, a, "Page A")) << "signal " << sig;
  }
}

}  // namespace
}  // namespace tovra::e2e
