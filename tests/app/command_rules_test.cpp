// Each of our pages may send only the commands in its own list: every other
// command from it is dropped and traced, with nothing changed.
#include <cstdlib>
#include <sstream>

#include "app/app_fixture.h"
#include "app/commands.h"
#include "core/files.h"
#include "core/internal_urls.h"
#include "core/trace.h"

namespace tovra::testing {
namespace {

class CommandRulesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    capture_trace();
    test_js_allowed = true;
    hooks.ready_update_version = [] { return std::optional<std::string>("9.0"); };
    auto record = [this](const char* what) {
      return [this, what] {
        calls.push_back(what);
        return Status::io_error("fake");
      };
    };
    hooks.install_fn = record("install");
    hooks.apply_update = record("update");
    hooks.default_browser = record("default");
    hooks.check_for_update = [this] { calls.push_back("check"); };
    hooks.allow_http_host = [this](std::string_view) { calls.push_back("http"); };
    hooks.import_fn = [this](const std::string&) -> Result<std::vector<ImportCandidate>> {
      calls.push_back("import");
      return std::vector<ImportCandidate>{};
    };
    hooks.remove_extensions_named = [this](const std::string&) { calls.push_back("rmext"); };
    ASSERT_TRUE(files::make_dirs(path("ext")));
    ASSERT_TRUE(files::write_atomic(files::join(path("ext"), "manifest.json"), R"({"name":"E"})").is_ok());
    desktop.folder = path("ext");
    settings->add_extension(path("ext"));
    start();
    open_sites(3);
    data->toggle_bookmark("https://site0.test/", "Site");
    data->add_download("https://d.test/run.zip", "/home/u/Downloads/run.zip");
    data->add_download("https://d.test/done.zip", "/home/u/Downloads/done.zip");
    data->finish_download("/home/u/Downloads/done.zip", std::nullopt, DownloadEnd::kDone);
    key("c");  // runs the download events, which open the downloads popup
    key("c");
    ASSERT_TRUE(data->passwords().keep("https://site0.test", "ann", "pw").is_ok());
    data->passwords().never_for("https://site1.test");
    desktop.save_to = path("export.csv");
    ASSERT_TRUE(files::write(path("import.csv"), "url,username,password\nhttps://in.test/,u,p\n").is_ok());
    desktop.file = path("import.csv");
  }

