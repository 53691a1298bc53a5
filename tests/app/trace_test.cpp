#include <cstdlib>

#include "app/app_fixture.h"
#include "core/files.h"
#include "core/trace.h"

namespace tovra::testing {
namespace {

class TraceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    capture_trace();
  }
};

TEST_F(TraceTest, NavigationsAndPopupFailuresAreTraced) {
  factory.fail_popups = true;
  start();
  const std::uint64_t id = st().tabs[0].id;
  send(AppEvent::navigation(id, "https://a.test/", true));
  send(AppEvent::navigation(id, "https://a.test/", false));
  tb(R"({"t":"panel","k":"find"})");
  tb(R"({"t":"suggest","v":"x"})");
  const std::string text = files::read(trace_file).value_or("");
  EXPECT_NE(text.find(" ms tab " + std::to_string(id) + " start https://a.test/\n"), std::string::npos);
  EXPECT_NE(text.find(" ms tab " + std::to_string(id) + " done https://a.test/\n"), std::string::npos);
  EXPECT_NE(text.find(" ms popup: "), std::string::npos);
  EXPECT_NE(text.find(" ms suggest popup: "), std::string::npos);
}

TEST_F(TraceTest, PrivateTabsAddressesNeverReachTheTrace) {
  start();
  program(R"({"t":"private","v":"https://secret.test/inbox"})");
  const std::uint64_t id = st().active_tab()->id;
  send(AppEvent::navigation(id, "https://secret.test/inbox", true));
  send(AppEvent::navigation(id, "https://secret.test/inbox?mail=1", false));
  const std::string text = files::read(trace_file).value_or("");
  EXPECT_EQ(text.find("secret.test"), std::string::npos) << text;
  EXPECT_NE(text.find(" ms tab " + std::to_string(id) + " done (private)\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tovra::testing
