// The internal origin's routes and documents, built from real settings and
// data stores over a temporary data directory.
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/json.h"
#include "data/data_fixture.h"
#include "settings/settings.h"
#include "support/job_limits_fake.h"
#include "ui/page_server.h"

namespace tovra {
namespace {

using json::Json;

// The services the state document reads, answering what a test sets.
struct FakeServices final : Updater, SystemIntegration, BookmarkImporter {
  UpdateStatusView update;
  bool is_installed = false;
  std::vector<std::string> browsers;
  bool available() const override { return true; }
  UpdateStatusView status() const override { return update; }
  std::optional<std::string> ready_version() const override { return std::nullopt; }
  void check_now() override {}
  Status apply() override { return Status::unavailable("fake"); }
  bool install_pending(const std::string&) override { return false; }
  void remove_previous_exe() override {}
  SystemFeatures features() const override { return {}; }
  bool installed() const override { return is_installed; }
  Status install() override { return Status::unavailable("fake"); }
  Status make_default_browser() override { return Status::unavailable("fake"); }
  Status start_wipe(const std::string&) override { return Status::unavailable("fake"); }
  Status wipe(const std::string&, std::uint32_t) override { return Status::unavailable("fake"); }
  Status register_browser() override { return Status::unavailable("fake"); }
  Status unregister_browser() override { return Status::unavailable("fake"); }
  Status uninstall() override { return Status::unavailable("fake"); }
  std::vector<std::string> importable() const override { return browsers; }
  Result<std::vector<ImportCandidate>> read(const std::string&) override { return Status::unavailable("fake"); }
};

constexpr std::string_view kDoc = "<!doctype html><html><head><style>:root{--acc:#d4480f}</style>"
                                  "</head><body>x</body></html>";

class PageServerTest : public testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    settings_ = std::make_unique<SettingsStore>(dir_, job_limits_);
    inputs_ = std::make_unique<PageServerInputs>(
        PageServerInputs{*settings_, store(), tabs_, usage_, services_, services_, services_, {}});
    inputs_->documents = {"SETTINGS</head>", "PANEL</head>", "LIBRARY</head>", "NEWTAB</head>",
                          "SECURE</head>"};
  }
  void TearDown() override {
    inputs_.reset();
    settings_.reset();
    DataDirTest::TearDown();
  }
  Json get_json(const char* uri) {
    PageResponse r = serve({uri}, *inputs_);
    EXPECT_EQ(r.content_type, "application/json") << uri;
    auto doc = json::parse_strict(r.body);
    EXPECT_TRUE(doc) << r.body;
    return doc.value_or(Json::object());
  }

  LoopCounters tabs_;
  ResourceFigures usage_;
  FakeServices services_;
  RecordingJobLimits job_limits_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<PageServerInputs> inputs_;
};

