#include "launch/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>

#include <map>

#include "launch/command_line.h"
#include "launch/start_url.h"
#include "core/files.h"

namespace tovra {
namespace {

using Args = std::vector<std::string>;

std::string make_temp_dir() {
  std::string base = files::temp_dir() + "/tovra-launch-XXXXXX";
  char* d = mkdtemp(base.data());
  return d ? std::string(d) : std::string();
}

TEST(Maintenance, SwitchesInPriorityOrder) {
  using K = launch::Maintenance::Kind;
  struct Case {
    Args args;
    K kind;
    std::optional<std::uint32_t> pid;
    std::string dir;
  } cases[] = {
      {{"tovra"}, K::kNone, {}, ""},
      {{"tovra", "--wipe", "/d", "42", "--register"}, K::kWipe, 42u, "/d"},
      {{"tovra", "--wipe", "/d"}, K::kWipe, {}, ""},
      {{"tovra", "--wipe", "/d", "x1"}, K::kWipe, {}, ""},
      {{"tovra", "--unregister", "--register"}, K::kRegister, {}, ""},
      {{"tovra", "--unregister", "--uninstall"}, K::kUninstall, {}, ""},
      {{"tovra", "--unregister"}, K::kUnregister, {}, ""},
      {{"tovra", "--Register", "--wiped"}, K::kNone, {}, ""},
  };
  for (const auto& c : cases) {
    auto m = launch::parse_maintenance(c.args);
    EXPECT_EQ(m.kind, c.kind) << c.args.size();
    EXPECT_EQ(m.wipe_pid, c.pid);
    EXPECT_EQ(m.wipe_dir, c.dir);
  }
}

TEST(ParseU32, AcceptsDecimalAndOptionalPlus) {
  struct Case {
    const char* text;
    bool plus;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"0", true, 0u},          {"+17", true, 17u},         {"+17", false, {}},
      {"", true, {}},           {"+", true, {}},            {"4294967295", true, 4294967295u},
      {"4294967296", true, {}}, {"12a", true, {}},          {"-1", true, {}},
      {" 5", true, {}},         {"99999999999999999999", true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::parse_u32(c.text, c.plus), c.want) << c.text;
}

TEST(StartUrl, PicksFirstAcceptableArgument) {
  std::string dir = make_temp_dir();
  std::string file = dir + "/page one.html";
  ASSERT_TRUE(files::write(file, "<p>hi</p>").is_ok());
  auto is_file = [](const std::string& p) { return files::is_regular_file(p); };
  struct Case {
    Args args;
    std::optional<std::string> want;
  } cases[] = {
      {{"tovra", "HTTP://Example.COM/A"}, "HTTP://Example.COM/A"},
      {{"tovra", "--new-window", "https://a.test/"}, "https://a.test/"},
      {{"tovra", "ftp://x", "tovra://settings"}, "tovra://settings"},
      {{"tovra", "page one.html"}, std::nullopt},
      {{"tovra", dir}, std::nullopt},  // a directory is not a file
      {{"tovra", file, "https://later.test/"}, "file://" + dir + "/page%20one.html"},
      {{"tovra", "--x", "relative", "FILE:///etc/hosts"}, "FILE:///etc/hosts"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_start_url(c.args, is_file), c.want);
}

TEST(StartUrl, FilePathConversionEncodesWhatTheUrlSyntaxNeeds) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/a b.html", "file:///tmp/a%20b.html"},
      {"/tmp/x#1.html", "file:///tmp/x%231.html"},
      {"/tmp/100%.txt", "file:///tmp/100%25.txt"},
      {"/tmp/q?.txt", "file:///tmp/q%3F.txt"},
      {"/home/ada/t\xc3\xb8vra.pdf", "file:///home/ada/t%C3%B8vra.pdf"},
      {"/a-b_c.d~e/F9", "file:///a-b_c.d~e/F9"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_path_to_url(c.path), c.url);
}

TEST(DataDir, ResolutionOrder) {
  std::string tmp = make_temp_dir();
  auto env_of = [](std::map<std::string, std::string> m) -> EnvLookup {
    return [m](const char* n) -> std::optional<std::string> {
      auto it = m.find(n);
      if (it == m.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(launch::data_dir(env_of({{"TOVRA_DATA", tmp + "/Exact Dir"}, {"HOME", tmp}})),
            tmp + "/Exact Dir");
  EXPECT_TRUE(files::exists(tmp + "/Exact Dir"));
  EXPECT_EQ(launch::data_dir(env_of({{"XDG_DATA_HOME", tmp + "/xdg"}, {"HOME", tmp}})),
            tmp + "/xdg/Tovra");
  EXPECT_EQ(launch::data_dir(env_of({{"HOME", tmp}})), tmp + "/.local/share/Tovra");
}

// Without a home, the folder sits in the shared temporary folder, where any
// user can create the name first: it is taken only when it is ours alone.
TEST(DataDir, TheSharedTemporaryFallbackIsPrivateOrRefused) {
  const std::string shared = make_temp_dir();
  setenv("TMPDIR", shared.c_str(), 1);
  const EnvLookup no_env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const std::string dir = shared + "/Tovra";

  ASSERT_EQ(launch::data_dir(no_env), dir);
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(launch::data_dir(no_env), dir);  // ours: taken again

  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  EXPECT_FALSE(launch::data_dir(no_env));
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  const std::string planted = make_temp_dir();
  ASSERT_EQ(symlink(planted.c_str(), dir.c_str()), 0);
  EXPECT_FALSE(launch::data_dir(no_env));
  unsetenv("TMPDIR");
}

TEST(InstanceKey, CaseRuleDependsOnPlatform) {
  EXPECT_EQ(launch::instance_key("/srv/ada/tovra-data", false), "ed98e7369c265192");
  EXPECT_EQ(launch::instance_key("/home/ada/.local/share/tovra", false), "5c93e69e92767172");
  // Linux paths differ by case, so they must not share a lock...
  EXPECT_NE(launch::instance_key("/Srv/Ada/Tovra-Data", false),
            launch::instance_key("/srv/ada/tovra-data", false));
  // ...while the Windows rule folds case.
  EXPECT_EQ(launch::instance_key("C:\\Users\\Ada\\AppData\\Local\\Tovra", true),
            "43eebb8ac7382c8d");
  EXPECT_EQ(launch::instance_key("D:\\T\xc3\x98VRA DATA", true), "08f1349e40d6f891");
  // Ill-formed bytes hash as U+FFFD.
  EXPECT_EQ(launch::instance_key("/a\xff", false), launch::instance_key("/a\xef\xbf\xbd", false));
}

TEST(OpenQueue, AppendThenReadKeepsOpenableTrimmedLinesUpToTwenty) {
  std::string dir = make_temp_dir();
  EXPECT_TRUE(launch::append_open_queue(dir, "https://a.test/one\r\ntwo"));
  ASSERT_TRUE(files::write(files::join(dir, "open.queue"),
                           *files::read(files::join(dir, "open.queue")) +
                               "  https://b.test/  \r\nftp://c.test/\nTOVRA://settings\n").is_ok());
  auto urls = launch::read_open_queue(dir);
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.test/onetwo", "https://b.test/",
                                            "TOVRA://settings"}));
  EXPECT_FALSE(files::exists(files::join(dir, "open.queue")));
  EXPECT_TRUE(launch::read_open_queue(dir).empty());

  for (int i = 0; i < 25; ++i) launch::append_open_queue(dir, "http://h.test/" + std::to_string(i));
  urls = launch::read_open_queue(dir);
  ASSERT_EQ(urls.size(), 20u);
  EXPECT_EQ(urls.front(), "http://h.test/0");
  EXPECT_EQ(urls.back(), "http://h.test/19");
  EXPECT_TRUE(launch::read_open_queue(dir).empty());
}

TEST(OpenQueue, APrivateLineKeepsItsPrivacyAndNothingElseReadsAsPrivate) {
  std::string dir = make_temp_dir();
  EXPECT_TRUE(launch::append_open_queue(dir, "https://p.test/", /*private_tab=*/true));
  EXPECT_TRUE(launch::append_open_queue(dir, "https://n.test/"));
  const std::string path = files::join(dir, "open.queue");
  ASSERT_TRUE(files::write(path, *files::read(path) + "private ftp://x.test/\nprivatehttps://y.test/\n"
                                  "  private   tovra://newtab  \n").is_ok());
  auto got = launch::take_open_queue(dir);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].url, "https://p.test/");
  EXPECT_TRUE(got[0].private_tab);
  EXPECT_EQ(got[1].url, "https://n.test/");
  EXPECT_FALSE(got[1].private_tab);
  EXPECT_EQ(got[2].url, "tovra://newtab");
  EXPECT_TRUE(got[2].private_tab);
}

