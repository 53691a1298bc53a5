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
  return "<!doctype html><html><head><title>Procedural</title>"
         "<style>body{margin:0}div{height:40px;background:#00ff00}.card,.card2,#wrap,.e2e-remove{background:#ff0000}</style>"
         "</head><body>"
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
  // On screen: the two kept cards (red), then at once the green styled
  // rows; no ad row between them and nothing after them.
  const std::string shot = shot_path(dir, "procedural.png");
  EXPECT_TRUE(wait_pixel(x, shot, 640, 185, "00FF00", 20s)) << pixel(shot, 640, 185);
  EXPECT_EQ(pixel(shot, 640, 265), "FFFFFF");
  // The unsafe style was refused, so it fetched nothing.
  EXPECT_FALSE(http.saw("/e2e-style-fetch")) << dump(http);
}

// One element per operator, each with a twin the rule must leave alone.
// The attribute that #wa is watched for changes a second after load, with
// no element added: only a watched attribute brings the rule back.
std::string operators_list() {
  return "! Title: e2e operators\n"
         "127.0.0.1##.t:matches-css(z-index: 7)\n"
         "127.0.0.1##.t:matches-css-before(content: /AD/)\n"
         "127.0.0.1##.t:matches-attr(/^data-ad-/)\n"
         "127.0.0.1##:xpath(//div[@id=\"xp\"])\n"
         "127.0.0.1##.t:min-text-length(40)\n"
         "127.0.0.1###ra:remove-attr(data-x)\n"
         "127.0.0.1###rc:remove-class(/^ad-/)\n"
         "127.0.0.1##.n:not(:has-text(keep))\n"
         "127.0.0.1##:matches-path(/ops) #mp\n"
         "127.0.0.1##:matches-path(/nowhere) #mp2\n"
         "127.0.0.1###mm:matches-media((min-width: 100px))\n"
         "127.0.0.1###mm2:matches-media((max-width: 10px))\n"
         "127.0.0.1###wa:watch-attr(data-state):matches-attr(data-state=\"ad\")\n"
         "127.0.0.1##.lbl:upward(.box)\n"
         "127.0.0.1##.sp:has-text(Ad) > b\n" +
         std::string(1100, '!') + "\n";
}

std::string operators_page() {
  return "<!doctype html><html><head><title>Operators</title><style>#bef::before{content:'AD'}</style></head><body>"
         "<div class=t id=css style='position:relative;z-index:7'>a</div><div class=t id=css2>a</div>"
         "<div class=t id=bef>b</div>"
         "<div class=t id=attr data-ad-slot=1>c</div><div class=t id=attr2 data-x=1>c</div>"
         "<div id=xp>d</div><div id=xp2>d</div>"
         "<div class=t id=long>a text well over forty characters in all, surely</div>"
         "<div id=ra data-x=1 data-y=1>e</div><div id=rc class='ad-top ad-x keep'>f</div>"
         "<div class=n id=n1>keep me</div><div class=n id=n2>other</div>"
         "<div id=mp>g</div><div id=mp2>g</div><div id=mm>h</div><div id=mm2>h</div>"
         "<div id=wa data-state=idle>i</div>"
         "<div class=box id=box><div><span class=lbl>ad</span></div></div>"
         "<div class=sp id=sp>Ad <b id=spb>x</b><i id=spi>y</i></div>"
         "<script>"
         "setTimeout(function(){document.getElementById('wa').setAttribute('data-state','ad')},1000);"
         "var ids=['css','css2','bef','attr','attr2','xp','xp2','long','n1','n2','mp','mp2','mm','mm2','wa','box','spb','spi'];"
         "var q=function(id){return getComputedStyle(document.getElementById(id)).display==='none'?'0':'1'};"
         "setInterval(function(){var r=ids.map(function(id){return id+'='+q(id)}).join('&');"
         "var ra=document.getElementById('ra'),rc=document.getElementById('rc');"
         "fetch('/report?'+r+'&ra='+ra.hasAttribute('data-x')+ra.hasAttribute('data-y')+'&rc='+rc.className.replace(/ /g,'_'))},500);"
         "</script></body></html>";
}

TEST(Procedural, EachOperatorFindsItsElementAndOnlyThat) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/ops", html(operators_page()));
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"), operators_list()).is_ok());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/ops")}});
  const std::string want =
      "/report?css=0&css2=1&bef=0&attr=0&attr2=1&xp=0&xp2=1&long=0&n1=1&n2=0&mp=0&mp2=1&mm=0&mm2=1&wa=0"
      "&box=0&spb=0&spi=1&ra=falsetrue&rc=keep";
  EXPECT_TRUE(eventually([&] { return http.saw(want); }, 40s)) << dump(http) << browser.output();
}

}  // namespace
}  // namespace tovra::e2e
