// The desktop entry's actions against the real window: "New private window"
// and "New window" start the program again with --private or --new-window,
// and the running browser opens what they hand over.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/http_server.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

bool has_line(const Browser& b, const std::string& line) {
  for (const auto& l : b.trace())
    if (l == line) return true;
  return false;
}

TEST(DesktopActions, PrivateAndNewWindowStartsOpenTabsInTheRunningBrowser) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/first", html(solid_page("First", "#3070d0")));
  http.route("/private", html(solid_page("Private", "#c02080")));
  TempDir dir;
  // The first start itself asked for a private tab.
  Browser browser(x, dir, {}, {"--private", http.url("/first")});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done http://tovra.localhost/newtab", 60s)) << browser.output();
  ASSERT_TRUE(browser.wait_trace_line("tab 2 done (private)", 30s)) << browser.trace_text();
  EXPECT_TRUE(http.saw("/first"));

  Browser second(x, dir, {}, {"--private", http.url("/private")});
  EXPECT_EQ(second.wait_exit(30s), 0) << second.output();
  ASSERT_TRUE(browser.wait_trace_line("tab 3 done (private)", 30s)) << browser.trace_text();
  EXPECT_TRUE(http.saw("/private"));

  // The private tab is active, so a new tab page asked for now is private
  // too; the address never reaches the trace either way.
  Browser third(x, dir, {}, {"--new-window"});
  EXPECT_EQ(third.wait_exit(30s), 0) << third.output();
  ASSERT_TRUE(browser.wait_trace_line("tab 4 done (private)", 30s)) << browser.trace_text();
  EXPECT_FALSE(has_line(browser, "tab 4 done http://tovra.localhost/newtab"));

  Browser typo(x, dir, {}, {"--privat", http.url("/first")});
  EXPECT_EQ(typo.wait_exit(30s), 2) << typo.output();
}

}  // namespace
}  // namespace tovra::e2e
