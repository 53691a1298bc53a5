// The settings page's saved passwords as the handler carries them out: one
// password shown to the page that asked and nowhere else, deleting, the CSV
// file the user picks, and wiping only when the user ticked passwords.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/app_fixture.h"
#include "core/files.h"
#include "core/internal_urls.h"
#include "core/trace.h"

namespace tovra::testing {
namespace {

constexpr const char* kSecret = "s3cr3t-\"pw\"";

class SavedPasswordsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    capture_trace();
    start_urls = std::vector<std::string>{"https://web.test/page"};
    start();
    ASSERT_TRUE(data->passwords().keep("https://a.test", "ann", kSecret).is_ok());
    ASSERT_TRUE(data->passwords().keep("https://a.test", "bob", "bob-pw").is_ok());
    ASSERT_TRUE(data->passwords().keep("https://b.test:8443", "ann", "other, \"quoted\"\nline ø").is_ok());
    data->passwords().never_for("https://never.test");
    send(AppEvent::open_for_user(std::string(kSettingsPageUrl)));
    settings_tab = st().tabs.at(active()).id;
  }
  void TearDown() override {
    const std::string traced = files::read(trace_file).value_or("");
    EXPECT_EQ(traced.find("s3cr3t"), std::string::npos) << "a password was traced";
    EXPECT_EQ(traced.find("bob-pw"), std::string::npos) << "a password was traced";
    AppTest::TearDown();
  }
  void page_says(const std::string& json) {
    send(AppEvent::page_message_from(json, settings_tab, std::string(kSettingsPageUrl)));
  }
  // The answers the settings page got, as JSON.
  std::vector<json::Json> replies() const {
    std::vector<json::Json> out;
    const std::string prefix = "window.pwReply&&pwReply(";
    for (const std::string& s : factory.for_tab(settings_tab)->scripts_with(prefix))
      out.push_back(json::parse(s.substr(prefix.size(), s.size() - prefix.size() - 1)).value_or(nullptr));
    return out;
  }
  // Every script any view was sent, as one text.
  std::string all_scripts() const {
    std::string out;
    for (const auto& v : factory.made)
      for (const auto& s : v->scripts) out += s + "\n";
    return out;
  }
  std::vector<std::string> kept() const {
    std::vector<std::string> out;
    for (const SavedLogin& l : data->passwords().all()) out.push_back(l.origin + " " + l.username);
    return out;
  }
  // What the file on disk holds, read by a store of its own.
  std::vector<SavedLogin> on_disk() const {
    PasswordStore fresh(dir, *vault, clock);
    return fresh.all();
  }

  std::uint64_t settings_tab = 0;
};