  // A message that changes something visible when its sender may send it.
  std::string sample(Command c) const {
    const std::string first = std::to_string(id_at(0)), second = std::to_string(id_at(1));
    switch (c) {
      case Command::kFindResult: return R"({"t":"findres","i":1,"n":2})";
      case Command::kWindow: return R"({"t":"win","v":"min"})";
      case Command::kKey: return R"({"t":"key","k":"t"})";
      case Command::kSelectTab: return R"({"t":"sel","id":)" + first + "}";
      case Command::kNavigate: return R"({"t":"nav","v":"https://nav.test/"})";
      case Command::kOpenTab: return R"({"t":"open","v":"https://open.test/"})";
      case Command::kTogglePanel: return R"({"t":"panel","k":"shields"})";
      case Command::kToggleGroupCollapsed: return R"({"t":"gchip","n":1})";
      case Command::kEditGroup: return R"({"t":"gedit","n":1,"x":5,"y":5})";
      case Command::kTabMenu: return R"({"t":"tabmenu","id":)" + first + R"(,"x":5,"y":5})";
      case Command::kCloseTab: return R"({"t":"close","id":)" + first + "}";
      case Command::kSuggest: return R"({"t":"suggest","v":"site"})";
      case Command::kMoveSuggestion: return R"({"t":"sugkey","k":"down"})";
      case Command::kMoveTab: return R"({"t":"move","id":)" + first + R"(,"onto":)" + second + "}";
      case Command::kTabAction: return R"({"t":"tab","id":)" + first + R"(,"v":"pin"})";
      case Command::kGo: return R"({"t":"go","v":"https://go.test/"})";
      case Command::kSetSetting: return R"({"t":"set","k":"theme","v":"dark"})";
      case Command::kFind: return R"({"t":"find","v":"needle"})";
      case Command::kSiteChoice: return R"({"t":"site","host":"site2.test","k":"shield","v":true})";
      case Command::kMenuItem: return R"({"t":"menu","v":"newtab"})";
      case Command::kGroupAction: return R"({"t":"group","n":1,"v":"name","name":"X"})";
      case Command::kRemoveExtension: return R"({"t":"rmext","v":")" + path("ext") + R"("})";
      case Command::kImportBookmarks: return R"({"t":"import","v":"chrome"})";
      case Command::kAllowPlainHttp: return R"({"t":"httpok","u":"http://plain.test/"})";
      case Command::kFitPopup: return R"({"t":"popsize","k":")" + st().popup.kind + R"(","h":77})";
      case Command::kDeleteBookmark: return R"({"t":"bm_del","v":"https://site0.test/"})";
      case Command::kDeleteVisit: return R"({"t":"hist_del","v":"http://site0.test/"})";
      case Command::kShowFile: return R"({"t":"showfile","v":"/home/u/Downloads/done.zip"})";
      case Command::kCancelDownload: return R"({"t":"dl_cancel","v":"/home/u/Downloads/run.zip"})";
      case Command::kOpenPrivate: return R"({"t":"private","v":"https://p.test/"})";
      case Command::kTestScript: return R"({"t":"testjs","v":"page:mark=1"})";
      case Command::kPermissionAnswer: return R"({"t":"perm","n":)" + shown_prompt() + R"(,"v":"allow"})";
      case Command::kShowPassword: return R"({"t":"pw_show","o":"https://site0.test","u":"ann"})";
      case Command::kDeletePassword: return R"({"t":"pw_del","o":"https://site0.test","u":"ann"})";
      case Command::kAskAgainForSite: return R"({"t":"pw_ask","o":"https://site1.test"})";
      default: return R"({"t":")" + std::string(command_row(c).wire) + R"("})";
    }
  }

  // The number of the request the open permission prompt shows, "0" when none.
  std::string shown_prompt() const {
    auto p = popup();
    const std::string u = p && st().popup.kind == "perm" ? p->navigations.at(0) : "";
    const auto at = u.find("&n=");
    return at == std::string::npos ? "0" : u.substr(at + 3, u.find('&', at + 3) - at - 3);
  }

  // Everything a command could change, as one text.
  std::string state_text() const {
    std::ostringstream o;
    for (const auto& t : st().tabs) {
      o << t.id << ' ' << t.url << ' ' << t.pinned << t.muted << int(t.group) << ';';
      if (auto v = factory.for_tab(t.id))
        o << v->navigations.size() << '/' << v->scripts.size() << '/' << v->reloads << '/'
          << v->permission_answers.size() << ' ';
    }
    o << "|active " << active() << "|popup " << st().popup.kind << ' ' << st().suggestions.selected;
    if (auto p = popup()) o << ' ' << p->scripts.size() << ' ' << p->bounds.height;
    for (int g = 1; g <= GroupTable::kCount; ++g)
      o << "|g" << st().groups.get(g).name << st().groups.get(g).collapsed;
    o << "|settings " << serialize_settings(settings->get());
    o << "|data " << data->bookmarks().size() << ' ' << data->history().size() << ' '
      << data->downloads().size();
    o << "|window " << window.minimizes << window.max_toggles << window.drags << window.full;
    o << "|toolbar " << toolbar()->scripts.size() << "|exit " << app->exit_requested();
    o << "|update " << st().dismissed_update << "|calls " << calls.size() << ' ' << desktop.shown.size()
      << ' ' << hooks.cancelled_downloads.size();
    o << "|passwords " << data->passwords().all().size() << ' ' << data->passwords().never_sites().size() << ' '
      << files::exists(path("export.csv"));
    return o.str();
  }

