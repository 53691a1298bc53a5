// Procedural cosmetic rules and cosmetic actions in the real window: a
// loopback page whose elements only text, ancestry or an action can reach,
// under a small list written for it. The page reports what it sees every
// half second, so the test waits for the state rather than for a time.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

std::string procedural_list() {
  return "! Title: e2e procedural\n"
         "127.0.0.1##.card:has-text(Sponsored)\n"
         "127.0.0.1##.e2e-adlabel:upward(2)\n"
         "127.0.0.1##.e2e-remove:remove()\n"
         "127.0.0.1###styled:style(color: rgb(1, 2, 3))\n"
         "127.0.0.1#?##pstyled:has-text(/promo/i):style(outline-color: rgb(4, 5, 6))\n"
         "127.0.0.1##.card2:has-text(Sponsored)\n"
         "127.0.0.1#@#.card2:has-text(Sponsored)\n"
         "127.0.0.1###styled:style(background: url(http://127.0.0.1/e2e-style-fetch))\n" +
         std::string(1100, '!') + "\n";
}

// The element added a second after load is one only a later pass can find.
std::string procedural_page() {
  return "<!doctype html><html><head><title>Procedural</title></head><body>"
         "<div id=\"a1\" class=\"card\"><span>Sponsored</span> offer</div>"
         "<div id=\"keep\" class=\"card\">News</div>"
         "<div id=\"exc\" class=\"card2\">Sponsored, but excepted</div>"
         "<div id=\"wrap\"><div><span class=\"e2e-adlabel\">ad</span></div></div>"
         "<div id=\"gone\" class=\"e2e-remove\">remove me</div>"
         "<div id=\"styled\">styled</div>"
         "<div id=\"pstyled\"><b>PROMO</b></div>"
         "<script>"
         "setTimeout(function(){var d=document.createElement('div');d.id='late';d.className='card';"
         "d.textContent='Sponsored late';document.body.appendChild(d)},1000);"
         "var q=function(id){var e=document.getElementById(id);return e?getComputedStyle(e).display:'gone'};"
         "var c=function(id,p){return getComputedStyle(document.getElementById(id))[p].replace(/ /g,'')};"
         "setInterval(function(){if(!document.getElementById('late'))return;"
         "fetch('/report?a1='+q('a1')+'&keep='+q('keep')+'&exc='+q('exc')+'&wrap='+q('wrap')+'&gone='+q('gone')"
         "+'&late='+q('late')+'&styled='+c('styled','color')+'&pstyled='+c('pstyled','outlineColor'))},500);"
         "</script></body></html>";
}

TEST(Procedural, TextAncestorRemoveAndStyleRulesActOnThePageAndOnLaterElements) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/proc", html(procedural_page()));
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"), procedural_list()).is_ok());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/proc")}});

  const std::string want =
      "/report?a1=none&keep=block&exc=block&wrap=none&gone=gone&late=none&styled=rgb(1,2,3)&pstyled=rgb(4,5,6)";
  EXPECT_TRUE(eventually([&] { return http.saw(want); }, 40s)) << dump(http) << browser.output();
  // The unsafe style was refused, so it fetched nothing.
  EXPECT_FALSE(http.saw("/e2e-style-fetch")) << dump(http);
}

}  // namespace
}  // namespace tovra::e2e