TEST_F(SavedPasswordsTest, ShowAnswersTheAskingSettingsPageAloneWithThatOnePassword) {
  page_says(R"({"t":"pw_show","o":"https://a.test","u":"ann"})");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0], (json::Json{{"k", "show"}, {"o", "https://a.test"}, {"u", "ann"}, {"p", kSecret}}));
  EXPECT_EQ(all_scripts().find("bob-pw"), std::string::npos) << "only the password asked for";
  const std::string scripts = all_scripts();
  EXPECT_EQ(scripts.find("s3cr3t"), scripts.rfind("s3cr3t")) << "in that one answer, to no other view";

  page_says(R"({"t":"pw_show","o":"https://a.test","u":"nobody"})");
  page_says(R"({"t":"pw_show","o":"https://a.test/","u":"ann"})");
  EXPECT_EQ(replies().size(), 1u) << "no entry, no answer";

  // A web page, another of our pages and a tab that left the settings page get nothing.
  const std::uint64_t web = id_at(0);
  send(AppEvent::page_message_from(R"({"t":"pw_show","o":"https://a.test","u":"bob"})", web, "https://web.test/page"));
  send(AppEvent::open_for_user(std::string(kLibraryPageUrl)));
  const std::uint64_t library = st().tabs.at(active()).id;
  send(AppEvent::page_message_from(R"({"t":"pw_show","o":"https://a.test","u":"bob"})", library,
                                   std::string(kLibraryPageUrl)));
  factory.for_tab(settings_tab)->url = "https://moved.test/";
  page_says(R"({"t":"pw_show","o":"https://a.test","u":"bob"})");
  EXPECT_EQ(all_scripts().find("bob-pw"), std::string::npos);
  EXPECT_EQ(replies().size(), 1u);
}

TEST_F(SavedPasswordsTest, DeletesOneByItsIdentityOrAllAndAsksAgainForANeverSite) {
  page_says(R"({"t":"pw_del","o":"https://a.test","u":"ann"})");
  page_says(R"({"t":"pw_del","o":"https://a.test","u":"zed"})");
  page_says(R"({"t":"pw_del","o":"https://b.test","u":"ann"})");  // another origin: the port counts
  EXPECT_EQ(kept(), (std::vector<std::string>{"https://a.test bob", "https://b.test:8443 ann"}));

  page_says(R"({"t":"pw_clear"})");
  EXPECT_TRUE(kept().empty());
  EXPECT_TRUE(data->passwords().is_never("https://never.test")) << "deleting passwords keeps the never list";
  page_says(R"({"t":"pw_ask","o":"https://never.test"})");
  EXPECT_TRUE(data->passwords().never_sites().empty());
  EXPECT_TRUE(replies().empty()) << "nothing of these is answered";

  clock.advance_ms(5000);
  app->on_deadline();
  EXPECT_TRUE(on_disk().empty()) << "the deletions are saved";
}

TEST_F(SavedPasswordsTest, ExportWritesThePickedFileForThisUserOnlyAndNeverThroughALink) {
  desktop.save_to = path("out.csv");
  page_says(R"({"t":"pw_export"})");
  EXPECT_EQ(desktop.save_names, (std::vector<std::string>{"passwords.csv"}));
  const auto text = files::read(path("out.csv"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, logins_to_csv(data->passwords().all()));
  const auto back = logins_from_csv(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 3u);
  EXPECT_EQ(back->at(2).password, "other, \"quoted\"\nline ø");
  struct stat st {};
  ASSERT_EQ(::stat(path("out.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0], (json::Json{{"k", "export"}, {"n", 3}}));

  // A link planted at the chosen name: refused, its target untouched.
  ASSERT_TRUE(files::write(path("victim"), "keep").is_ok());
  ASSERT_EQ(::symlink(path("victim").c_str(), path("link.csv").c_str()), 0);
  desktop.save_to = path("link.csv");
  page_says(R"({"t":"pw_export"})");
  EXPECT_EQ(files::read(path("victim")).value_or(""), "keep");
  ASSERT_EQ(replies().size(), 2u);
  EXPECT_EQ(replies()[1], (json::Json{{"k", "export"}, {"err", "write"}}));

  desktop.save_to = "";  // cancelled
  page_says(R"({"t":"pw_export"})");
  EXPECT_EQ(replies().size(), 2u);
  EXPECT_EQ(all_scripts().find("s3cr3t"), std::string::npos) << "the export's answer carries no password";
}

TEST_F(SavedPasswordsTest, ImportAddsWhatIsNewAndABadFileChangesNothing) {
  page_says(R"({"t":"pw_clear"})");
  ASSERT_TRUE(data->passwords().keep("https://a.test", "ann", "mine").is_ok());
  const std::string csv =
      "\xEF\xBB\xBFname,url,username,password,note\r\n"
      "a,https://a.test/login,ann,theirs,\r\n"  // already kept: the saved one stays
      "c,https://c.test/,\"c, \"\"q\"\"\",\"multi\nline\",x\r\n"
      "d,https://d.test/,\xC3\xB8ystein,p\xC3\xA5ss,\r\n"
      "bad,notaurl,u,p,\r\n";
  ASSERT_TRUE(files::write(path("in.csv"), csv).is_ok());
  desktop.file = path("in.csv");
  page_says(R"({"t":"pw_import"})");
  EXPECT_EQ(kept(), (std::vector<std::string>{"https://a.test ann", "https://c.test c, \"q\"",
                                              "https://d.test \xC3\xB8ystein"}));
  EXPECT_EQ(data->passwords().for_origin("https://a.test").at(0).password, "mine");
  EXPECT_EQ(data->passwords().for_origin("https://c.test").at(0).password, "multi\nline");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0], (json::Json{{"k", "import"}, {"n", 2}, {"of", 3}}));

  page_says(R"({"t":"pw_import"})");
  EXPECT_EQ(replies().back(), (json::Json{{"k", "import"}, {"n", 0}, {"of", 3}}));

  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    const char* err;
  } cases[] = {
      {"bookmarks.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1><a href=x>", "format"},
      {"open.csv", "url,username,password\nhttps://e.test/,u,\"never closed\n", "format"},
      {"nocols.csv", "site,login,secret\nhttps://e.test/,u,p\n", "format"},
      {"missing.csv", nullptr, "read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) {
      ASSERT_TRUE(files::write(path(c.name), c.text).is_ok());
    }
    desktop.file = path(c.name);
    page_says(R"({"t":"pw_import"})");
    EXPECT_EQ(replies().back(), (json::Json{{"k", "import"}, {"err", c.err}}));
    EXPECT_EQ(kept().size(), 3u);
  }
  desktop.file = path("");  // a folder
  page_says(R"({"t":"pw_import"})");
  EXPECT_EQ(replies().back(), (json::Json{{"k", "import"}, {"err", "read"}}));
  EXPECT_EQ(all_scripts().find("multi"), std::string::npos) << "no imported password reaches a page";
}

TEST_F(SavedPasswordsTest, ClearingBrowsingDataTakesPasswordsOnlyWhenTicked) {
  page_says(R"({"t":"clear_data","range":"all","what":["history","cookies","cache","downloads"]})");
  EXPECT_EQ(kept().size(), 3u) << "not ticked: untouched";
  EXPECT_TRUE(data->passwords().is_never("https://never.test"));

  // An hour takes the passwords set within it and keeps the never list.
  clock.set_unix(1'700'000'000 + 7200);
  ASSERT_TRUE(data->passwords().keep("https://a.test", "bob", "changed").is_ok());
  ASSERT_TRUE(data->passwords().keep("https://new.test", "nia", "fresh").is_ok());
  page_says(R"({"t":"clear_data","range":"hour","what":["passwords"]})");
  EXPECT_EQ(kept(), (std::vector<std::string>{"https://a.test ann", "https://b.test:8443 ann"}));
  EXPECT_TRUE(data->passwords().is_never("https://never.test"));

  page_says(R"({"t":"clear_data","range":"all","what":["passwords"]})");
  EXPECT_TRUE(kept().empty());
  EXPECT_TRUE(data->passwords().never_sites().empty()) << "all time forgets the never list too";
  EXPECT_EQ(hooks.cookies_cleared_since.size(), 1u) << "passwords alone take nothing else";
}

TEST_F(SavedPasswordsTest, ExitKeepsPasswordsUnlessTheUserAskedForThemToGo) {
  app->on_close_requested();
  EXPECT_EQ(on_disk().size(), 3u);
  app.reset();
  start();
  set("clear_passwords_on_exit", true);
  app->on_close_requested();
  EXPECT_TRUE(on_disk().empty());
  EXPECT_TRUE(data->passwords().never_sites().empty());
}

}  // namespace
}  // namespace tovra::testing