  int drops() const {
    const std::string text = files::read(trace_file).value_or("");
    int n = 0;
    for (std::size_t at = 0; (at = text.find(" dropped: not one it sends", at)) != std::string::npos; ++at) ++n;
    return n;
  }

  // Puts `s` in place to send; the returned function sends as it.
  std::function<void(const std::string&)> become(Sender s) {
    key("c");
    clock.advance_ms(1000);  // past the guard against reopening a popup just closed
    auto tab_page = [this](const std::string& url) {
      send(AppEvent::open_for_user(url));
      const std::uint64_t id = st().tabs.at(active()).id;
      // A popup stays open meanwhile, so a command that would close it shows.
      tb(R"({"t":"panel","k":"menu"})");
      return [this, id, url](const std::string& json) { send(AppEvent::page_message_from(json, id, url)); };
    };
    auto popup_of = [this](const std::string& open) {
      if (open[0] == '{') tb(open); else key(open);
      return [this](const std::string& json) { popup_says(json); };
    };
    const std::string tab0 = std::to_string(id_at(0));
    switch (s) {
      case Sender::kToolbar:
        tb(R"({"t":"panel","k":"menu"})");
        return [this](const std::string& json) { tb(json); };
      case Sender::kMenuPopup: return popup_of(R"({"t":"panel","k":"menu"})");
      case Sender::kTabMenuPopup: return popup_of(R"({"t":"tabmenu","id":)" + tab0 + "}");
      case Sender::kGroupPopup: return popup_of(R"({"t":"gedit","n":2})");
      case Sender::kTabSearchPopup: return popup_of("A");
      case Sender::kShieldsPopup: return popup_of(R"({"t":"panel","k":"shields"})");
      case Sender::kDownloadsPopup: return popup_of("dlp");
      case Sender::kFindPopup: return popup_of(R"({"t":"panel","k":"find"})");
      case Sender::kSuggestPopup: return popup_of(R"({"t":"suggest","v":"site"})");
      case Sender::kPermissionPopup:
        // A page of the active tab asks; the prompt comes up for it.
        send(AppEvent::permission_request(st().tabs.at(active()).id, ++requests, "https://asks.test",
                                          PermissionKind::kNotifications));
        return [this](const std::string& json) { popup_says(json); };
      case Sender::kSettingsPage: return tab_page(std::string(kSettingsPageUrl));
      case Sender::kLibraryPage: return tab_page(std::string(kLibraryPageUrl));
      case Sender::kNewTabPage: return tab_page(std::string(kNewTabPageUrl));
      case Sender::kNotSecurePage: return tab_page(not_secure_url("https://plain.test/"));
      case Sender::kNone: return tab_page(std::string(kInternalOrigin) + "/panel?k=menu");
      case Sender::kProgram: break;
    }
    return [this](const std::string& json) { program(json); };
  }

  std::vector<std::string> calls;
  std::uint64_t requests = 0;
};

constexpr Sender kPages[] = {
    Sender::kToolbar,      Sender::kMenuPopup,     Sender::kTabMenuPopup,   Sender::kGroupPopup,
    Sender::kTabSearchPopup, Sender::kShieldsPopup, Sender::kDownloadsPopup, Sender::kFindPopup,
    Sender::kSuggestPopup, Sender::kPermissionPopup, Sender::kSettingsPage, Sender::kLibraryPage,
    Sender::kNewTabPage,   Sender::kNotSecurePage, Sender::kNone,
};

TEST_F(CommandRulesTest, EveryCommandAPageMayNotSendIsDroppedAndTraced) {
  for (Sender sender : kPages) {
    SCOPED_TRACE(std::string(sender_name(sender)));
    auto say = become(sender);
    if (sender != Sender::kToolbar && sender < Sender::kSettingsPage) {
      ASSERT_EQ(popup_sender(st().popup.kind), sender) << "the popup to speak for is open";
    }
    for (const CommandRow& row : command_table()) {
      if (may_send(sender, row.command)) continue;
      SCOPED_TRACE(std::string(row.wire));
      const std::string before = state_text();
      const int dropped = drops();
      say(sample(row.command));
      EXPECT_EQ(state_text(), before);
      EXPECT_EQ(drops(), dropped + 1);
    }
  }
}

