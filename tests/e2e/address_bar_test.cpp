// The address bar with real keys: a visited site completes inline (Tab takes
// it, Backspace drops it), Enter goes to the completed address, a keyword
// searches the user's own engine, and the list shows a preselected Go row
// over rows with title and full address, in both themes.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

class AddressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    http.route("/shop", html(solid_page("Corner Shop", "#2050c0")));
    http.route("/", html(solid_page("Home", "#20a040")));
    http.route("/find", html(solid_page("Found", "#c02080")));
  }
  std::string site() const { return "localhost:" + std::to_string(http.port()); }
  // The user's own engine on the loopback site is the default, so nothing
  // typed here can reach a real search service.
  void settings(const std::string& theme) {
    const std::string data = dir.sub("data");
    ASSERT_TRUE(files::write(files::join(data, "settings.json"),
                             "{\"block_ads\":false,\"theme\":\"" + theme + "\",\"search\":\"lw\",\"engines\":[\"lw http://" +
                                 site() + "/find?q=%s Local\"]}")
                    .is_ok());
  }
  std::unique_ptr<Browser> start() {
    auto b = std::make_unique<Browser>(x, dir, std::map<std::string, std::string>{
                                                   {"TOVRA_DATA", dir.sub("data")},
                                                   {"TOVRA_START", "http://" + site() + "/shop"}});
    EXPECT_TRUE(b->wait_trace_line("tab 1 done http://" + site() + "/shop")) << b->output();
    EXPECT_TRUE(wait_pixel(x, shot_path(dir, "addr-painted.png"), 640, 400, "2050C0", 15s));
    return b;
  }
  std::size_t suggests(const Browser& b, bool inline_only) const {
    std::size_t n = 0;
    for (const auto& l : b.trace())
      if (l.rfind("suggest: ", 0) == 0 && (!inline_only || l.find("completes inline") != std::string::npos)) ++n;
    return n;
  }
  // Types into the focused field and waits until the program has answered
  // with a completion (or, when none is expected, with the list).
  void type_and_wait(Browser& b, const std::string& text, bool completes) {
    const std::size_t before = suggests(b, completes);
    in.type(text);
    ASSERT_TRUE(eventually([&] { return suggests(b, completes) > before; }, 10s)) << b.trace_text();
    std::this_thread::sleep_for(400ms);  // the toolbar runs the script it was sent
  }
  void focus_field() {
    in.press(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(400ms);
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

TEST_F(AddressBar, InlineCompletionKeywordsAndTheGoRow) {
  settings("light");
  auto b = start();
  const std::string home = "http://" + site() + "/";

  // "loc" completes to the visited site: Enter goes there.
  focus_field();
  type_and_wait(*b, "loc", true);
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 1 done " + home, 15s)) << b->trace_text();

  // Backspace drops the completion: Enter now searches the typed letters.
  std::this_thread::sleep_for(500ms);
  focus_field();
  type_and_wait(*b, "loc", true);
  in.press(XK_BackSpace);
  std::this_thread::sleep_for(400ms);
  in.press(XK_Return);
  EXPECT_TRUE(eventually([&] { return http.saw("/find?q=loc"); }, 15s)) << dump(http) << b->trace_text();
  ASSERT_TRUE(b->wait_trace_line("tab 1 done http://" + site() + "/find?q=loc", 15s));

  // Tab takes the completion and typing goes on after it.
  std::this_thread::sleep_for(500ms);
  focus_field();
  type_and_wait(*b, "loca", true);
  in.press(XK_Tab);
  in.type("/shop");
  std::this_thread::sleep_for(300ms);
  auto shop_loads = [&] {
    std::size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == "/shop";
    return n;
  };
  const std::size_t shops = shop_loads() + 1;
  in.press(XK_Return);
  EXPECT_TRUE(eventually([&] { return shop_loads() >= shops; }, 15s)) << dump(http);
  ASSERT_TRUE(b->wait_trace_line("tab 1 done http://" + site() + "/shop", 15s));

  // A keyword and a space search that engine.
  std::this_thread::sleep_for(500ms);
  focus_field();
  in.type("lw cats and dogs");
  in.press(XK_Return);
  EXPECT_TRUE(eventually([&] { return http.saw("/find?q=cats+and+dogs"); }, 15s)) << dump(http);

  // The list: the preselected Go row over the shop's row with its whole address.
  ASSERT_TRUE(b->wait_trace_line("tab 1 done http://" + site() + "/find?q=cats+and+dogs", 15s));
  std::this_thread::sleep_for(500ms);
  focus_field();
  type_and_wait(*b, "corner", false);
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(x.screenshot(shot_path(dir, "address-bar-rows-light.png")));
  focus_field();
  type_and_wait(*b, "loc", true);
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(x.screenshot(shot_path(dir, "address-bar-go-light.png")));
}

TEST_F(AddressBar, TheListInTheDarkTheme) {
  settings("dark");
  auto b = start();
  focus_field();
  type_and_wait(*b, "loc", true);
  std::this_thread::sleep_for(600ms);
  const std::string shot = shot_path(dir, "address-bar-go-dark.png");
  ASSERT_TRUE(x.screenshot(shot));
  // The popup is drawn dark, like the toolbar above it.
  const std::string p = pixel(shot, 1000, 120);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_LT(std::stoi(p.substr(0, 2), nullptr, 16), 0x60) << p;
}

}  // namespace
}  // namespace tovra::e2e
