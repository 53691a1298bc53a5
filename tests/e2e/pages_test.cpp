// What pages do through the engine: downloads with their records, and the
// not-secure page for an upgraded host that refuses https.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/files.h"
#include "core/json.h"
#include "data/data_store.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// A loopback port nobody listens on.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(Pages, DownloadLandsInTheDownloadsFolderWithItsRecord) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/start", html(solid_page("Start", "#ffffff", "setTimeout(() => location.href = '/file.bin', 300);")));
  HttpResponse file;
  file.content_type = "application/octet-stream";
  file.body = std::string(100000, 'z');
  file.headers = {{"Content-Disposition", "attachment; filename=\"file.bin\""}};
  http.route("/file.bin", file);
  TempDir dir;
  Browser browser(x, dir, {{"TOVRA_START", http.url("/start")}, {"TOVRA_TEST_KEYS", "W"},
                           {"TOVRA_TEST_KEYS_DELAY", "7"}});
  const std::string saved = dir.path() + "/home/Downloads/file.bin";
  EXPECT_TRUE(eventually([&] { return files::read(saved).value_or("").size() == 100000; }, 20s))
      << browser.output();
  ASSERT_EQ(browser.wait_exit(30s), 0);
  auto text = read_data_file(dir, browser.data_dir(), "downloads.json");
  ASSERT_TRUE(text);
  auto list = parse_downloads(*text);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().url, http.url("/file.bin"));
  EXPECT_EQ(list->front().path, saved);
  EXPECT_EQ(list->front().state, "done");
}

// A slow download opens the downloads popup on its own; the popup's cancel
// message stops it in the engine, and the record says so.
TEST(Pages, ARunningDownloadShowsInThePopupAndCancels) {
  XServer x(1280, 800);
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/start", html(solid_page("Start", "#ffffff", "setTimeout(() => location.href = '/big.bin', 300);")));
  HttpResponse big;
  big.content_type = "application/octet-stream";
  big.body = std::string(32u << 20, 'b');  // 32 MiB at 256 KiB a second: two minutes unless cancelled
  big.headers = {{"Content-Disposition", "attachment; filename=\"big.bin\""}};
  big.trickle = 64 * 1024;
  big.pause = 250ms;
  http.route("/big.bin", big);
  TempDir dir;
  const std::string saved = dir.path() + "/home/Downloads/big.bin";
  json::Json cancel = json::Json::array({json::Json{{"t", "dl_cancel"}, {"v", saved}}});
  const auto started = std::chrono::steady_clock::now();
  Browser browser(x, dir, {{"TOVRA_START", http.url("/start")}, {"TOVRA_TEST_MSGS", json::dump(cancel)},
                           {"TOVRA_TEST_MSGS_DELAY", "14"}, {"TOVRA_TEST_KEYS", "W"}, {"TOVRA_TEST_KEYS_DELAY", "32"}});
  ASSERT_TRUE(eventually([&] { return http.saw("/big.bin"); }, 12s)) << browser.output();

  // The popup sits top right, below the toolbar; its rows paint over the page's white.
  const std::string running = shot_path(dir, "download-running.png");
  EXPECT_TRUE(eventually([&] { return x.screenshot(running) && colours(running, 940, 100, 320, 100) > 8; }, 8s))
      << "the downloads popup never painted";
  std::this_thread::sleep_until(started + 12s);
  EXPECT_TRUE(x.screenshot(shot_path(dir, "download-progress.png")));
  // The cancel comes 14 s after start; the popup shows it at its next poll.
  std::this_thread::sleep_until(started + 17s);
  EXPECT_TRUE(x.screenshot(shot_path(dir, "download-cancelled.png")));
  // Quitting would end the download too, so the record must say so while
  // the browser still runs (the store saves every few seconds).
  std::optional<std::vector<Download>> list;
  EXPECT_TRUE(eventually([&] {
    auto text = read_data_file(dir, browser.data_dir(), "downloads.json");
    list = text ? parse_downloads(*text) : std::nullopt;
    return list && list->size() == 1 && list->front().state == "cancelled";
  }, 12s)) << browser.output();
  EXPECT_LT(files::read(saved).value_or("").size(), big.body.size()) << "the whole file arrived";
  ASSERT_EQ(browser.wait_exit(40s), 0) << browser.output();
  ASSERT_TRUE(list && list->size() == 1);
  EXPECT_EQ(list->front().size, 0u);
}

TEST(Pages, UpgradedHostThatRefusesHttpsGetsTheNotSecurePage) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  const std::string port = std::to_string(closed_port());
  // A name the upgrade does not leave alone, which the engine resolves to
  // this machine; nobody listens on the port.
  const std::string upgraded = "http://refuses.example:" + port + "/x";
  const std::string never_upgraded = "https://127.0.0.1:" + port + "/y";
  Browser browser(x, dir,
                  {{"TOVRA_START", upgraded + "," + never_upgraded},
                   {"QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP refuses.example 127.0.0.1\""}});
  const std::string warning =
      "tab 1 start http://tovra.localhost/secure?u=http%3A%2F%2Frefuses.example%3A" + port + "%2Fx";
  EXPECT_TRUE(browser.wait_trace_line(warning, 30s)) << browser.output();
  EXPECT_TRUE(browser.wait_trace_line("tab 1 done https://refuses.example:" + port + "/x", 1s));
  // A host the upgrade never touched keeps the engine's own error page.
  ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + never_upgraded, 10s));
  std::this_thread::sleep_for(1s);
  for (const auto& line : browser.trace())
    EXPECT_NE(line.rfind("tab 2 start http://tovra.localhost/secure", 0), 0u) << line;
}

}  // namespace
}  // namespace tovra::e2e
