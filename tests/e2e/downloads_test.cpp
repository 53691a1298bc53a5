// What a page can do with downloads in the real browser: whatever name a
// server sends, the bytes land in a new plain file of the download folder,
// and a page starts one download on its own, not a stream of them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMark = "TOVRA-DOWNLOAD-MARK-";

struct Found {
  std::string path;  // under the test's folder
  mode_t mode = 0;
};

// Every file under `dir` whose content carries a download's mark, without
// following links.
void find_marked(const std::string& dir, std::vector<Found>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      find_marked(path, out);
    } else if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < 4096) {
      auto text = files::read(path);
      if (text && text->rfind(kMark, 0) == 0) out.push_back({path, st.st_mode});
    }
  }
  ::closedir(d);
}

std::string trace_of(const Browser& b) {
  std::string out;
  for (const std::string& l : b.trace()) out += l + "\n";
  return out;
}

HttpResponse attachment(const std::string& disposition, const std::string& mark) {
  HttpResponse r{200, "application/octet-stream", std::string(kMark) + mark, {}};
  if (!disposition.empty()) r.headers.push_back({"Content-Disposition", disposition});
  return r;
}

TEST(Downloads, HostileNamesLandAsPlainNewFilesInTheDownloadFolderOnly) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  const std::string home = dir.sub("home");
  const std::string downloads = dir.sub("home/Downloads");
  dir.sub("home/.config/autostart");  // where a launcher would run at the next login
  const std::string abs_target = dir.path() + "/absolute-target";
  ASSERT_TRUE(files::write(downloads + "/planted-target", "keep").is_ok());
  ASSERT_EQ(::symlink((dir.path() + "/through-link").c_str(), (downloads + "/link.txt").c_str()), 0);
  struct Case {
    std::string disposition;  // "" : the name comes from the address
    std::string path;         // the address's path
  } cases[] = {
      {"attachment; filename=\"../x\"", ""},
      {"attachment; filename=\"../.config/autostart/poc.desktop\"", ""},
      {"attachment; filename=\"../.bash_aliases\"", ""},
      {"attachment; filename=\"" + abs_target + "\"", ""},
      {"attachment; filename=\"..\\\\x-back\"", ""},
      {"attachment; filename=\".bashrc\"", ""},
      {"attachment; filename=\"a/b\"", ""},
      {"attachment; filename=\"%2e%2e%2fpct\"", ""},
      {"attachment; filename*=UTF-8''..%2F..%2Fstar", ""},
      {"attachment; filename*=UTF-8''nul%00name.txt", ""},
      {"attachment; filename*=UTF-8''new%0Aline.txt", ""},
      {"attachment; filename*=UTF-8''evil%E2%80%AEtxt.exe", ""},
      {"attachment; filename=\"" + std::string(10000, 'a') + ".txt\"", ""},
      {"attachment; filename=\"link.txt\"", ""},
      {"attachment; filename=\"run.sh\"", ""},
      {"", "/u/..%2F..%2Furl-escape"},
      {"", "/u/..%2F.profile"},  // the engine sends "%2e%2e%2f" as "..%2F"
  };
  HttpServer http;
  // Each case opens in a window of its own, as a page may, so each is its
  // tab's first download; the opener is the start page.
  std::string opens;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = cases[i].path.empty() ? "/d/" + std::to_string(i) : cases[i].path;
    http.route(path, attachment(cases[i].disposition, std::to_string(i)));
    opens += "window.open('" + path + "');";
  }
  http.route("/start", html(solid_page("Start", "#208040", opens)));
  // The site may open windows on its own (its popups are allowed): what is
  // checked here is what the windows it opens become.
  write_settings(dir, R"({"block_ads":false,"allow_popups":["127.0.0.1"]})");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/start")}});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = cases[i].path.empty() ? "/d/" + std::to_string(i) : cases[i].path;
    ASSERT_TRUE(eventually([&] { return http.saw(path); }, 60s)) << path << dump(http) << trace_of(browser);
  }
  std::vector<Found> found;
  eventually([&] {
    found.clear();
    find_marked(dir.path(), found);
    return found.size() >= std::size(cases);
  }, 20s);
  std::this_thread::sleep_for(2s);  // anything late would land now
  found.clear();
  find_marked(dir.path(), found);

  EXPECT_EQ(found.size(), std::size(cases)) << "every download was saved";
  for (const Found& f : found) {
    const std::string name = f.path.substr(f.path.rfind('/') + 1);
    EXPECT_EQ(f.path.substr(0, downloads.size() + 1), downloads + "/") << f.path;
    EXPECT_NE(name[0], '.') << f.path;
    EXPECT_EQ(f.mode & 0111, 0u) << f.path;
    EXPECT_LE(name.size(), 255u);
    EXPECT_FALSE(name.ends_with(".desktop")) << f.path;
    EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << f.path;
  }
  EXPECT_FALSE(files::exists(home + "/.bash_aliases"));
  EXPECT_FALSE(files::exists(home + "/.config/autostart/poc.desktop"));
  EXPECT_FALSE(files::exists(abs_target));
  EXPECT_FALSE(files::exists(dir.path() + "/through-link"));
  EXPECT_EQ(files::read(downloads + "/planted-target"), "keep");
  EXPECT_TRUE(browser.running());
}