TEST_F(PageServerTest, RoutesAreExactAndEverythingElseIsSettings) {
  struct Case {
    const char* uri;
    std::string_view type;
    const char* body_start;  // for HTML; "{" for data
  } cases[] = {
      {"http://tovra.localhost/state", kJsonType, "{"},
      {"http://tovra.localhost/state?x=1#y", kJsonType, "{"},
      {"http://tovra.localhost/panel?k=menu&z=100", kHtmlType, "PANEL"},
      {"http://tovra.localhost/newtab", kHtmlType, "NEWTAB"},
      {"http://tovra.localhost/secure?u=http%3A%2F%2Fa.com", kHtmlType, "SECURE"},
      {"http://tovra.localhost/library#downloads", kHtmlType, "LIBRARY"},
      {"http://tovra.localhost/data/newtab", kJsonType, "{"},
      {"http://tovra.localhost/data/library", kJsonType, "{"},
      {"http://tovra.localhost/data/passwords", kJsonType, "{"},
      {"http://tovra.localhost/settings", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/settings#shields", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/settings/", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/State", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/library/", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/data/library/", kHtmlType, "SETTINGS"},
      {"http://tovra.localhost/nonexistent", kHtmlType, "SETTINGS"},
  };
  for (const auto& c : cases) {
    PageResponse r = serve({c.uri}, *inputs_);
    EXPECT_EQ(r.status, 200) << c.uri;
    EXPECT_EQ(r.cache_control, "no-store") << c.uri;
    EXPECT_EQ(r.content_type, c.type) << c.uri;
    EXPECT_EQ(r.body.rfind(c.body_start, 0), 0u) << c.uri << ": " << r.body.substr(0, 40);
  }
}

TEST_F(PageServerTest, BuiltinDocumentsAreServedWhole) {
  inputs_->documents = builtin_documents();
  for (const char* uri : {"/settings", "/panel", "/library", "/newtab", "/secure"}) {
    PageResponse r = serve({uri}, *inputs_);
    EXPECT_EQ(r.body.rfind("<!doctype html>", 0), 0u) << uri;
    EXPECT_NE(r.body.find("</head>"), std::string::npos) << uri;
  }
}

TEST(WithAccent, OnlyAHashAndSixHexDigitsIsSpliced) {
  std::string spliced = with_accent(kDoc, "#A1b2C3");
  EXPECT_EQ(spliced, "<!doctype html><html><head><style>:root{--acc:#d4480f}</style>"
                     "<style>:root{--acc:#A1b2C3}</style></head><body>x</body></html>");
  for (const char* bad : {"#a1b2c", "a1b2c3d", "red", "", "#a1b2c3 ", "#g1b2c3", "#a1b2c3d"}) {
    EXPECT_EQ(with_accent(kDoc, bad), kDoc) << bad;
  }
  // Only the first "</head>" is touched; a document without one is unchanged.
  EXPECT_EQ(with_accent("</head></head>", "#000000"),
            "<style>:root{--acc:#000000}</style></head></head>");
  EXPECT_EQ(with_accent("<p>no head</p>", "#000000"), "<p>no head</p>");
}

TEST_F(PageServerTest, EveryHtmlResponseCarriesTheAccent) {
  settings_->set_setting("accent", Json("#12ABef"));
  for (const char* uri : {"/settings", "/panel", "/library", "/newtab", "/secure", "/x"}) {
    std::string body = serve({uri}, *inputs_).body;
    EXPECT_NE(body.find("<style>:root{--acc:#12ABef}</style></head>"), std::string::npos) << uri;
    EXPECT_EQ(body.find("</head>"), body.rfind("</head>")) << uri;  // still exactly one
  }
}

TEST_F(PageServerTest, StateDocumentHasSettingsAndEveryFigure) {
  settings_->set_setting("lang", Json("nb"));
  tabs_.awake = 3;
  tabs_.asleep = 2;
  tabs_.off = 1;
  usage_.mem_mb = 812;
  usage_.cpu_tenths = 125;
  usage_.procs = 7;
  usage_.job = true;
  usage_.sys_load = 64;
  usage_.game = true;
  inputs_->version = "0.7.7";
  inputs_->data_dir = dir_;
  services_.is_installed = true;
  inputs_->ram_total_mb = 16384;
  services_.browsers = {"brave", "chrome"};
  tabs_.imported = 4;
  tabs_.filters_loaded = true;
  services_.update = UpdateStatusView{"ready", "0.8.0", "Notes", "", 99};
  store().count_blocked();

  Json doc = get_json("/state");
  // Every settings key exactly as settings.json writes it.
  auto saved = json::parse(serialize_settings(settings_->get()));
  ASSERT_TRUE(saved);
  for (auto it = saved->begin(); it != saved->end(); ++it) {
    ASSERT_TRUE(doc.contains(it.key())) << it.key();
    EXPECT_EQ(doc[it.key()], it.value()) << it.key();
  }
  EXPECT_EQ(doc["lang"], "nb");
  EXPECT_EQ(doc["usage"], Json::parse(R"({"mem":812,"cpu":12.5,"procs":7,"job":true,"awake":3,
      "asleep":2,"off":1,"ram_total":16384,"sys_load":64,"game":true,"prio_held":false})"));
  EXPECT_EQ(doc["version"], "0.7.7");
  EXPECT_EQ(doc["installed"], true);
  EXPECT_EQ(doc["blocked_total"], 1);
  EXPECT_EQ(doc["data_dir"], dir_);
  EXPECT_EQ(doc["update"], Json::parse(R"({"state":"ready","version":"0.8.0","notes":"Notes",
      "error":"","checked":99})"));
  EXPECT_EQ(doc["importable"], Json::parse(R"(["brave","chrome"])"));
  EXPECT_EQ(doc["imported"], 4);
  EXPECT_EQ(doc["filters"], Json::parse(R"({"loaded":true})"));
  // What this build can do, one flag per subsystem; nothing said is nothing available.
  EXPECT_EQ(doc["services"], Json::parse(R"({"governor":false,"monitor":false,"updater":false,
      "install":false,"default_browser":false,"wipe":false,"import":false,"extensions":false})"));
  inputs_->services.wipe = true;
  inputs_->services.extensions = true;
  doc = get_json("/state");
  EXPECT_EQ(doc["services"]["wipe"], true);
  EXPECT_EQ(doc["services"]["extensions"], true);
  EXPECT_EQ(doc["services"]["updater"], false);
}

TEST_F(PageServerTest, StateDocumentDefaultsWithoutProviders) {
  Json doc = get_json("/state");
  EXPECT_EQ(doc["update"]["state"], "idle");  // an empty state reads as idle
  EXPECT_EQ(doc["usage"]["ram_total"], 0);
  EXPECT_EQ(doc["importable"], Json::array());
  EXPECT_EQ(doc["imported"], 0);
  EXPECT_EQ(doc["filters"]["loaded"], false);  // a first start: no list yet
}

TEST_F(PageServerTest, LibraryHoldsThe500NewestVisitsAndListsNewestFirst) {
  for (int i = 0; i < 600; ++i) {
    // Stored order is not time order: odd entries are older.
    clock_.set_unix(1'700'000'000 + (i % 2 == 0 ? i : i - 1000));
    store().add_visit("https://h" + std::to_string(i) + ".com/", "T");
  }
  clock_.set_unix(1'700'000'000);
  store().toggle_bookmark("https://old.com/", "");
  clock_.set_unix(1'700'000'100);
  store().toggle_bookmark("https://new.com/", "");
  store().add_download("https://d.com/1", "/dl/1");
  store().add_download("https://d.com/2", "/dl/2");
  store().download_progress("/dl/1", 250, 1000);
  store().add_download("https://d.com/3", "/dl/3");
  store().finish_download("/dl/3", std::nullopt, DownloadEnd::kDone, 4096);

  Json doc = get_json("/data/library");
  const Json& h = doc["history"];
  ASSERT_EQ(h.size(), 500u);
  EXPECT_EQ(h[0]["url"], "https://h598.com/");
  for (std::size_t i = 1; i < h.size(); ++i) ASSERT_GE(h[i - 1]["t"], h[i]["t"]);
  EXPECT_EQ(h[499]["t"], 1'700'000'000 + 201 - 1000);  // the 100 oldest are left out
  EXPECT_EQ(h[0], Json::parse(R"({"url":"https://h598.com/","title":"T","t":1700000598,"n":1})"));
  // Bookmarks keep their stored order, the order the user gives each folder.
  EXPECT_EQ(doc["bookmarks"][0]["url"], "https://old.com/");
  EXPECT_EQ(doc["bookmarks"][0]["title"], "old.com");
  EXPECT_EQ(doc["bookmarks"][1]["url"], "https://new.com/");
  EXPECT_EQ(doc["bookmarks"][1]["folder"], 0);
  EXPECT_EQ(doc["downloads"][1]["url"], "https://d.com/2");
  // A running download carries its progress; a finished one only its size.
  EXPECT_EQ(doc["downloads"][2], Json::parse(R"({"name":"1","url":"https://d.com/1","path":"/dl/1",
      "t":1700000100,"state":"downloading","size":1000,"got":250,"bps":0})"));
  EXPECT_EQ(doc["downloads"][0], Json::parse(R"({"name":"3","url":"https://d.com/3","path":"/dl/3",
      "t":1700000100,"state":"done","size":4096})"));
  EXPECT_EQ(doc["lang"], "auto");
}

TEST_F(PageServerTest, LibraryCarriesTheKnownIconsOfItsOwnHostsOnly) {
  EXPECT_EQ(get_json("/data/library")["icons"], Json::object());
  store().add_visit("https://www.Seen.test/a", "A");
  store().toggle_bookmark("https://marked.test/", "M");
  store().add_visit("https://plain.test/", "P");
  tabs_.icons.set("seen.test", "https://www.seen.test/i.png");
  tabs_.icons.set("marked.test", "https://marked.test/\"q.ico");
  tabs_.icons.set("elsewhere.test", "https://elsewhere.test/i.png");
  EXPECT_EQ(get_json("/data/library")["icons"],
            Json::parse(R"({"marked.test":"https://marked.test/\"q.ico","seen.test":"https://www.seen.test/i.png"})"));
}

TEST_F(PageServerTest, LibraryTextSurvivesAnyTitle) {
  // Titles come from web pages: quotes, back-slashes, controls, bad UTF-8.
  store().add_visit("https://a.com/\"q\"", "\"x\\y\n\t\x01 \xC3\xB8 \xFF\xC3 end");
  store().toggle_bookmark("https://b.com/", "</script><b>");
  Json doc = get_json("/data/library");
  EXPECT_EQ(doc["history"][0]["url"], "https://a.com/\"q\"");
  EXPECT_EQ(doc["history"][0]["title"], "\"x\\y\n\t\x01 \xC3\xB8 \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(doc["bookmarks"][0]["title"], "</script><b>");
}

TEST(TopSites, TotalsPerHostBestUrlAndTieOrder) {
  std::vector<Visit> h = {
      {"https://b.com/1", "", 0, 3}, {"https://b.com/2", "", 0, 3},  // equal: first URL stays
      {"https://c.com/1", "", 0, 2}, {"https://c.com/2", "", 0, 5},  // larger: second URL
      {"https://a.com/", "", 0, 6},                                  // ties b.com on 6
      {"https://WWW.D.com:8080/x", "", 0, 1}, {"http://d.com/y", "", 0, 1},
      {"file:///nohost", "", 0, 50},  // empty host: skipped
  };
  auto top = top_sites(h);
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0], (TopSite{"c.com", "https://c.com/2", 7}));
  EXPECT_EQ(top[1], (TopSite{"a.com", "https://a.com/", 6}));
  EXPECT_EQ(top[2], (TopSite{"b.com", "https://b.com/1", 6}));
  EXPECT_EQ(top[3], (TopSite{"d.com", "https://WWW.D.com:8080/x", 2}));
  EXPECT_TRUE(top_sites({}).empty());
  std::vector<Visit> many;
  for (int i = 0; i < 20; ++i) many.push_back({"https://s" + std::to_string(i) + ".com/", "", 0, 1});
  EXPECT_EQ(top_sites(many).size(), 8u);
}

TEST_F(PageServerTest, NewTabDataHasStatsTopSitesAndTwelveNewestBookmarks) {
  ASSERT_TRUE(files::write(path("stats.json"), R"({"blocked":10,"since":1600000000})").is_ok());
  reopen();
  inputs_ = std::make_unique<PageServerInputs>(
      PageServerInputs{*settings_, store(), tabs_, usage_, services_, services_, services_, {}});
  services_.is_installed = true;
  services_.browsers = {"edge"};
  settings_->set_setting("welcomed", Json(true));
  for (int i = 0; i < 15; ++i) {
    clock_.set_unix(1'700'000'000 + i);
    store().toggle_bookmark("https://b" + std::to_string(i) + ".com/", "B");
  }
  store().add_visit("https://x.com/", "");

  Json doc = get_json("/data/newtab");
  EXPECT_EQ(doc["blocked"], 10);
  EXPECT_EQ(doc["kb"], 250);
  EXPECT_EQ(doc["avg_kb"], 25);
  EXPECT_EQ(doc["since"], 1600000000);
  EXPECT_EQ(doc["top"], Json::parse(R"([{"host":"x.com","url":"https://x.com/","n":1}])"));
  ASSERT_EQ(doc["bookmarks"].size(), 12u);
  EXPECT_EQ(doc["bookmarks"][0]["url"], "https://b14.com/");
  EXPECT_EQ(doc["bookmarks"][11]["url"], "https://b3.com/");
  EXPECT_EQ(doc["lang"], "auto");
  EXPECT_EQ(doc["welcome"], false);
  EXPECT_EQ(doc["importable"], Json::parse(R"(["edge"])"));
  EXPECT_EQ(doc["installed"], true);
}

TEST_F(PageServerTest, PasswordsListSitesAndUserNamesButNeverAPassword) {
  ASSERT_TRUE(store().passwords().keep("https://b.test", "zoe", "pw-one").is_ok());
  ASSERT_TRUE(store().passwords().keep("https://a.test", "ann", "pw-two").is_ok());
  store().passwords().never_for("https://n.test");
  const PageResponse r = serve({"http://tovra.localhost/data/passwords"}, *inputs_);
  EXPECT_EQ(r.body.find("pw-"), std::string::npos) << r.body;
  const Json doc = get_json("/data/passwords");
  EXPECT_EQ(doc["can"], true);
  ASSERT_EQ(doc["logins"].size(), 2u);
  EXPECT_EQ(doc["logins"][0]["o"], "https://a.test") << "sorted by site";
  EXPECT_EQ(doc["logins"][0]["u"], "ann");
  EXPECT_EQ(doc["never"], Json::array({"https://n.test"}));
}

TEST_F(PageServerTest, EmptyProfileGivesEmptyLists) {
  Json nt = get_json("/data/newtab");
  EXPECT_EQ(nt["top"], Json::array());
  EXPECT_EQ(nt["bookmarks"], Json::array());
  EXPECT_EQ(nt["welcome"], true);
  Json lib = get_json("/data/library");
  EXPECT_EQ(lib["history"], Json::array());
  EXPECT_EQ(lib["downloads"], Json::array());
}

}  // namespace
}  // namespace tovra
