// Hiding in every frame, in the real window: a frame of another site takes
// that site's rules (not its top page's), generic rules reach elements that
// appear late, the page cannot take the hiding away, frames the page writes
// itself take the page's rules, and an ad never shows while a page loads.
#include <gtest/gtest.h>

#include <thread>

#include "core/crypto.h"
#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Two scriptlets: each sets a window property to its argument.
std::string mark_resource() {
  return "[{\"name\":\"e2e-mark.js\",\"kind\":\"template\",\"content\":\"" +
         crypto::to_base64("window.e2eMark = '{{1}}';") + "\"},"
         "{\"name\":\"e2e-framed.js\",\"kind\":\"template\",\"content\":\"" +
         crypto::to_base64("window.e2eFramed = '{{1}}';") + "\"}]";
}

// Each check waits for its condition in the page and reports whether it held
// ("/seen-<name>?ok=1"), so the test waits on requests, not on time.
constexpr const char* kPoll =
    "<script>function poll(name, cond, ms){var t0=Date.now();(function step(){var ok=false;"
    "try{ok=cond()}catch(e){}if(ok||Date.now()-t0>ms)fetch('/seen-'+name+'?ok='+(ok?1:0));"
    "else setTimeout(step,100)})()}"
    "function shown(el){return getComputedStyle(el).display!=='none'}</script>";

TEST(FrameHiding, EachFrameTakesItsOwnSitesRulesAndGenericRulesReachLateElements) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string other = "http://localhost:" + std::to_string(http.port());
  // The frame on the other site: its own site's rule hides its ad; the top
  // page's rule for the same kind of box must not reach it.
  http.route("/frame", html(std::string("<!doctype html><html><body>") + kPoll +
                            "<div class=\"frame-ad\">ad</div><div class=\"top-only\" id=\"o\">own</div>"
                            "<script>fetch('/seen-frame-scriptlet?v='+(window.e2eMark||'none')+'&framed='+(window.e2eFramed||'none'));"
                            "poll('frame-ad',()=>!shown(document.querySelector('.frame-ad')),15000);"
                            "setTimeout(()=>fetch('/seen-frame-other?shown='+(shown(document.getElementById('o'))?1:0)),"
                            "3000)</script></body></html>"));
  http.route("/page", html(
      std::string("<!doctype html><html><head><title>Frames</title><style>p{color:red}</style></head><body>") +
      kPoll + "<div class=\"top-only\" id=\"t\">top</div><div class=\"kept-ad\" id=\"k\">ad</div>"
      "<iframe src=\"" + other + "/frame\"></iframe><iframe id=\"blank\"></iframe>"
      "<script>"
      "fetch('/seen-top-scriptlet?v='+(window.e2eMark||'none')+'&framed='+(window.e2eFramed||'none'));"
      "poll('top-only',()=>!shown(document.getElementById('t')),15000);"
      "window.addEventListener('load',()=>{"
      // A page that takes every style element and every adopted sheet away.
      " document.querySelectorAll('style').forEach(s=>s.remove());document.adoptedStyleSheets=[];"
      " setTimeout(()=>fetch('/seen-kept-at-once?ok='+(shown(document.getElementById('k'))?0:1)),50);"
      " setTimeout(()=>poll('kept',()=>!shown(document.getElementById('k')),100),1500);"
      // A span the page writes into a frame of no address.
      " const d=document.getElementById('blank').contentDocument;d.open();"
      " d.write('<body><span class=\"blank-ad\">ad</span></body>');d.close();"
      " poll('blank',()=>!shown(document.getElementById('blank').contentDocument.querySelector('.blank-ad')),15000);"
      // A box of a generically hidden class, two seconds after the load.
      " setTimeout(()=>{const e=document.createElement('div');e.className='e2e-late';e.textContent='late';"
      "  document.body.appendChild(e);poll('late',()=>!shown(e),15000)},2000);"
      "});</script></body></html>"));
  TempDir dir;
  prepare_lists(dir,
                "localhost##.frame-ad\n127.0.0.1##.top-only\n127.0.0.1##.kept-ad\n127.0.0.1##.blank-ad\n"
                "##.e2e-late\nlocalhost##+js(e2e-mark, frame)\n127.0.0.1##+js(e2e-mark, top)\n"
                // For the frames the top page's site holds, not for its own pages.
                "127.0.0.1>>##+js(e2e-framed, yes)\n",
                mark_resource());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/page")}});

  for (const char* name : {"/seen-frame-ad", "/seen-top-only", "/seen-kept-at-once", "/seen-kept", "/seen-blank",
                           "/seen-late", "/seen-frame-other", "/seen-frame-scriptlet", "/seen-top-scriptlet"}) {
    ASSERT_TRUE(eventually([&] { return http.saw(name); }, 60s)) << name << "\n" << dump(http) << browser.output();
  }
  // Each document runs its own site's scriptlet before its own first script.
  EXPECT_TRUE(http.saw("/seen-frame-scriptlet?v=frame&framed=yes")) << dump(http);
  EXPECT_TRUE(http.saw("/seen-top-scriptlet?v=top&framed=none")) << dump(http);
  EXPECT_TRUE(http.saw("/seen-frame-ad?ok=1")) << "the frame's own site's rule did not reach it\n" << dump(http);
  EXPECT_TRUE(http.saw("/seen-frame-other?shown=1")) << "the top page's rule reached the other site's frame";
  EXPECT_TRUE(http.saw("/seen-top-only?ok=1"));
  EXPECT_TRUE(http.saw("/seen-kept-at-once?ok=1")) << "the page took the hiding away";
  EXPECT_TRUE(http.saw("/seen-kept?ok=1")) << "the page took the hiding away for good";
  EXPECT_TRUE(http.saw("/seen-blank?ok=1")) << "the written frame did not take the page's rules";
  EXPECT_TRUE(http.saw("/seen-late?ok=1")) << "the generic rule missed the late element";
}