TEST(CommandLine, SwitchesHelpVersionAndUnknownOnes) {
  using K = launch::CommandLine::Kind;
  struct Case {
    Args args;
    K kind;
    bool new_tab = false, private_tab = false;
    std::string bad = "";
  } cases[] = {
      {{"tovra"}, K::kBrowse},
      {{"tovra", "https://a.test/", "/tmp/x.html"}, K::kBrowse},
      {{"tovra", "--new-window"}, K::kBrowse, true},
      {{"tovra", "--private", "https://a.test/"}, K::kBrowse, true, true},
      {{"tovra", "-x", "relative"}, K::kBrowse},  // only "--" marks a switch
      {{"tovra", "--version"}, K::kVersion},
      {{"tovra", "--version", "--help"}, K::kHelp},
      {{"tovra", "--bogus", "--help"}, K::kHelp, false, false, "--bogus"},
      {{"tovra", "https://a.test/", "--Help"}, K::kBadSwitch, false, false, "--Help"},
      {{"tovra", "--x", "--y"}, K::kBadSwitch, false, false, "--x"},
      {{"tovra", "--"}, K::kBadSwitch, false, false, "--"},
      // The program's own maintenance runs are switches it knows.
      {{"tovra", "--register"}, K::kBrowse},
  };
  for (const auto& c : cases) {
    const launch::CommandLine got = launch::parse_command_line(c.args);
    EXPECT_EQ(got.kind, c.kind) << c.args.back();
    EXPECT_EQ(got.new_tab, c.new_tab) << c.args.back();
    EXPECT_EQ(got.private_tab, c.private_tab) << c.args.back();
    EXPECT_EQ(got.bad_switch, c.bad) << c.args.back();
  }
}

