// A list's content-security policy in the real window: the page it names
// runs none of its scripts, inline or fetched, while the same page without
// the rule, or with an exception to it, runs them all.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tovra::e2e