TEST(Downloads, APageStartsOneDownloadOnItsOwnAndTheRestAreRefusedVisibly) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  const std::string downloads = dir.sub("home/Downloads");
  HttpServer http;
  for (int i = 1; i <= 3; ++i)
    http.route("/g/" + std::to_string(i), attachment("attachment; filename=\"g" + std::to_string(i) + ".bin\"",
                                                     std::to_string(i)));
  // Three downloads, one after another, with no click.
  http.route("/many", html(solid_page("Many", "#208040", R"JS(
let n = 0;
const next = () => { if (++n > 3) { new Image().src = '/report?done'; return; }
  const a = document.createElement('a'); a.href = '/g/' + n; a.download = ''; document.body.append(a); a.click();
  setTimeout(next, 700); };
setTimeout(next, 300);
)JS")));
  http.route("/report", html(""));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/many")}});
  ASSERT_TRUE(eventually([&] { return http.saw("/report?done"); }, 40s)) << dump(http) << browser.output();
  std::this_thread::sleep_for(6s);  // the store saves a few seconds after a change
  std::vector<Found> found;
  find_marked(dir.path(), found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, downloads + "/g1.bin");
  const auto lines = browser.trace();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "download refused: another download without the user"), 2);
  const auto records = read_data_file(dir, browser.data_dir(), "downloads.json");
  ASSERT_TRUE(records) << browser.output();
  std::size_t blocked = 0;
  for (std::size_t at = 0; (at = records->find("\"blocked\"", at)) != std::string::npos; ++at) ++blocked;
  EXPECT_EQ(blocked, 2u) << *records;
}

// A helper program for one test, ended with it.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// "Show in folder" asks the desktop's file manager to show the file itself,
// selected, over the session bus, instead of only opening its folder.
TEST(Downloads, ShowInFolderAsksTheFileManagerToSelectTheFile) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  const std::string downloads = dir.sub("home/Downloads");
  const std::string bus = dir.path() + "/bus", calls = dir.path() + "/show-items.txt";
  const std::string address = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus;
  Child daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus}, {});
  ASSERT_TRUE(daemon.ok());
  ASSERT_TRUE(eventually([&] { return files::exists(bus); }, 10s));
  Child file_manager({TOVRA_FAKE_FILE_MANAGER, calls}, {address, "QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(eventually([&] { return files::exists(calls + ".ready"); }, 10s));

  HttpServer http;
  http.route("/file", attachment("attachment; filename=\"shown.bin\"", "shown"));
  http.route("/get", html(solid_page("Get", "#208040", R"JS(
const a = document.createElement('a'); a.href = '/file'; a.download = ''; document.body.append(a); a.click();
)JS")));
  const std::string file = downloads + "/shown.bin";
  Browser browser(x, dir,
                  {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus},
                   {"TOVRA_START", http.url("/get")},
                   {"TOVRA_TEST_MSGS", R"([{"t":"showfile","v":")" + file + R"("}])"},
                   {"TOVRA_TEST_MSGS_DELAY", "10"}});
  ASSERT_TRUE(eventually([&] { return files::exists(calls) && files::read(calls).value_or("").find('\n') != std::string::npos; },
                         30s))
      << trace_of(browser);
  EXPECT_EQ(files::read(calls).value_or(""), "file://" + file + "\n");
}

}  // namespace
}  // namespace tovra::e2e
