// A list's document policies in the real window: the page a
// content-security policy names runs none of its scripts, inline or
// fetched, while the same page without the rule, or with an exception to
// it, runs them all; a permissions policy refuses what the site lists allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// A page that reports its inline and its external script, marks that it was
// parsed to its end with an image, and moves on to `next` by itself (a
// refresh element, which needs no script).
std::string page(const std::string& name, const std::string& next) {
  return "<!doctype html><html><head><title>" + name + "</title>"
         "<script>fetch('/report?inline=" + name + "')</script>"
         "<script src=\"/ext-" + name + ".js\"></script>" +
         (next.empty() ? "" : "<meta http-equiv=\"refresh\" content=\"1;url=" + next + "\">") +
         "</head><body><iframe src=\"/frame-" + name + "\"></iframe>"
         "<img src=\"/loaded?p=" + name + "\"></body></html>";
}

TEST(DocumentPolicies, AListPolicyStopsThePagesLaterScriptsAndAnExceptionLiftsIt) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  // Each page goes on to the next, all on the server's name "localhost".
  const std::string local = "http://localhost:" + std::to_string(http.port());
  struct Page {
    std::string name, next;
    bool runs;
  } pages[] = {
      {"locked", "/open", false},        // the rule's page
      {"open", "/excepted", true},       // a rule for another site only
      {"excepted", "/ondomain", true},   // an exception to the rule
      {"ondomain", "", false},           // a rule for this site only
  };
  for (const Page& p : pages) {
    http.route("/" + p.name, html(page(p.name, p.next)));
    HttpResponse js;
    js.content_type = "application/javascript";
    js.body = "fetch('/report?external=" + p.name + "');";
    http.route("/ext-" + p.name + ".js", js);
    http.route("/frame-" + p.name, html("<!doctype html><script>fetch('/report?frame=" + p.name + "')</script>"));
  }
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: e2e\n"
                           "/locked$csp=script-src 'none'; report-uri /csp-report\n"
                           "/open$csp=script-src 'none',domain=127.0.0.1\n"
                           "/excepted$csp=script-src 'none'\n"
                           "@@/excepted$csp\n"
                           "/ondomain$csp=script-src 'none',domain=localhost\n" +
                               std::string(1100, '!') + "\n")
                  .is_ok());
  Browser browser(x, dir, {{"TOVRA_START", local + "/locked"}});

  ASSERT_TRUE(eventually([&] { return http.saw("/loaded?p=ondomain"); }, 60s)) << dump(http) << browser.output();
  // Late enough for a script that was let run to have reported.
  ASSERT_TRUE(eventually([&] { return http.saw("/report?external=excepted"); }, 20s)) << dump(http);
  for (const Page& p : pages) {
    EXPECT_TRUE(http.saw("/loaded?p=" + p.name)) << p.name << "\n" << dump(http);
    EXPECT_EQ(http.saw("/report?inline=" + p.name), p.runs) << p.name << "\n" << dump(http);
    EXPECT_EQ(http.saw("/report?external=" + p.name), p.runs) << p.name << "\n" << dump(http);
  }

  // What the policy element cannot do, for the record: the page's frames are
  // documents of their own, and a policy element sends no reports.
  std::cout << "locked page's frame script ran: " << http.saw("/report?frame=locked")
            << "; external script fetched: " << http.saw("/ext-locked.js")
            << "; report sent: " << http.saw("/csp-report") << std::endl;
}

// Asks where it is as it loads and reports the answer (1: refused), then
// goes on to `next` by itself.
std::string geo_page(const std::string& next) {
  return "<!doctype html><html><head><title>geo</title>" +
         (next.empty() ? std::string() : "<meta http-equiv=\"refresh\" content=\"3;url=" + next + "\">") +
         "</head><body><script>navigator.geolocation.getCurrentPosition("
         "function () { new Image().src = '/report?' + location.hostname + '=ok'; },"
         "function (e) { new Image().src = '/report?' + location.hostname + '=' + e.code; },"
         "{timeout: 2000});</script></body></html>";
}

int prompts(const Browser& b) {
  const auto lines = b.trace();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("permission prompt: ", 0) == 0;
  }));
}

// Both sites are allowed their location; the rule takes it from one.
TEST(DocumentPolicies, AListPermissionsPolicyRefusesWhatTheUserAllowed) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string local = "http://localhost:" + std::to_string(http.port()) + "/geo-open";
  http.route("/geo", html(geo_page(local)));
  http.route("/geo-open", html(geo_page("")));
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"),
                           R"({"block_ads":true,"deny_location":false,"allow_location":["127.0.0.1","localhost"]})")
                  .is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: e2e\n||127.0.0.1^$permissions=geolocation=()\n" + std::string(1100, '!') + "\n")
                  .is_ok());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/geo")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/report?127.0.0.1=") && http.saw("/report?localhost="); }, 60s))
      << dump(http) << browser.output();
  EXPECT_TRUE(http.saw("/report?127.0.0.1=1")) << dump(http);
  EXPECT_FALSE(http.saw("/report?localhost=1")) << dump(http);
  EXPECT_EQ(prompts(browser), 0) << browser.trace_text();
}

}  // namespace
}  // namespace tovra::e2e
