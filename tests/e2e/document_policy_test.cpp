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
         (next.empty() ? "" : "<meta http-equiv=\"refresh\" content=\"1;url=/" + next + "\">") +
         "</head><body><iframe src=\"/frame-" + name + "\"></iframe>"
         "<img src=\"/loaded?p=" + name + "\"></body></html>";
}

TEST(DocumentPolicies, AListPolicyStopsThePagesLaterScriptsAndAnExceptionLiftsIt) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string order[] = {"locked", "open", "excepted"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& name = order[i];
    http.route("/" + name, html(page(name, i + 1 < 3 ? order[i + 1] : "")));
    HttpResponse js;
    js.content_type = "application/javascript";
    js.body = "fetch('/report?external=" + name + "');";
    http.route("/ext-" + name + ".js", js);
    http.route("/frame-" + name, html("<!doctype html><script>fetch('/report?frame=" + name + "')</script>"));
  }
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: e2e\n"
                           "/locked$csp=script-src 'none'; report-uri /csp-report\n"
                           "/excepted$csp=script-src 'none'\n"
                           "@@/excepted$csp\n" +
                               std::string(1100, '!') + "\n")
                  .is_ok());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/locked")}});

  ASSERT_TRUE(eventually(
      [&] {
        return http.saw("/loaded?p=excepted") && http.saw("/report?inline=excepted") &&
               http.saw("/report?external=excepted");
      },
      60s))
      << dump(http) << browser.output();
  EXPECT_TRUE(http.saw("/loaded?p=locked")) << dump(http);
  // The policy's page: neither script runs.
  EXPECT_FALSE(http.saw("/report?inline=locked")) << dump(http);
  EXPECT_FALSE(http.saw("/report?external=locked")) << dump(http);
  // No rule, or an exception to it: both do.
  EXPECT_TRUE(http.saw("/report?inline=open")) << dump(http);
  EXPECT_TRUE(http.saw("/report?external=open")) << dump(http);
  EXPECT_TRUE(http.saw("/report?inline=excepted")) << dump(http);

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