TEST_F(CommandRulesTest, ThePagesKeepWhatTheyUse) {
  // One command each page really sends, and what it does.
  auto library = become(Sender::kLibraryPage);
  library(R"({"t":"hist_clear"})");
  EXPECT_TRUE(data->history().empty());
  auto not_secure = become(Sender::kNotSecurePage);
  not_secure(R"({"t":"httpok","u":"http://plain.test/"})");
  EXPECT_EQ(calls, (std::vector<std::string>{"http"}));
  auto new_tab = become(Sender::kNewTabPage);
  new_tab(R"({"t":"set","k":"welcomed","v":true})");
  EXPECT_TRUE(settings->get().welcomed);
  auto settings_page = become(Sender::kSettingsPage);
  settings_page(R"({"t":"update_check"})");
  EXPECT_EQ(calls.back(), "check");
  settings_page(R"({"t":"pw_import"})");
  EXPECT_EQ(data->passwords().all().size(), 2u);
  auto group = become(Sender::kGroupPopup);
  group(R"({"t":"group","n":2,"v":"name","name":"Work"})");
  EXPECT_EQ(st().groups.get(2).name, "Work");
  group(R"({"t":"key","k":"c"})");  // Enter in the name field
  EXPECT_FALSE(popup());
  auto prompt = become(Sender::kPermissionPopup);
  const auto asked = factory.for_tab(st().tabs.at(active()).id);
  prompt(sample(Command::kPermissionAnswer));
  EXPECT_EQ(asked->permission_answers.back(), std::make_pair(requests, true));
  EXPECT_FALSE(popup());
  auto find = become(Sender::kFindPopup);
  find(R"({"t":"find","v":"needle"})");
  EXPECT_EQ(factory.for_tab(st().tabs.at(active()).id)->scripts.back(),
            R"(window.find("needle",false,false,true,false,false,false))");
  const int dropped = drops();
  find(R"({"t":"closepop"})");
  EXPECT_FALSE(popup());
  EXPECT_EQ(drops(), dropped);
}

TEST_F(CommandRulesTest, AMessageFromAPopupThatIsGoneIsDropped) {
  ASSERT_FALSE(popup());
  const std::size_t tabs = st().tabs.size();
  popup_says(R"({"t":"menu","v":"newtab"})");
  EXPECT_EQ(st().tabs.size(), tabs);
  EXPECT_NE(files::read(trace_file).value_or("").find("message from a popup dropped"), std::string::npos);
}

TEST(CommandTable, WireNamesAndListsAgree) {
  for (const CommandRow& row : command_table()) {
    EXPECT_EQ(command_for_wire(row.wire), row.command) << row.wire;
    EXPECT_TRUE(may_send(Sender::kProgram, row.command)) << row.wire;
  }
  EXPECT_EQ(command_for_wire("nosuch"), std::nullopt);
  EXPECT_TRUE(commands_of(Sender::kNone).empty());
  struct Case {
    const char* url;
    Sender sender;
  } pages[] = {
      {"http://tovra.localhost/settings#shields", Sender::kSettingsPage},
      {"http://tovra.localhost/", Sender::kSettingsPage},
      {"http://tovra.localhost/library#history", Sender::kLibraryPage},
      {"http://tovra.localhost/newtab", Sender::kNewTabPage},
      {"http://tovra.localhost/secure?u=http%3A%2F%2Fa.test%2F", Sender::kNotSecurePage},
      {"http://tovra.localhost/panel?k=menu", Sender::kNone},
      {"http://tovra.localhost/state", Sender::kNone},
  };
  for (const auto& c : pages) EXPECT_EQ(tab_page_sender(c.url), c.sender) << c.url;
}

}  // namespace
}  // namespace tovra::testing
