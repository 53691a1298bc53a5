#include "blocker/page_scripts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "api/webview.h"
#include "blocker/engine/procedural.h"
#include "blocker/engine/resources.h"
#include "core/crypto.h"
#include "core/files.h"
#include "settings/settings.h"

namespace tovra::blocker {
namespace {

// Records the calls the page-script code makes on a webview.
class FakeWebview : public Webview {
 public:
  void navigate(const std::string&) override {}
  void load_html(const std::string&) override {}
  void reload() override {}
  void hard_reload() override {}
  void run_script(const std::string& js) override { ran.push_back(js); }
  void set_bounds(const Rect&) override {}
  void set_visible(bool) override {}
  void focus() override {}
  void set_zoom(double) override {}
  void set_background(std::uint32_t) override {}
  void set_muted(bool) override {}
  bool playing_audio() const override { return false; }
  void suspend() override {}
  void resume() override {}
  void set_memory_low(bool) override {}
  int add_init_script(const std::string& js) override {
    added.push_back(js);
    return ++next_id;
  }
  void remove_init_script(int id) override { removed.push_back(id); }
  void open_devtools() override {}
  void set_color_scheme(ColorScheme) override {}
  std::string current_url() const override { return {}; }
  void print() override {}
  void close() override {}

  std::vector<std::string> ran, added;
  std::vector<int> removed;
  int next_id = 0;
};

std::unique_ptr<Engine> engine_with_scriptlets(
    std::string_view rules = "a.com##+js(noop)\nb.com##+js(noop)\nc.com##.ad\n##[data-ad]\n") {
  ListInput in{rules, 0};
  auto e = Engine::build(std::span<const ListInput>(&in, 1));
  auto res = Resources::parse("[{\"name\":\"noop.js\",\"kind\":{\"mime\":\"application/javascript\"},"
                              "\"content\":\"" + crypto::to_base64("function noop() {}") + "\"}]");
  e->use_resources(std::make_shared<Resources>(std::move(*res)));
  return e;
}

TEST(FingerprintScript, SeedIsSplicedAndStableWithinARun) {
  std::string s = fingerprint_script(4294967295u);
  EXPECT_EQ(s.find("__SEED__"), std::string::npos);
  EXPECT_NE(s.find("4294967295"), std::string::npos);
  EXPECT_NE(s.find("2654435761"), std::string::npos);
  EXPECT_NE(s.find("2246822519"), std::string::npos);
  FingerprintSeed seed;
  EXPECT_EQ(seed.get(), seed.get());
  // Our own pages keep the script out, in either form of their address.
  EXPECT_NE(s.find("location.hostname === 'tovra.localhost') return;"), std::string::npos);
}

// The registration follows the setting at each navigation, once per change,
// and stays while the tab shows our pages so the next web page has it.
TEST(FingerprintScript, RegisteredWhileTheSettingIsOn) {
  FingerprintSeed seed;
  FingerprintScripts fp;
  FakeWebview view;
  fp.attach(1, view, true, seed);
  ASSERT_EQ(view.added.size(), 1u);
  EXPECT_EQ(view.added[0], fingerprint_script(seed.get()));
  struct Step {
    bool on;
    std::size_t added, removed;
  };
  for (const Step& st : {Step{true, 1, 0}, Step{false, 1, 1}, Step{false, 1, 1}, Step{true, 2, 1}}) {
    fp.update(1, st.on, seed);
    EXPECT_EQ(view.added.size(), st.added) << st.on;
    EXPECT_EQ(view.removed.size(), st.removed) << st.on;
  }
  FakeWebview off;
  fp.attach(2, off, false, seed);
  EXPECT_TRUE(off.added.empty());
  fp.detach(2);
  fp.update(2, true, seed);
  EXPECT_TRUE(off.added.empty()) << "a closed tab's webview is never used";
}

TEST(SiteScript, ScriptletsYoutubeAndShields) {
  PublishedSettings s;
  EngineSlot slot;
  // The video-ad script needs no engine.
  for (const char* url : {"https://www.youtube.com/watch?v=1", "https://m.youtube.com/",
                          "https://www.youtube-nocookie.com/embed/x"}) {
    std::string script = site_script(s, slot, url);
    EXPECT_NE(script.find(std::string(youtube_script())), std::string::npos) << url;
  }
  EXPECT_TRUE(site_script(s, slot, "https://notyoutube.com/").empty());
  slot.install(engine_with_scriptlets());
  EXPECT_NE(site_script(s, slot, "https://a.com/").find("noop();"), std::string::npos);
  EXPECT_TRUE(site_script(s, slot, "ftp://a.com/").empty());
  s.replace_list(SiteList::kShieldsOff, {"youtube.com", "a.com"});
  EXPECT_TRUE(site_script(s, slot, "https://www.youtube.com/").empty());
  EXPECT_TRUE(site_script(s, slot, "https://a.com/").empty());
}

TEST(SiteScript, RegistersOnlyOnChange) {
  PublishedSettings s;
  EngineSlot slot;
  // No hiding rule for every page: plain.org gets nothing at all.
  slot.install(engine_with_scriptlets("a.com##+js(noop)\nb.com##+js(noop)\n"));
  SiteScripts scripts;
  FakeWebview wv;
  scripts.attach(7, wv);
  scripts.on_navigation_starting(7, "https://a.com/1", s, slot, std::nullopt);
  ASSERT_EQ(wv.added.size(), 1u);
  // Equal scripts: no call at all.
  scripts.on_navigation_starting(7, "https://a.com/2", s, slot, std::nullopt);
  scripts.on_navigation_starting(7, "https://b.com/", s, slot, std::nullopt);
  EXPECT_EQ(wv.added.size(), 1u);
  EXPECT_TRUE(wv.removed.empty());
  // To a page without scriptlets: removed, nothing added.
  scripts.on_navigation_starting(7, "https://plain.org/", s, slot, std::nullopt);
  EXPECT_EQ(wv.removed, (std::vector<int>{1}));
  EXPECT_EQ(wv.added.size(), 1u);
  scripts.on_navigation_starting(7, "https://a.com/", s, slot, std::nullopt);
  EXPECT_EQ(wv.added.size(), 2u);
  // A closed webview is not touched again; unknown tabs are ignored.
  scripts.detach(7);
  scripts.on_navigation_starting(7, "https://plain.org/", s, slot, std::nullopt);
  scripts.on_navigation_starting(8, "https://a.com/", s, slot, std::nullopt);
  EXPECT_EQ(wv.removed.size(), 1u);
}

TEST(SiteScript, TraceLineForHttpNavigations) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / ("tovra-inject-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir);
  PublishedSettings s;
  EngineSlot slot;
  SiteScripts scripts;
  std::string long_url = "https://plain.org/" + std::string(100, 'p');
  scripts.on_navigation_starting(1, long_url, s, slot, dir);
  scripts.on_navigation_starting(1, "http://tovra.localhost/settings", s, slot, dir);
  scripts.on_navigation_starting(1, "about:blank", s, slot, dir);
  std::string wide = "https://x.org/" + std::string(55, 'a') + "\xc3\xb8\xc3\xb8\xc3\xb8";
  scripts.on_navigation_starting(1, wide, s, slot, dir);
  auto text = files::read(files::join(dir, "tovra-inject.txt"));
  fs::remove_all(dir);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, long_url.substr(0, 70) + " len=0\nhttp://tovra.localhost/settings len=0\n" +
                       wide.substr(0, 69 + 2) + " len=0\n");
}

TEST(SiteScript, HidingComesWithTheDocumentAndTheLoadOnlyProbesTheIcon) {
  PublishedSettings s;
  EngineSlot slot;
  slot.install(engine_with_scriptlets());
  const std::string script = site_script(s, slot, "https://c.com/");
  EXPECT_NE(script.find(early_style_script(".ad{display:none!important}[data-ad]{display:none!important}")), std::string::npos);
  FakeWebview wv;
  load_finished(wv, "https://c.com/");
  EXPECT_EQ(wv.ran, (std::vector<std::string>{std::string(favicon_probe_script())}));
  s.replace_list(SiteList::kShieldsOff, {"c.com"});
  EXPECT_EQ(site_script(s, slot, "https://c.com/").find("replaceSync"), std::string::npos);
}

TEST(SiteScript, ProceduralRulesComeWithTheirRuntimeOnlyWhereTheyApply) {
  PublishedSettings s;
  EngineSlot slot;
  slot.install(engine_with_scriptlets("p.com##.x:has-text(Ad)\np.com##.y:remove()\nc.com##.ad\n"));
  const std::string x = compile_procedural(".x:has-text(Ad)").compiled;
  const std::string y = compile_procedural(".y:remove()").compiled;
  const std::string script = site_script(s, slot, "https://www.p.com/");
  // The rules go in as one array of data after the runtime.
  const std::string tail = "([" + x + "," + y + "]);\n";
  const std::string tail2 = "([" + y + "," + x + "]);\n";
  EXPECT_TRUE(script.find(tail) != std::string::npos || script.find(tail2) != std::string::npos) << script;
  const std::string runtime = procedural_script(std::vector<std::string_view>{x}).substr(0, 200);
  EXPECT_NE(script.find(runtime), std::string::npos);
  // A page without procedural rules gets no runtime.
  EXPECT_EQ(site_script(s, slot, "https://c.com/").find(runtime), std::string::npos);
  EXPECT_TRUE(procedural_script({}).empty());
  s.replace_list(SiteList::kShieldsOff, {"p.com"});
  EXPECT_TRUE(site_script(s, slot, "https://p.com/").empty());
}

// Our pages hold the message channel: a list naming them, or a generic
// scriptlet or hiding rule, must put nothing into them.
TEST(SiteScript, NothingFromAListRunsInOurPages) {
  ListInput in{"tovra.localhost##+js(noop)\n##+js(noop)\ntovra.localhost##.card\n##[data-ad]\n"
               "tovra.localhost##.card:has-text(x):remove()\n", 0};
  auto e = Engine::build(std::span<const ListInput>(&in, 1));
  auto res = Resources::parse("[{\"name\":\"noop.js\",\"kind\":{\"mime\":\"application/javascript\"},"
                              "\"content\":\"" + crypto::to_base64("function noop() {}") + "\"}]");
  e->use_resources(std::make_shared<Resources>(std::move(*res)));
  PublishedSettings s;
  EngineSlot slot;
  slot.install(std::move(e));
  // The control: a web page gets the generic scriptlet and hiding rule.
  EXPECT_NE(site_script(s, slot, "https://web.example/").find("noop();"), std::string::npos);
  EXPECT_NE(site_script(s, slot, "https://web.example/").find("replaceSync"), std::string::npos);
  for (const char* ours : {"http://tovra.localhost/newtab", "http://tovra.localhost/panel?k=shields",
                           "HTTP://TOVRA.LOCALHOST/settings"}) {
    EXPECT_EQ(site_script(s, slot, ours), "") << ours;
    EXPECT_FALSE(cosmetic_css(s, slot, ours)) << ours;
    FakeWebview page;
    load_finished(page, ours);
    EXPECT_TRUE(page.ran.empty()) << ours;
    SiteScripts scripts;
    scripts.attach(1, page);
    scripts.on_navigation_starting(1, ours, s, slot, std::nullopt);
    EXPECT_TRUE(page.added.empty()) << ours;
  }
}

TEST(StyleScript, CssBecomesAJsonStringLiteral) {
  const std::string js = early_style_script("a[title=\"x\\y\"]\n{display:none!important}");
  EXPECT_NE(js.find("replaceSync(\"a[title=\\\"x\\\\y\\\"]\\n{display:none!important}\");"), std::string::npos);
}

}  // namespace
}  // namespace tovra::blocker
