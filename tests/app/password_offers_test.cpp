// The offer to keep a password a page sent: when there is one, the prompt
// that asks (and what it shows where), the three answers, and every way an
// offer ends unanswered.
#include "app/app_fixture.h"
#include "app/password_offers.h"
#include "core/internal_urls.h"

namespace tovra::testing {
namespace {

class NoKeyProtector final : public KeyProtector {
 public:
  std::optional<std::string> protect(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<std::string> unprotect(std::string_view, std::string_view) override { return std::nullopt; }
};

constexpr const char* kOrigin = "http://site1.test";

class PasswordOffersTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start();
    open_sites(2);  // the active tab shows site1.test, the one before it site0.test
  }
  std::uint64_t active_id() const { return st().tabs.at(active()).id; }
  std::uint64_t tab_of(const std::string& url) const {
    for (const Tab& t : st().tabs)
      if (t.url == url) return t.id;
    return 0;
  }
  void select(std::uint64_t id) { tb(R"({"t":"sel","id":)" + std::to_string(id) + "}"); }
  void sent(const std::string& user, const std::string& password, bool submitted = true,
            const std::string& origin = kOrigin, std::uint64_t tab = 0) {
    send(AppEvent::password_sent({tab ? tab : active_id(), origin, user, password, submitted}));
  }
  bool prompt_open() const { return st().popup.kind == "pwsave"; }
  std::string prompt_url() const { return prompt_open() ? popup()->navigations.at(0) : ""; }
  std::string shown_n() const {
    const std::string u = prompt_url();
    const auto at = u.find("&n=");
    return at == std::string::npos ? "" : u.substr(at + 3, u.find('&', at + 3) - at - 3);
  }
  void click(const char* v) { popup_says(R"({"t":"pwsave","n":)" + shown_n() + R"(,"v":")" + v + R"("})"); }
  PasswordStore& store() { return data->passwords(); }
};

TEST_F(PasswordOffersTest, TheAnswersSaveUpdateOrSilenceTheSite) {
  sent("alice", "one");
  ASSERT_TRUE(prompt_open());
  const std::string url = prompt_url();
  EXPECT_NE(url.find("k=pwsave&n=" + shown_n() + "&site=site1.test&up=0"), std::string::npos) << url;
  EXPECT_EQ(url.find("alice"), std::string::npos) << "the user name stays out of addresses";
  EXPECT_EQ(url.find("one"), std::string::npos);
  EXPECT_EQ(popup()->scripts_with("window.pwUser&&pwUser(\"alice\")").size(), 1u);
  EXPECT_EQ(popup()->focus_count, 0) << "the prompt must not take keys typed into the page";
  EXPECT_EQ(popup()->bounds, (Rect{112, 85, 400, 168}));
  EXPECT_TRUE(store().for_origin(kOrigin).empty()) << "nothing is kept before the user says so";
  click("save");
  EXPECT_FALSE(popup());
  ASSERT_EQ(store().for_origin(kOrigin).size(), 1u);
  EXPECT_EQ(store().for_origin(kOrigin)[0].password, "one");

  // The same again: nothing to ask. A new password for the name: an update.
  sent("alice", "one");
  EXPECT_FALSE(popup());
  sent("alice", "two");
  ASSERT_TRUE(prompt_open());
  EXPECT_NE(prompt_url().find("&up=1"), std::string::npos);
  click("save");
  EXPECT_EQ(store().for_origin(kOrigin).at(0).password, "two");

  // Not now keeps nothing and asks again next time; Never asks no more.
  sent("bob", "three");
  click("later");
  EXPECT_FALSE(popup());
  EXPECT_EQ(store().for_origin(kOrigin).size(), 1u);
  sent("bob", "three");
  ASSERT_TRUE(prompt_open());
  click("never");
  EXPECT_TRUE(store().is_never(kOrigin));
  sent("carol", "four");
  EXPECT_FALSE(popup());
  EXPECT_EQ(store().for_origin(kOrigin).size(), 1u);
}

TEST_F(PasswordOffersTest, NothingIsOfferedWhereNoneMayBeKept) {
  const std::uint64_t site1 = active_id();
  // A private tab in front.
  program(R"({"t":"private","v":"http://p.test/"})");
  sent("a", "pw", true, "http://p.test");
  EXPECT_FALSE(popup()) << "a private tab";
  select(site1);
  struct Case {
    const char* why;
    std::string user, password, origin;
    std::uint64_t tab;
  } cases[] = {
      {"a frame of another origin than the tab shows", "a", "pw", "http://site0.test", 0},
      {"another port of the tab's host", "a", "pw", "http://site1.test:8080", 0},
      {"an empty password", "a", "", kOrigin, 0},
      {"a tab that does not exist", "a", "pw", kOrigin, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    sent(c.user, c.password, true, c.origin, c.tab);
    EXPECT_FALSE(popup());
  }
  // Our own pages.
  program(R"({"t":"settings"})");
  ASSERT_TRUE(is_internal(st().tabs.at(active()).url));
  sent("a", "pw", true, std::string(kInternalOrigin));
  EXPECT_FALSE(popup());
}

TEST_F(PasswordOffersTest, ALoginUnderWayCountsOnceThePageMovesOnWithinTheSite) {
  sent("alice", "one", /*submitted=*/false);
  EXPECT_FALSE(popup()) << "a click is not yet a login";
  send(AppEvent::navigation(active_id(), "http://site1.test/home", true));
  ASSERT_TRUE(prompt_open());
  // The same site's next page keeps the prompt; another site's drops it.
  send(AppEvent::navigation(active_id(), "http://site1.test/home", false));
  EXPECT_TRUE(prompt_open());
  send(AppEvent::navigation(active_id(), "http://elsewhere.test/", true));
  EXPECT_FALSE(popup());
  click("save");
  EXPECT_TRUE(store().for_origin(kOrigin).empty());

  // Held, then the tab leaves the site: gone before it was shown.
  send(AppEvent::navigation(active_id(), "http://site1.test/", true));
  sent("bob", "two", false);
  send(AppEvent::navigation(active_id(), "http://elsewhere.test/", true));
  EXPECT_FALSE(popup());
  send(AppEvent::navigation(active_id(), "http://site1.test/", true));
  EXPECT_FALSE(popup());
  // The script saw the login sent after it started: now it is asked.
  sent("bob", "two", false);
  sent("bob", "two", true);
  EXPECT_TRUE(prompt_open());
}

TEST_F(PasswordOffersTest, AnOfferEndsWithItsPromptOrItsTab) {
  // Dismissed (the user clicked the page): not now.
  sent("alice", "one");
  ASSERT_TRUE(prompt_open());
  send(AppEvent::page_focused(active_id()));
  EXPECT_FALSE(popup());
  sent("alice", "one");
  ASSERT_TRUE(prompt_open());
  // A stale prompt number answers nothing.
  popup_says(R"({"t":"pwsave","n":9999,"v":"save"})");
  EXPECT_TRUE(store().for_origin(kOrigin).empty());
  // Another tab in front: not now.
  const std::uint64_t front = active_id(), behind = tab_of("http://site0.test/");
  ASSERT_NE(behind, 0u);
  select(behind);
  EXPECT_FALSE(prompt_open());
  select(front);
  EXPECT_FALSE(prompt_open());

  // An offer waiting in a tab behind shows when it comes to the front, and
  // goes with its tab.
  sent("dora", "pw", true, "http://site0.test", behind);
  EXPECT_FALSE(prompt_open());
  select(behind);
  EXPECT_TRUE(prompt_open());
  select(front);
  sent("dora", "pw", true, "http://site0.test", behind);
  tb(R"({"t":"close","id":)" + std::to_string(behind) + "}");
  EXPECT_FALSE(prompt_open());
  sent("erik", "pw");
  EXPECT_TRUE(prompt_open()) << "the closed tab's offer leaves nothing in the way";
}

class PasswordOffersNoKeyTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    data.reset();
    vault = std::make_unique<Vault>(dir, none);
    data = std::make_unique<DataStore>(dir, *vault, clock, &proxy);
    start();
    open_sites(1);
  }
  NoKeyProtector none;
};

TEST_F(PasswordOffersNoKeyTest, WithoutAVaultKeyNothingIsOffered) {
  send(AppEvent::password_sent({st().tabs.at(active()).id, "http://site0.test", "a", "pw", true}));
  EXPECT_NE(st().popup.kind, "pwsave");
}

}  // namespace
}  // namespace tovra::testing
