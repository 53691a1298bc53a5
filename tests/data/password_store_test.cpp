// Saved sign-ins: what is offered, kept and found again; the sealed file and
// its damaged or newer forms; CSV as other browsers write it.
#include <gtest/gtest.h>

#include "core/files.h"
#include "data/password_store.h"
#include "data_fixture.h"

namespace tovra {
namespace {

using testing::DataDirTest;
using testing::IsOk;

// A key protector that cannot protect: the vault has no key this run.
class NoKeyProtector final : public KeyProtector {
 public:
  std::optional<std::string> protect(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<std::string> unprotect(std::string_view, std::string_view) override { return std::nullopt; }
};

class PasswordStoreTest : public DataDirTest {
 protected:
  PasswordStore& logins() {
    if (!logins_) logins_ = std::make_unique<PasswordStore>(dir_, *vault_, clock_);
    return *logins_;
  }
  PasswordStore& reopen_logins() {
    logins_.reset();
    reopen();
    return logins();
  }
  std::unique_ptr<PasswordStore> logins_;
};

TEST(LoginOrigin, Table) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  for (const Case& c : {Case{"https://Example.COM/login?next=/", "https://example.com"},
                        Case{"https://example.com:443/", "https://example.com"},
                        Case{"http://example.com:8080/a", "http://example.com:8080"},
                        Case{"http://127.0.0.1:80", "http://127.0.0.1"},
                        Case{"https://user@example.com/", std::nullopt},
                        Case{"ftp://example.com/", std::nullopt},
                        Case{"javascript:alert(1)", std::nullopt},
                        Case{"https://example.com:x/", std::nullopt},
                        Case{"http://tovra.localhost/settings", std::nullopt},
                        Case{"", std::nullopt}}) {
    EXPECT_EQ(login_origin(c.url), c.origin) << c.url;
  }
}

TEST_F(PasswordStoreTest, OffersSaveThenNothingThenUpdateAndNeverStopsAsking) {
  const std::string o = "https://a.com";
  EXPECT_EQ(logins().offer_for(o, "ann", "pw1"), LoginOffer::kSave);
  EXPECT_EQ(logins().offer_for(o, "ann", ""), LoginOffer::kNone);  // empty password field
  EXPECT_EQ(logins().offer_for("https://a.com/x", "ann", "pw1"), LoginOffer::kNone);  // not an origin
  ASSERT_TRUE(IsOk(logins().keep(o, "ann", "pw1")));
  EXPECT_EQ(logins().offer_for(o, "ann", "pw1"), LoginOffer::kNone);
  EXPECT_EQ(logins().offer_for(o, "ann", "pw2"), LoginOffer::kUpdate);
  EXPECT_EQ(logins().offer_for(o, "bob", "pw1"), LoginOffer::kSave);
  ASSERT_TRUE(IsOk(logins().keep(o, "ann", "pw2")));
  ASSERT_EQ(logins().for_origin(o).size(), 1u);
  EXPECT_EQ(logins().for_origin(o)[0].password, "pw2");
  EXPECT_TRUE(logins().for_origin("https://b.com").empty());

  logins().never_for("https://c.com");
  EXPECT_EQ(logins().offer_for("https://c.com", "ann", "pw"), LoginOffer::kNone);
  EXPECT_TRUE(logins().is_never("https://c.com"));
}

TEST_F(PasswordStoreTest, SavedSealedComesBackAndThePasswordIsNowhereInTheClear) {
  ASSERT_TRUE(IsOk(logins().keep("https://a.com", "ann", "hunter2-secret")));
  logins().never_for("https://never.example");
  ASSERT_TRUE(IsOk(logins().save_dirty()));
  auto raw = files::read(path("passwords.json"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->substr(0, 4), "TVR1");
  EXPECT_EQ(raw->find("hunter2-secret"), std::string::npos);
  EXPECT_EQ(raw->find("never.example"), std::string::npos);

  auto& again = reopen_logins();
  EXPECT_TRUE(IsOk(again.load()));
  ASSERT_EQ(again.all().size(), 1u);
  EXPECT_EQ(again.all()[0].password, "hunter2-secret");
  EXPECT_TRUE(again.is_never("https://never.example"));
}

TEST_F(PasswordStoreTest, WithoutAKeyNothingIsKeptOrWritten) {
  NoKeyProtector none;
  vault_ = std::make_unique<Vault>(dir_, none);
  PasswordStore store(dir_, *vault_, clock_);
  EXPECT_FALSE(store.can_store());
  EXPECT_FALSE(store.keep("https://a.com", "ann", "pw").is_ok());
  EXPECT_EQ(store.import({{"https://a.com", "ann", "pw"}}), 0u);
  store.never_for("https://a.com");  // a choice, not a secret: kept in memory, never written plain
  EXPECT_FALSE(store.save_dirty().is_ok());
  EXPECT_FALSE(files::exists(path("passwords.json")));
}

TEST_F(PasswordStoreTest, ADamagedFileIsMovedAsideAndANewerOneIsLeftAlone) {
  ASSERT_TRUE(files::write(path("passwords.json"), R"({"v":1,"logins":[{"origin":"https://a.com/x","password":"p"}]})")
                  .is_ok());
  auto& store = reopen_logins();
  EXPECT_TRUE(store.load().is_corruption());
  EXPECT_TRUE(store.all().empty());
  ASSERT_TRUE(IsOk(store.keep("https://a.com", "ann", "pw")));
  ASSERT_TRUE(IsOk(store.save_dirty()));
  EXPECT_TRUE(files::exists(path("passwords.json.invalid")));

  const std::string newer = R"({"v":2,"logins":[]})";
  ASSERT_TRUE(files::write(path("passwords.json"), newer).is_ok());
  auto& later = reopen_logins();
  EXPECT_FALSE(later.load().is_ok());
  EXPECT_FALSE(later.can_store());
  EXPECT_FALSE(later.keep("https://a.com", "ann", "pw").is_ok());
  EXPECT_EQ(files::read(path("passwords.json")), newer);
}

TEST(LoginCsv, ReadsWhatOtherBrowsersWriteAndWritesWhatItReads) {
  // A byte-order mark, columns in another order, quotes, commas, a line
  // break inside a field, CRLF, unicode, and rows that cannot be used.
  const std::string csv =
      "\xEF\xBB\xBF\"username\",\"password\",\"url\",\"httpRealm\"\r\n"
      "\"ann\",\"p,w\"\"1\",\"https://a.com/login\",\"\"\r\n"
      "\"bj\xC3\xB8rn\",\"line\nbreak\",\"http://b.no:8080/\",\r\n"
      "\"carl\",\"\",\"https://c.com/\",\r\n"                 // no password
      "\"dave\",\"pw\",\"javascript:alert(1)\",\r\n"          // no origin
      "\"eve\",\"pw\",\"http://tovra.localhost/\",\r\n";      // our own pages
  auto rows = logins_from_csv(csv);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].origin, "https://a.com");
  EXPECT_EQ((*rows)[0].username, "ann");
  EXPECT_EQ((*rows)[0].password, "p,w\"1");
  EXPECT_EQ((*rows)[1].origin, "http://b.no:8080");
  EXPECT_EQ((*rows)[1].username, "bj\xC3\xB8rn");
  EXPECT_EQ((*rows)[1].password, "line\nbreak");

  auto back = logins_from_csv(logins_to_csv(*rows));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *rows);

  EXPECT_FALSE(logins_from_csv("name,url,password\nx,https://a.com,p\n"));  // no username column
  EXPECT_FALSE(logins_from_csv("url,username,password\n\"https://a.com,ann,p\n"));  // open quote
}

TEST_F(PasswordStoreTest, ImportAddsOnlyWhatIsNew) {
  ASSERT_TRUE(IsOk(logins().keep("https://a.com", "ann", "mine")));
  const std::vector<SavedLogin> in{{"https://a.com", "ann", "theirs"}, {"https://b.com", "bob", "pw"},
                                   {"https://b.com/x", "bad", "pw"}};
  EXPECT_EQ(logins().import(in), 1u);
  EXPECT_EQ(logins().import(in), 0u);
  EXPECT_EQ(logins().for_origin("https://a.com")[0].password, "mine");
  EXPECT_EQ(logins().all().size(), 2u);
}

}  // namespace
}  // namespace tovra
