// The https upgrade against a site that sends https back to http, in the real
// window: one https attempt, then the warning page, never a loop.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/tls_server.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Upgrade, ASiteThatRedirectsHttpsBackToHttpGetsTheWarningPageOnceThenPlainHttp) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  DowngradingServer site;
  ASSERT_GT(site.port(), 0);
  // A name that is not local, so the upgrade applies; the engine resolves it
  // to loopback and accepts the server's own certificate.
  const std::string page = "http://downgrade.example:" + std::to_string(site.port()) + "/page";
  Browser b(x, dir,
            {{"QTWEBENGINE_CHROMIUM_FLAGS",
              "--host-resolver-rules=\"MAP downgrade.example 127.0.0.1\" --ignore-certificate-errors"},
             {"TOVRA_START", page},
             {"TOVRA_TEST_MSGS", R"([{"t":"httpok","u":")" + page + R"("}])"},
             {"TOVRA_TEST_MSGS_DELAY", "9"}});
  const std::string warning = "http://tovra.localhost/secure?u=http%3A%2F%2Fdowngrade.example%3A" +
                              std::to_string(site.port()) + "%2Fpage";
  ASSERT_TRUE(b.wait_trace([&](const std::string& l) { return l.find(" done " + warning) != std::string::npos; },
                           20s))
      << b.output();
  std::this_thread::sleep_for(2s);
  // Before, every redirect was upgraded again: thousands of requests.
  EXPECT_LE(site.https_requests(), 2u);
  EXPECT_EQ(site.http_requests(), 0u);

  // "Continue over http" on the warning page: the page loads over http.
  const auto loaded_after_warning = [&] {
    bool warned = false;
    for (const std::string& l : b.trace()) {
      if (l.find(" done " + warning) != std::string::npos) warned = true;
      else if (warned && l.find(" done " + page) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(eventually(loaded_after_warning, 20s)) << b.output();
  EXPECT_GE(site.http_requests(), 1u);
  EXPECT_LE(site.http_requests(), 2u) << "the page, and perhaps its icon";
  EXPECT_LE(site.https_requests(), 2u);
}

}  // namespace
}  // namespace tovra::e2e