TEST(SystemTheme, ReadsGtkPreferenceAndDefaultsToDark) {
  std::string cfg = make_temp_dir();
  files::make_dirs(cfg + "/gtk-3.0");
  auto env = [&](std::optional<std::string> gtk) -> EnvLookup {
    return [=](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "GTK_THEME") return gtk;
      if (std::string(n) == "XDG_CONFIG_HOME") return cfg;
      return std::nullopt;
    };
  };
  EXPECT_TRUE(launch::system_prefers_dark(env("Adwaita:dark")));
  EXPECT_FALSE(launch::system_prefers_dark(env("Adwaita")));
  EXPECT_TRUE(launch::system_prefers_dark(env(std::nullopt)));  // nothing readable
  EXPECT_TRUE(files::write(cfg + "/gtk-3.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=0\n").is_ok());
  EXPECT_FALSE(launch::system_prefers_dark(env(std::nullopt)));
  EXPECT_TRUE(files::write(cfg + "/gtk-3.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme = 1\n").is_ok());
  EXPECT_TRUE(launch::system_prefers_dark(env(std::nullopt)));
}

TEST(BrowserArguments, CookieSwitchOnlyWhenAskedAndNoRenderingChoiceInTheFixedSet) {
  const std::string plain = launch::browser_arguments(false);
  EXPECT_EQ(launch::browser_arguments(true), plain + " --test-third-party-cookie-phaseout");
  EXPECT_EQ(plain.find("cookie"), std::string::npos);
  // The rendering path decides these (rendering.h): a fixed set that ignored
  // the blocklist forced emulated GPU rasterisation onto software GL.
  for (const char* gpu : {"--ignore-gpu-blocklist", "--enable-gpu-rasterization", "--enable-zero-copy", "--disable-gpu"})
    EXPECT_EQ(plain.find(gpu), std::string::npos) << gpu;
}

}  // namespace
}  // namespace tovra