TEST(FrameHiding, AnAdIsNeverSeenWhileThePageLoads) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string other = "http://localhost:" + std::to_string(http.port());
  // A red ad over green in the page and in a frame of another site; the
  // page's load lasts about 20 s (a script's body, a byte every half second).
  http.route("/frame", html("<!doctype html><html><body style=\"margin:0\">"
                            "<div class=\"frame-ad\" style=\"height:150px;background:#ff0000\"></div>"
                            "<div style=\"height:300px;background:#20a040\"></div></body></html>"));
  http.route("/page", html("<!doctype html><html><head><title>Slow</title></head><body style=\"margin:0\">"
                           "<div class=\"page-ad\" style=\"height:150px;background:#ff0000\"></div>"
                           "<iframe src=\"" + other + "/frame\" style=\"display:block;width:600px;height:300px;"
                           "border:0\"></iframe><div style=\"height:600px;background:#20a040\"></div>"
                           "<script src=\"/slow.js\"></script></body></html>"));
  HttpResponse slow;
  slow.content_type = "text/javascript";
  slow.body = "/*" + std::string(36, ' ') + "*/";
  slow.trickle = 1;
  slow.pause = 500ms;
  http.route("/slow.js", slow);
  TempDir dir;
  prepare_lists(dir, "127.0.0.1##.page-ad\nlocalhost##.frame-ad\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/page")}});

  const std::string shot = dir.path() + "/slow.png";
  // The content starts below the 85 px toolbar: with both ads hidden, the
  // frame's green starts at the top and the page's green right below it.
  ASSERT_TRUE(wait_pixel(x, shot, 300, 85 + 75, "20A040", 30s)) << browser.trace_text();
  int shots = 0;
  while (!browser.wait_trace_line("tab 1 done " + http.url("/page"), 0ms) && shots < 200) {
    ASSERT_TRUE(x.screenshot(shot));
    ++shots;
    for (int y : {85 + 10, 85 + 75, 85 + 310, 85 + 400}) {
      ASSERT_NE(pixel(shot, 300, y), "FF0000") << "an ad showed at y " << y << " during the load";
    }
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GT(shots, 5) << "the page finished before the ads could be watched";
}

// Our own pages hold the program's message channel: no rule of any list, for
// every page or for our host, reaches them. The same rules on a web page are
// the control.
TEST(FrameHiding, OurOwnPagesGetNothing) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/p", html(std::string("<!doctype html><html><body>") + kPoll +
                        "<form><input id=\"q\"></form><script>setTimeout(()=>"
                        "fetch('/seen-web?q='+getComputedStyle(document.getElementById('q')).display+"
                        "'&form='+getComputedStyle(document.querySelector('form')).display),2000)</script>"
                        "</body></html>"));
  TempDir dir;
  prepare_lists(dir, "###q\ntovra.localhost##form\n127.0.0.1##form\n");
  // A new tab (our new tab page, the only one with a form "f") reports what
  // its search field and form show by leaving for the loopback site.
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/p")},
                   {"TOVRA_TEST_KEYS", "t"},
                   {"TOVRA_TEST_KEYS_DELAY", "4"},
                   {"TOVRA_TEST_JS", "[\"page:location.href='" + http.url("/seen-ours") +
                                         "?q='+getComputedStyle(document.getElementById('q')).display+"
                                         "'&form='+getComputedStyle(document.getElementById('f')).display\"]"},
                   {"TOVRA_TEST_JS_DELAY", "9"}});
  ASSERT_TRUE(eventually([&] { return http.saw("/seen-web") && http.saw("/seen-ours"); }, 40s))
      << dump(http) << browser.trace_text();
  EXPECT_TRUE(http.saw("/seen-web?q=none&form=none")) << dump(http);
  EXPECT_FALSE(http.saw("/seen-ours?q=none")) << dump(http);
  for (const auto& q : queries(http, "/seen-ours")) EXPECT_EQ(q.find("none"), std::string::npos) << q;
}

}  // namespace
}  // namespace tovra::e2e
