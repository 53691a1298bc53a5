// A search engine added on the settings page with real input: its keyword
// then searches it from the address bar, and choosing it as the default
// sends plain words there. An address that is not a web page is refused.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Settings > General in a 1280 x 800 window, scrolled to its end.
constexpr int kNameX = 478, kKeywordX = 628, kAddressX = 863, kAddX = 1057, kFieldsY = 708;
constexpr int kEngineMenuX = 1003, kEngineMenuY = 582;

std::string settings_text(const TempDir& dir) {
  return files::read(files::join(dir.sub("data"), "settings.json")).value_or("");
}

TEST(SearchEngines, AddedOnTheSettingsPageAndUsedByKeyword) {
  XServer x{1280, 800};
  ASSERT_TRUE(x.ok());
  Input in{x};
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  HttpServer http;
  TempDir dir;
  http.route("/find", html(solid_page("Found", "#c02080")));
  const std::string settings = "http://tovra.localhost/settings";
  write_settings(dir, "{\"block_ads\":false,\"theme\":\"light\"}");
  const std::string start = http.url("/find");
  Browser b(x, dir, {{"TOVRA_START", start}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + start)) << b.output();
  std::this_thread::sleep_for(800ms);
  in.press(XK_l, {XK_Control_L});
  std::this_thread::sleep_for(400ms);
  in.type("tovra://settings");
  in.press(XK_Return);
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + settings, 15s)) << b.trace_text();
  std::this_thread::sleep_for(1500ms);
  in.click(1180, 700);  // the page's blank margin: the keyboard goes to the page
  std::this_thread::sleep_for(300ms);
  in.press(XK_End);
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-engines-light.png")));

  const std::string site = "localhost:" + std::to_string(http.port());
  in.click(kNameX, kFieldsY);
  in.type("Local");
  in.click(kKeywordX, kFieldsY);
  in.type("lw");
  in.click(kAddressX, kFieldsY);
  in.type("javascript:alert(%s)");
  in.click(kAddX, kFieldsY);
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-engines-refused-light.png")));
  EXPECT_EQ(settings_text(dir).find("\"engines\": [\n    \""), std::string::npos) << "a script address was kept";

  in.click(kAddressX, kFieldsY);
  in.press(XK_a, {XK_Control_L});
  in.type("http://" + site + "/find?q=%s");
  in.click(kAddX, kFieldsY);
  ASSERT_TRUE(eventually([&] { return settings_text(dir).find("\"lw http://" + site + "/find?q=%s Local\"") !=
                                      std::string::npos; }, 10s))
      << settings_text(dir);
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-engines-added-light.png")));

  // Chosen as the default from the engine menu, by its first letter.
  in.click(kEngineMenuX, kEngineMenuY);
  std::this_thread::sleep_for(500ms);
  in.press(XK_Escape);
  in.type("L");
  ASSERT_TRUE(eventually([&] { return settings_text(dir).find("\"search\": \"lw\"") != std::string::npos; }, 10s))
      << settings_text(dir);

  auto search = [&](const std::string& typed, const std::string& expect) {
    in.press(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(400ms);
    in.type(typed);
    in.press(XK_Return);
    EXPECT_TRUE(eventually([&] { return http.saw(expect); }, 15s)) << typed << "\n" << dump(http);
    std::this_thread::sleep_for(500ms);
  };
  search("lw cats", "/find?q=cats");
  search("plain words", "/find?q=plain+words");
}

}  // namespace
}  // namespace tovra::e2e
