// The saver's frame cap in the real window: with efficiency mode on, a
// page's animation frames come at most about 30 times a second and keep
// their order, their time and their cancellations; without it the page has
// the engine's own functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Counts its animation frames for three seconds once the first has come,
// then reports the count, whether the functions are the engine's own, and
// what one frame's callbacks did: a throwing one, a cancelled one, and two
// that must see the same time in the order they were asked.
std::string counting_page() {
  return solid_page("Frames", "#ffffff", R"JS(
var report = function (p) { fetch(p).catch(function () {}); };
report('/native?' + (String(requestAnimationFrame).indexOf('[native code]') >= 0 ? 1 : 0));
var seen = [], t1 = 0;
requestAnimationFrame(function (t) { t1 = t; seen.push('a'); throw new Error('page fault'); });
var c = requestAnimationFrame(function () { seen.push('c'); });
requestAnimationFrame(function (t) { seen.push(t === t1 ? 'b' : 'b-late'); });
cancelAnimationFrame(c);
setTimeout(function () { report('/order?' + seen.join('')); }, 500);
var n = 0, start = 0;
function frame(t) {
  if (!start) start = t;
  if (t - start >= 3000) { report('/count?' + n); return; }
  n++;
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
)JS");
}

std::optional<std::string> reported(const HttpServer& http, const std::string& prefix) {
  for (const HttpRequest& r : http.requests())
    if (r.path.rfind(prefix, 0) == 0) return r.path.substr(prefix.size());
  return std::nullopt;
}

TEST(FrameCap, TheSaverCapsAPagesFramesAndTheDefaultLeavesThemToTheEngine) {
  struct Case {
    const char* preset;
    const char* native;
  };
  for (const Case& c : {Case{"saver", "0"}, Case{"balanced", "1"}}) {
    SCOPED_TRACE(c.preset);
    XServer x;
    ASSERT_TRUE(x.ok());
    HttpServer http;
    http.route("/f", html(counting_page()));
    TempDir dir;
    write_settings(dir, std::string(R"({"block_ads":false,"preset":")") + c.preset + "\"}");
    Browser browser(x, dir, {{"TOVRA_START", http.url("/f")}});
    ASSERT_TRUE(eventually([&] { return reported(http, "/count?").has_value(); }, 40s)) << browser.output();
    EXPECT_EQ(reported(http, "/native?"), c.native);
    EXPECT_EQ(reported(http, "/order?"), "ab");
    if (std::string(c.preset) == "saver") {
      // Three seconds at 30 a second is 90; a loaded machine may draw fewer,
      // never more than the cap allows.
      const int n = std::atoi(reported(http, "/count?")->c_str());
      EXPECT_GT(n, 10);
      EXPECT_LE(n, 3 * 33);
    }
  }
}

}  // namespace
}  // namespace tovra::e2e
