// Permission requests the site rules leave open: who is asked, the prompt
// popup, the answers kept per site, and every way a request ends unanswered.
#include "app/app_fixture.h"
#include "app/permission_prompts.h"
#include "core/internal_urls.h"

namespace tovra::testing {
namespace {

using P = PermissionKind;
using Answers = std::vector<std::pair<std::uint64_t, bool>>;

class PermissionPromptsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start();
    open_sites(2);  // the active tab shows site1.test, the one before it site0.test
  }
  std::uint64_t active_id() const { return st().tabs.at(active()).id; }
  void ask(std::uint64_t request, const std::string& origin, P kind = P::kNotifications, std::uint64_t tab = 0) {
    send(AppEvent::permission_request(tab ? tab : active_id(), request, origin, kind));
  }
  Answers answers(std::uint64_t tab = 0) const {
    return factory.for_tab(tab ? tab : active_id())->permission_answers;
  }
  bool prompt_open() const { return st().popup.kind == "perm"; }
  std::string prompt_url() const { return prompt_open() ? popup()->navigations.at(0) : ""; }
  // The prompt's own number for the request it shows.
  std::string shown_n() const {
    const std::string u = prompt_url();
    const auto at = u.find("&n=");
    return at == std::string::npos ? "" : u.substr(at + 3, u.find('&', at + 3) - at - 3);
  }
  void click(const char* v) { popup_says(R"({"t":"perm","n":)" + shown_n() + R"(,"v":")" + v + R"("})"); }
};

TEST_F(PermissionPromptsTest, TheUsersAnswerHoldsForTheSiteUntilTheBrowserCloses) {
  for (const char* choice : {"allow", "block"}) {
    SCOPED_TRACE(choice);
    const bool allow = std::string(choice) == "allow";
    const std::string site = allow ? "site1.test" : "site0.test";
    if (!allow) tb(R"({"t":"sel","id":)" + std::to_string(id_at(1)) + "}");
    const std::size_t before = answers().size();
    ask(7, "https://" + site);
    ASSERT_TRUE(prompt_open());
    EXPECT_NE(prompt_url().find("k=perm&n=" + shown_n() + "&site=" + site + "&p=notifications"), std::string::npos)
        << prompt_url();
    EXPECT_EQ(popup()->focus_count, 0) << "the prompt must not take keys typed into the page";
    EXPECT_EQ(popup()->bounds, (Rect{112, 85, 340, 164}));
    EXPECT_EQ(answers().size(), before) << "nothing is settled before the user answers";
    click(choice);
    EXPECT_FALSE(popup());
    EXPECT_EQ(answers().back(), std::make_pair(std::uint64_t{7}, allow));
    // Another page of the same site (another scheme, port, "www.") gets the same answer unasked.
    ask(8, "http://www." + site + ":8080");
    EXPECT_FALSE(popup());
    EXPECT_EQ(answers().back(), std::make_pair(std::uint64_t{8}, allow));
    // Another kind is another question.
    ask(9, "https://" + site, P::kPointerLock);
    EXPECT_NE(prompt_url().find("&p=pointer"), std::string::npos);
    click(allow ? "block" : "allow");
    EXPECT_EQ(answers().back(), std::make_pair(std::uint64_t{9}, !allow));
  }
}

TEST_F(PermissionPromptsTest, RequestsNobodyIsAskedAboutAreRefusedAtOnce) {
  program(R"({"t":"private","v":"https://p.test/"})");
  const std::uint64_t private_tab = active_id();
  tb(R"({"t":"sel","id":)" + std::to_string(id_at(1)) + "}");
  struct Case {
    const char* why;
    std::string origin;
    P kind;
    std::uint64_t tab;
  } cases[] = {
      {"our own pages", std::string(kInternalOrigin), P::kNotifications, 0},
      {"a private tab", "https://p.test", P::kNotifications, private_tab},
      {"a local file has no site to name", "file:///home/u/a.html", P::kNotifications, 0},
      {"a kind the prompt cannot name", "https://site1.test", P::kUnknown, 0},
      {"a kind the site rules settle", "https://site1.test", P::kCamera, 0},
  };
  std::uint64_t request = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ask(++request, c.origin, c.kind, c.tab);
    EXPECT_FALSE(popup());
    EXPECT_EQ(answers(c.tab).back(), std::make_pair(request, false));
  }
}

