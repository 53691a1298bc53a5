// What the password script may ask and what it is told: the ask's reading,
// who may ask at all, and the answers from the store.
#include "app/password_desk.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "core/json.h"
#include "data/password_store.h"

namespace tovra::testing {
namespace {

TEST(PasswordAsk, ReadsOnlyWhatTheScriptSends) {
  struct Case {
    const char* query;
    std::string user, password;
    bool ok;
    PasswordAsk::Kind kind = PasswordAsk::Kind::kNames;
    bool submitted = false;
    std::string want_user = "", want_password = "";
  } cases[] = {
      {"k=s&d=1", "al%C3%A6ce", "p%25w%0Ad", true, PasswordAsk::Kind::kSent, true, "alæce", "p%w\nd"},
      {"k=s&d=0", "", "pw", true, PasswordAsk::Kind::kSent, false, "", "pw"},
      {"k=n", "", "", true, PasswordAsk::Kind::kNames},
      {"k=f", "bob", "", true, PasswordAsk::Kind::kFill, false, "bob"},
      {"k=s&d=1", "a+b", "", true, PasswordAsk::Kind::kSent, true, "a+b"},  // "+" is itself in a header
      {"", "", "", false},
      {"k=x", "", "", false},
      {"k=n&u=http://a.test", "", "", false},  // nothing rides in the address
      {"k=s", "%ZZ", "pw", false},
      {"k=s", "a", "%FF", false},               // not UTF-8
      {"k=s", "a%00b", "pw", false},
      {"k=s", std::string(kLoginFieldMax + 1, 'u'), "pw", false},
      {"k=s", "u", std::string(kLoginFieldMax, 'p'), true, PasswordAsk::Kind::kSent, false, "u",
       std::string(kLoginFieldMax, 'p')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.user.substr(0, 20));
    auto ask = read_password_ask(c.query, c.user, c.password);
    ASSERT_EQ(ask.has_value(), c.ok);
    if (!ask) continue;
    EXPECT_EQ(ask->kind, c.kind);
    EXPECT_EQ(ask->submitted, c.submitted);
    EXPECT_EQ(ask->username, c.want_user);
    EXPECT_EQ(ask->password, c.want_password);
    EXPECT_TRUE(ask->is_private) << "who asks is the caller's to say";
    EXPECT_EQ(ask->tab_id, 0u);
  }
}

TEST(PasswordAsk, OnlyTheTopPagesOwnOriginOfANonPrivateTabMayAsk) {
  struct Case {
    const char* why;
    bool is_private;
    std::uint64_t tab;
    std::string frame, top;
    std::optional<std::string> want;
  } cases[] = {
      {"the top document", false, 1, "https://a.test", "https://a.test/login?x#y", "https://a.test"},
      {"a frame of the top's origin", false, 1, "https://a.test:443", "https://A.test/", "https://a.test"},
      {"a port of its own", false, 1, "http://a.test:8080", "http://a.test:8080/", "http://a.test:8080"},
      {"a private tab", true, 1, "https://a.test", "https://a.test/", std::nullopt},
      {"no tab", false, 0, "https://a.test", "https://a.test/", std::nullopt},
      {"a frame of another site", false, 1, "https://login.b.test", "https://a.test/", std::nullopt},
      {"another subdomain", false, 1, "https://www.a.test", "https://a.test/", std::nullopt},
      {"another port", false, 1, "https://a.test:8443", "https://a.test/", std::nullopt},
      {"http under https", false, 1, "http://a.test", "https://a.test/", std::nullopt},
      {"our own pages", false, 1, "http://tovra.localhost", "http://tovra.localhost/settings", std::nullopt},
      {"an opaque frame", false, 1, "null", "https://a.test/", std::nullopt},
      {"a local file", false, 1, "file://", "file:///home/u/a.html", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PasswordAsk ask;
    ask.is_private = c.is_private;
    ask.tab_id = c.tab;
    ask.frame_origin = c.frame;
    ask.top_url = c.top;
    EXPECT_EQ(login_origin_of(ask), c.want);
  }
}

class PasswordDeskTest : public AppTest {
 protected:
  PasswordAsk ask(PasswordAsk::Kind kind, const std::string& user = "", const std::string& password = "") {
    PasswordAsk a;
    a.kind = kind;
    a.tab_id = 3;
    a.is_private = false;
    a.frame_origin = "https://a.test";
    a.top_url = "https://a.test/login";
    a.username = user;
    a.password = password;
    return a;
  }
  std::optional<json::Json> answer(const PasswordAsk& a) {
    auto text = desk().answer(a);
    if (!text) return std::nullopt;
    return json::parse(*text);
  }
  PasswordStore& store() { return data->passwords(); }
  StorePasswordDesk& desk() {
    if (!desk_) desk_ = std::make_unique<StorePasswordDesk>(data->passwords(), proxy);
    return *desk_;
  }
  std::unique_ptr<StorePasswordDesk> desk_;
};

TEST_F(PasswordDeskTest, NamesThenOnePasswordForTheFramesOriginOnly) {
  ASSERT_TRUE(store().keep("https://a.test", "ann", "pw-ann").is_ok());
  clock.advance_ms(2000);
  ASSERT_TRUE(store().keep("https://a.test", "bo", "pw-bo").is_ok());
  ASSERT_TRUE(store().keep("https://b.test", "cy", "pw-cy").is_ok());
  store().mark_used("https://a.test", "ann");
  clock.advance_ms(2000);

  auto names = answer(ask(PasswordAsk::Kind::kNames));
  ASSERT_TRUE(names);
  EXPECT_EQ((*names)["names"], json::Json::array({"ann", "bo"}));
  EXPECT_EQ(names->dump().find("pw-"), std::string::npos) << "names carry no password";

  auto fill = answer(ask(PasswordAsk::Kind::kFill, "bo"));
  ASSERT_TRUE(fill);
  EXPECT_EQ(*fill, (json::Json{{"u", "bo"}, {"p", "pw-bo"}}));
  EXPECT_EQ(store().for_origin("https://a.test").front().username, "bo") << "filled: used last";
  EXPECT_FALSE(answer(ask(PasswordAsk::Kind::kFill, "cy"))) << "another origin's entry";
  EXPECT_FALSE(answer(ask(PasswordAsk::Kind::kFill, "nobody")));

  PasswordAsk framed = ask(PasswordAsk::Kind::kFill, "cy");
  framed.frame_origin = "https://b.test";
  EXPECT_FALSE(desk().answer(framed)) << "a frame of another origin than its page";
  PasswordAsk hidden = ask(PasswordAsk::Kind::kNames);
  hidden.is_private = true;
  EXPECT_FALSE(desk().answer(hidden));
}

TEST_F(PasswordDeskTest, ASentLoginGoesToTheLoopWithTheFramesOrigin) {
  PasswordAsk a = ask(PasswordAsk::Kind::kSent, "ann", "secret");
  a.submitted = true;
  a.frame_origin = "https://a.test:443";
  ASSERT_TRUE(desk().answer(a));
  ASSERT_EQ(proxy.events.size(), 1u);
  const auto* p = proxy.events[0].as<event::PasswordSent>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->tab_id, 3u);
  EXPECT_EQ(p->origin, "https://a.test");
  EXPECT_EQ(p->username, "ann");
  EXPECT_EQ(p->password, "secret");
  EXPECT_TRUE(p->submitted);
  EXPECT_FALSE(desk().answer(ask(PasswordAsk::Kind::kSent, "ann", ""))) << "an empty password";
  EXPECT_EQ(proxy.events.size(), 1u);
}

TEST(PasswordScript, TheKeyAndAddressAreSplicedIn) {
  const std::string s = password_script("k3y", "tovra-pw:q");
  EXPECT_NE(s.find("KEY = 'k3y', BASE = 'tovra-pw:q'"), std::string::npos);
  EXPECT_EQ(s.find("__KEY__"), std::string::npos);
}

}  // namespace
}  // namespace tovra::testing
