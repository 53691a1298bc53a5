// Web pages against the browser's own pages and its message channel: they
// can neither read, frame nor open an internal document, and nothing they
// post is taken for a message of the toolbar or of an internal page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Every probe reports to /report?<probe>=<result>; "READ" means it got in.
constexpr const char* kProbes = R"JS(
const rep = (k, v) => { new Image().src = '/report?' + k + '=' + encodeURIComponent(v); };
fetch('tovra://tovra.localhost/state').then(r => r.text()).then(() => rep('fetch', 'READ'), () => rep('fetch', 'blocked'));
try {
  const x = new XMLHttpRequest();
  x.open('GET', 'tovra://tovra.localhost/data/library');
  x.onload = () => rep('xhr', 'READ'); x.onerror = () => rep('xhr', 'blocked'); x.send();
} catch (e) { rep('xhr', 'blocked'); }
fetch('http://tovra.localhost/state').then(r => r.text()).then(() => rep('http', 'READ'), () => rep('http', 'blocked'));
const f = document.createElement('iframe');
f.src = 'tovra://tovra.localhost/settings';
f.onload = () => { let v = 'opaque'; try { if (f.contentDocument && f.contentDocument.body.innerHTML.length) v = 'READ'; } catch (e) {} rep('frame', v); };
document.body.appendChild(f);
window.open('tovra://tovra.localhost/settings');
const o = location.origin;
rep('ipc', typeof window.ipc);
const send = (t) => { try { window.ipc.postMessage(t); } catch (e) {} };
send(JSON.stringify({t: 'private', v: o + '/pwned-private'}));
send(JSON.stringify({t: 'open', v: o + '/pwned-open'}));
send(JSON.stringify({t: 'testjs', v: "page:location.href='" + o + "/pwned-testjs'"}));
send('icon:javascript:alert(1)');
window.dispatchEvent(new CustomEvent('__tovra_ipc', {detail: JSON.stringify({t: 'win', v: 'close'})}));
setTimeout(() => send('t'), 400);  // a key code
setTimeout(() => { location.href = 'tovra://tovra.localhost/settings'; }, 1500);
setTimeout(() => rep('done', '1'), 2500);
)JS";

TEST(Isolation, WebPageCannotReachInternalPagesOrPoseAsOne) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/evil", html(solid_page("Evil", "#303030", kProbes)));
  http.route("/report", html(""));
  TempDir dir;
  Browser browser(x, dir, {{"TOVRA_START", http.url("/evil")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/report?done"); }, 40s)) << browser.output();
  std::this_thread::sleep_for(1s);

  // Web pages get no message channel at all: only our own pages have one.
  EXPECT_TRUE(http.saw("/report?ipc=undefined")) << dump(http);
  for (const char* probe : {"fetch", "xhr", "http"})
    EXPECT_TRUE(http.saw(std::string("/report?") + probe + "=blocked")) << probe;
  EXPECT_FALSE(http.saw("/report?frame=READ"));
  EXPECT_FALSE(http.saw("/pwned"));
  for (const auto& line : browser.trace()) {
    EXPECT_EQ(line.find("tovra.localhost/settings"), std::string::npos) << line;
    EXPECT_EQ(line.find("tab 2"), std::string::npos) << line;
  }
  // The forged "win close" did not end the browser.
  EXPECT_TRUE(browser.running());
}


// The engine's processes under the browser `pid`: its whole tree, by the
// children each process lists.
std::size_t engine_processes(pid_t pid) {
  std::size_t n = 0;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    const std::string base = "/proc/" + std::to_string(p) + "/task/" + std::to_string(p);
    std::ifstream children(base + "/children");
    for (pid_t c; children >> c;) {
      todo.push_back(c);
      std::ifstream cmd("/proc/" + std::to_string(c) + "/cmdline");
      std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
      if (text.find("QtWebEngineProcess") != std::string::npos) ++n;
    }
  }
  return n;
}

// Strict site isolation: a frame of another site runs in a renderer of its
// own (127.0.0.1 and localhost are two sites), and turning it on keeps the
// window working (it once stopped the browser at its first page).
TEST(Isolation, FramesOfAnotherSiteGetARendererOfTheirOwn) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string other = "http://localhost:" + std::to_string(http.port());
  http.route("/inner", html(solid_page("Inner", "#c03030")));
  auto framed = [&](const std::string& origin) {
    return html("<!doctype html><title>Outer</title><body style='background:#208040'>"
                "<iframe src='" + origin + "/inner'></iframe><iframe src='" + origin + "/inner?2'></iframe>");
  };
  http.route("/outer-same", framed(""));
  http.route("/outer-cross", framed(other));
  std::size_t counts[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string page = http.url(i == 0 ? "/outer-same" : "/outer-cross");
    TempDir dir;
    Browser browser(x, dir, {{"TOVRA_START", page}});
    ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + page, 30s)) << browser.output();
    ASSERT_TRUE(eventually([&] { return http.saw("/inner?2"); }, 10s));
    std::this_thread::sleep_for(3s);  // frames commit, spare renderers settle
    ASSERT_TRUE(browser.running()) << browser.output();
    counts[i] = engine_processes(browser.pid());
  }
  EXPECT_GE(counts[1], counts[0] + 1) << "same-site page: " << counts[0] << " processes, cross-site: " << counts[1];
}

}  // namespace
}  // namespace tovra::e2e