TEST_F(PermissionPromptsTest, APromptThatGoesAwayUnansweredRefusesThatOnce) {
  struct Case {
    const char* how;
    std::function<void()> act;
    bool answered;  // false: the engine dropped the request, nothing to answer
  } cases[] = {
      {"closed (Escape, a click elsewhere)", [this] { popup_says(R"({"t":"closepop"})"); }, true},
      {"replaced by the menu", [this] { tb(R"({"t":"panel","k":"menu"})"); }, true},
      {"another tab selected",
       [this] { tb(R"({"t":"sel","id":)" + std::to_string(id_at(1)) + "}"); }, true},
      {"the tab's page left",
       [this] { send(AppEvent::navigation(active_id(), "https://next.test/", true)); },
       true},
      {"an answer naming another prompt",
       [this] { popup_says(R"({"t":"perm","n":99999,"v":"allow"})"); }, true},
      {"withdrawn by the engine",
       [this] { send(AppEvent::permission_cancelled(active_id(), 5)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    key("c");
    tb(R"({"t":"sel","id":)" + std::to_string(id_at(2)) + "}");
    clock.advance_ms(1000);
    const std::uint64_t tab = active_id();
    const std::size_t before = answers(tab).size();
    ask(5, "https://site1.test");
    ASSERT_TRUE(prompt_open());
    c.act();
    EXPECT_NE(st().popup.kind, "perm");
    if (c.answered) {
      ASSERT_EQ(answers(tab).size(), before + 1);
      EXPECT_EQ(answers(tab).back(), std::make_pair(std::uint64_t{5}, false));
    } else {
      EXPECT_EQ(answers(tab).size(), before);
    }
    // Not remembered: the next request asks again.
    key("c");
    tb(R"({"t":"sel","id":)" + std::to_string(tab) + "}");
    ask(6, "https://site1.test");
    EXPECT_TRUE(prompt_open());
    popup_says(R"({"t":"closepop"})");
  }
}

TEST_F(PermissionPromptsTest, WaitingRequestsAreAskedOneAtATimeOnTheirOwnTab) {
  const std::uint64_t front = active_id(), back = id_at(1);
  tb(R"({"t":"panel","k":"menu"})");
  ask(1, "https://site1.test");
  EXPECT_EQ(st().popup.kind, "menu") << "a popup the user opened is not taken away";
  ask(2, "https://site1.test", P::kScreenCapture);
  ask(3, "https://site0.test", P::kNotifications, back);
  popup_says(R"({"t":"closepop"})");
  ASSERT_TRUE(prompt_open());
  EXPECT_NE(prompt_url().find("&p=notifications"), std::string::npos);
  click("allow");
  ASSERT_TRUE(prompt_open()) << "the next request of the tab follows";
  EXPECT_NE(prompt_url().find("&p=screen"), std::string::npos);
  click("block");
  EXPECT_FALSE(popup()) << "a background tab's request waits for its tab";
  EXPECT_EQ(answers(front), (Answers{{1, true}, {2, false}}));
  EXPECT_TRUE(answers(back).empty());
  // Full screen without its bars leaves nothing for the prompt to hang from: it waits.
  key("fs");
  ASSERT_TRUE(window.full);
  tb(R"({"t":"sel","id":)" + std::to_string(back) + "}");
  EXPECT_FALSE(popup());
  key("fs");
  ASSERT_TRUE(prompt_open());
  EXPECT_NE(prompt_url().find("site=site0.test"), std::string::npos);
  // Closing that tab takes its request along: nothing is left to answer or show.
  tb(R"({"t":"close","id":)" + std::to_string(back) + "}");
  EXPECT_FALSE(popup());
  tb(R"({"t":"sel","id":)" + std::to_string(front) + "}");
  EXPECT_FALSE(popup());
}

TEST_F(PermissionPromptsTest, OneAnswerSettlesTheSameQuestionEverywhereAndAQueueHasALimit) {
  const std::uint64_t back = id_at(1);
  ask(1, "https://site1.test", P::kNotifications, back);
  ask(2, "https://site1.test");
  ASSERT_TRUE(prompt_open());
  click("allow");
  EXPECT_EQ(answers(back), (Answers{{1, true}})) << "the site's other tab asked the same";
  for (std::uint64_t r = 10; r < 10 + kMostWaitingPerTab + 1; ++r) ask(r, "https://flood.test");
  EXPECT_EQ(answers().back(), std::make_pair(std::uint64_t{10 + kMostWaitingPerTab}, false));
  ask(10, "https://flood.test");  // the engine's same request again: still one question
  for (std::size_t i = 0; i < kMostWaitingPerTab; ++i) {
    ASSERT_TRUE(prompt_open());
    popup_says(R"({"t":"closepop"})");
  }
  EXPECT_FALSE(popup());
}

}  // namespace
}  // namespace tovra::testing
