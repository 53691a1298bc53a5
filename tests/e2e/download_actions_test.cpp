// A download's own actions from the library with the real mouse: pause and
// resume a running one, cancel and retry it, open a finished file in the
// desktop's application, and remove one entry; in both themes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

HttpResponse slow_file(const std::string& name, std::size_t bytes, std::chrono::milliseconds pause) {
  HttpResponse r{200, "application/octet-stream", std::string(bytes, 'x'), {}};
  r.headers.push_back({"Content-Disposition", "attachment; filename=\"" + name + "\""});
  r.trickle = 2000;
  r.pause = pause;
  return r;
}

class DownloadActions : public ::testing::TestWithParam<const char*> {};

TEST_P(DownloadActions, PauseResumeCancelRetryOpenAndRemoveFromTheLibrary) {
  const std::string theme = GetParam();
  XServer x;
  ASSERT_TRUE(x.ok());
  Input in(x);
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  TempDir dir;
  const std::string downloads = dir.sub("home/Downloads");
  write_settings(dir, R"({"block_ads":false,"theme":")" + theme + R"("})");
  // The desktop's opener, as xdg-utils installs it, here one that writes down what it was given.
  const std::string bin = dir.sub("bin"), opened = dir.path() + "/opened.txt";
  ASSERT_TRUE(files::write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n").is_ok());
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);

  HttpServer http;
  http.route("/slow.bin", slow_file("slow.bin", 60000, 250ms));  // about 7 s
  http.route("/get", html(solid_page("Get", "#208040", R"JS(
const a = document.createElement('a'); a.href = '/slow.bin'; a.download = ''; document.body.append(a); a.click();
)JS")));
  const char* path_env = ::getenv("PATH");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/get") + ",http://tovra.localhost/library#downloads"},
                           {"PATH", bin + ":" + (path_env ? path_env : "/usr/bin:/bin")}});
  ASSERT_TRUE(eventually([&] { return http.saw("/slow.bin"); }, 60s)) << browser.trace_text();
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.find("done http://tovra.localhost/library") != std::string::npos; }, 30s))
      << browser.trace_text();
  std::this_thread::sleep_for(2s);
  const auto shot = [&](const std::string& name) {
    const std::string p = shot_path(dir, "dl-" + theme + "-" + name + ".png");
    x.screenshot(p);
    return p;
  };
  shot("running");
  in.click(640, 600);  // into the page: the downloads popup closes
  std::this_thread::sleep_for(500ms);

  // The newest row's buttons stand at the right end: Pause (then Resume), Cancel.
  in.click(1041, 199);
  ASSERT_TRUE(browser.wait_trace_line("download paused", 10s)) << shot("pause") << "\n" << browser.trace_text();
  std::this_thread::sleep_for(1500ms);  // the list is read again every second
  shot("paused");
  in.click(1041, 199);
  ASSERT_TRUE(browser.wait_trace_line("download resumed", 10s)) << shot("resume") << "\n" << browser.trace_text();
  std::this_thread::sleep_for(1500ms);
  in.click(1115, 199);
  std::this_thread::sleep_for(1500ms);
  shot("cancelled");

  // Cancelled: Retry, then the remove cross. Retry fetches it again.
  const auto fetches = [&] {
    std::size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == "/slow.bin";
    return n;
  };
  in.click(1082, 199);
  ASSERT_TRUE(eventually([&] { return fetches() == 2; }, 20s)) << shot("retry") << "\n" << dump(http);
  const auto finished = [&] {
    for (const char* name : {"/slow.bin", "/slow (2).bin"}) {
      struct stat st {};
      if (::stat((downloads + name).c_str(), &st) == 0 && st.st_size == 60000) return downloads + name;
    }
    return std::string();
  };
  ASSERT_TRUE(eventually([&] { return !finished().empty(); }, 40s)) << shot("retried");
  std::this_thread::sleep_for(1500ms);
  shot("done");

  // The finished file's name opens it in the desktop's application.
  in.click(496, 191);
  ASSERT_TRUE(eventually([&] { return files::exists(opened); }, 15s)) << shot("open") << "\n" << browser.trace_text();
  EXPECT_EQ(files::read(opened).value_or(""), "file://" + finished() + "\n");

  // The cross removes the entry, and the saved list keeps no trace of it.
  in.click(1135, 199);
  std::this_thread::sleep_for(1500ms);
  shot("removed");
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(30s), 0);
  const auto list = read_data_file(dir, browser.data_dir(), "downloads.json");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->find("slow"), std::string::npos) << *list;
}

INSTANTIATE_TEST_SUITE_P(Themes, DownloadActions, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace tovra::e2e
