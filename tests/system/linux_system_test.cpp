#include "system/linux_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "system/desktop_entry.h"
#include "system/system_fixture.h"

namespace tovra {
namespace {

using testing::exists_nofollow;
using testing::files_under;
using testing::RecordingRunner;
using testing::TempTree;

// Two layers of escaping stack up. Inside the quotes a dollar sign gets a backslash, and the
// entry's own text format doubles that backslash, so $ ends with two in front; a literal backslash
// grows to four. A percent sign is doubled because single ones introduce field codes such as %u. A
// line break or an empty path has no valid form, so no argument comes back.
TEST(DesktopEntry, ExecArgumentQuoting) {
  const struct {
    const char* path;
    std::optional<std::string> arg;
  } cases[] = {
      {"/opt/tovra/tovra", "/opt/tovra/tovra"},
      {"/opt/to-vra_1.2/tovra+x", "/opt/to-vra_1.2/tovra+x"},
      {"/home/a b/tovra", "\"/home/a b/tovra\""},
      {"/x/it's \"q\"", "\"/x/it's \\\\\"q\\\\\"\""},
      {"/x/$HOME`id`", "\"/x/\\\\$HOME\\\\`id\\\\`\""},
      {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
      {"/x/100%u", "\"/x/100%%u\""},
      {"/x/new\nline", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_arg(c.path), c.arg) << c.path;
  auto entry = desktop_entry_text("/opt/t/tovra");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("\nExec=/opt/t/tovra %u\n"), std::string::npos);
  EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n"), std::string::npos);
  EXPECT_NE(entry->find("\nComment=A fast, private browser that sleeps tabs you are not using.\n"), std::string::npos);
}

// scrub_mimeapps returns the text to keep, or nothing when no entry would be left. A heading that
// loses its last entry stays while other entries remain.
TEST(DesktopEntry, MimeappsScrubAndDefaultHandler) {
  const struct {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      // Only ours: the file goes.
      {"\n[Default Applications]\ntext/html=tovra.desktop\nx-scheme-handler/http=tovra.desktop\n", std::nullopt},
      {"", std::nullopt},
      // Ours removed from lists, other lines exactly kept.
      {"[Default Applications]\ntext/plain=gedit.desktop\nx-scheme-handler/http=tovra.desktop;firefox.desktop;\n"
       "[Added Associations]\ntext/html=tovra.desktop\n",
       "[Default Applications]\ntext/plain=gedit.desktop\nx-scheme-handler/http=firefox.desktop;\n"
       "[Added Associations]\n"},
      {"# c\n[Default Applications]\na=x.desktop\n", "# c\n[Default Applications]\na=x.desktop\n"},
      // A name that only contains ours is not ours.
      {"[Default Applications]\na=mytovra.desktop\n", "[Default Applications]\na=mytovra.desktop\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub_mimeapps(c.in), c.out) << c.in;

  // The same type stands under two headings. Only Default Applications decides, the spaces around
  // the equals sign do not matter, and the first name of the list is the handler.
  const char* list = "[Added Associations]\nx-scheme-handler/https=a.desktop\n"
                     "[Default Applications]\nx-scheme-handler/https = tovra.desktop;b.desktop\n";
  EXPECT_EQ(default_handler(list, "x-scheme-handler/https"), "tovra.desktop");
  EXPECT_EQ(default_handler(list, "text/html"), "");
}

// Points HOME and the XDG folders at a temporary tree for one test, and
// takes away what would make xdg-settings talk to a real desktop.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP",
                          "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DISPLAY"}) {
      const char* v = std::getenv(n);
      // An unset variable is remembered as no value, apart from one set to empty text, so TearDown
      // can restore either state exactly.
      saved_[n] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(n);
    }
    ::setenv("HOME", tree_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", tree_.at("xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", tree_.at("xdg-config").c_str(), 1);
    // Someone's own files, which must survive everything.
    tree_.put("xdg-data/Tovra/bookmarks.json", "[]");
    tree_.put("xdg-data/applications/other.desktop", "[Desktop Entry]\nName=Other\n");
    tree_.put(".bashrc", "# mine");
  }
  void TearDown() override {
    for (const auto& [n, v] : saved_) {
      if (v) ::setenv(n.c_str(), v->c_str(), 1);
      else ::unsetenv(n.c_str());
    }
  }
  LinuxPlaces places(const std::string& exe) {
    // Reads the real environment, which SetUp has already redirected, so places must not be built
    // before it.
    EnvLookup env = [](const char* n) -> std::optional<std::string> {
      const char* v = std::getenv(n);
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
    return LinuxPlaces::from_env(env, exe, static_cast<std::uint32_t>(::getpid()));
  }

  TempTree tree_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Install, default browser and uninstall for real: the real program is
// copied, runs its own --register, and xdg-settings makes it the default.
TEST_F(TempHome, InstallDefaultAndUninstallLeaveNothingBehind) {
  // Taken after SetUp, so the listing includes the user's own files and the final comparison
  // catches both leftovers and losses.
  const auto before = files_under(tree_.path());
  PosixProcessRunner runner;
  LinuxSystem downloaded(places(TOVRA_BINARY), runner);
  EXPECT_FALSE(downloaded.installed());
  EXPECT_FALSE(downloaded.is_default_browser());

  auto t = downloaded.install_self();
  ASSERT_TRUE(t.is_ok()) << t.status().to_string();
  EXPECT_EQ(*t, tree_.at(".local/opt/tovra/tovra"));
  EXPECT_EQ(::access(t->c_str(), X_OK), 0);
  EXPECT_EQ(std::filesystem::read_symlink(tree_.at(".local/bin/tovra")).string(), *t);
  // The desktop entry was written by the installed copy and names it.
  auto entry = files::read(tree_.at("xdg-data/applications/tovra.desktop"));
  ASSERT_TRUE(entry.is_ok());
  EXPECT_NE(entry->find("\nExec=" + *t + " %u\n"), std::string::npos) << *entry;
  EXPECT_TRUE(files::exists(tree_.at("xdg-data/icons/hicolor/scalable/apps/tovra.svg")));

  // installed() goes by the path of the running program, so the copy needs an instance of its own
  // built from the new path.
  LinuxSystem installed(places(*t), runner);
  EXPECT_TRUE(installed.installed());
  // Machines without xdg-settings skip this part, and the rest of the cycle is still checked.
  if (installed.features().default_browser) {
    Status d = installed.make_default_browser();
    ASSERT_TRUE(d.is_ok()) << d.to_string();
    EXPECT_TRUE(installed.is_default_browser());
    // A later start sees the choice the desktop recorded.
    EXPECT_TRUE(LinuxSystem(places(*t), runner).is_default_browser());
    EXPECT_EQ(default_handler(files::read(tree_.at("xdg-config/mimeapps.list")).value_or(""),
                              "x-scheme-handler/http"),
              "tovra.desktop");
  }

  // Installing again from the installed copy copies nothing and registers again.
  ASSERT_TRUE(installed.install_self().is_ok());

  Status u = installed.uninstall();
  EXPECT_TRUE(u.is_ok()) << u.to_string();
  EXPECT_FALSE(installed.is_default_browser());
  EXPECT_EQ(files_under(tree_.path()), before);
  EXPECT_FALSE(exists_nofollow(tree_.at(".local/opt/tovra")));
}

TEST_F(TempHome, UninstallKeepsWhatIsNotOurs) {
  // A plain file sits where the install would put its link. It must be neither replaced by the
  // install nor deleted by the uninstall.
  tree_.put(".local/bin/tovra", "#!/bin/sh\n# someone else's\n");
  tree_.put("xdg-config/mimeapps.list", "[Default Applications]\ntext/plain=gedit.desktop\n");
  const auto before = files_under(tree_.path());
  PosixProcessRunner runner;
  LinuxSystem sys(places(TOVRA_BINARY), runner);
  ASSERT_TRUE(sys.install_self().is_ok());
  EXPECT_EQ(files::read(tree_.at(".local/bin/tovra")).value_or(""), "#!/bin/sh\n# someone else's\n");
  ASSERT_TRUE(sys.uninstall().is_ok());
  EXPECT_EQ(files_under(tree_.path()), before);
  EXPECT_EQ(files::read(tree_.at("xdg-config/mimeapps.list")).value_or(""),
            "[Default Applications]\ntext/plain=gedit.desktop\n");
}

// A self-update renames the running program to tovra.old beside the new
// one; an uninstall before the next start removes it with the rest.
TEST_F(TempHome, UninstallRemovesTheCopyAnUpdateSetAside) {
  const auto before = files_under(tree_.path());
  RecordingRunner r;
  LinuxSystem sys(places(TOVRA_BINARY), r);
  auto t = sys.install_self();
  ASSERT_TRUE(t.is_ok()) << t.status().to_string();
  // If the uninstall left this file, the folder would have to stay too, and both checks at the end
  // would fail.
  tree_.put(".local/opt/tovra/tovra.old", "the version before the update");
  Status u = sys.uninstall();
  EXPECT_TRUE(u.is_ok()) << u.to_string();
  EXPECT_EQ(files_under(tree_.path()), before);
  EXPECT_FALSE(exists_nofollow(tree_.at(".local/opt/tovra")));
}

TEST_F(TempHome, StartsTheInstalledCopyAndTheWipeWithoutWaiting) {
  RecordingRunner r;
  // The recorded --register does not run; the test checks what was asked.
  LinuxSystem sys(places(TOVRA_BINARY), r);
  ASSERT_TRUE(sys.install().is_ok());
  const std::string t = tree_.at(".local/opt/tovra/tovra");
  // The order matters: registration runs first and is waited for, and only then is the copy
  // started detached. It gets this process's id in TOVRA_WAIT_PID.
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_EQ(r.runs[0].cmd, (Command{t, {"--register"}, {}}));
  EXPECT_FALSE(r.runs[0].detached);
  EXPECT_EQ(r.runs[1].cmd, (Command{t, {}, {{"TOVRA_WAIT_PID", std::to_string(::getpid())}}}));
  EXPECT_TRUE(r.runs[1].detached);

  ASSERT_TRUE(sys.start_wipe("/d/Tovra").is_ok());
  // The wipe is run by the program that is asking, not by the installed copy, since sys was built
  // with TOVRA_BINARY as its path.
  EXPECT_EQ(r.runs.back().cmd, (Command{TOVRA_BINARY, {"--wipe", "/d/Tovra", std::to_string(::getpid())}, {}}));
  EXPECT_TRUE(r.runs.back().detached);

  // A copy that could not register is an install failure, and the browser keeps running.
  r.runs.clear();
  // Every command now exits with 1, so the failed --register is the one run recorded and the new
  // copy is never started.
  r.on_run = [](const Command&) { return Result<int>(1); };
  EXPECT_FALSE(sys.install().is_ok());
  EXPECT_EQ(r.runs.size(), 1u);
}

TEST_F(TempHome, DefaultBrowserWithoutXdgSettingsIsUnavailable) {
  RecordingRunner r;
  LinuxSystem sys(places(TOVRA_BINARY), r);
  EXPECT_FALSE(sys.features().default_browser);
  EXPECT_TRUE(sys.make_default_browser().is_unavailable());
  EXPECT_FALSE(sys.is_default_browser());
  EXPECT_TRUE(files::exists(tree_.at("xdg-data/applications/tovra.desktop")));  // registered all the same
  // Availability is asked of the runner afresh, so the same instance offers the feature once the
  // program appears.
  r.programs.insert("xdg-settings");
  r.on_run = [](const Command&) { return Result<int>(3); };
  EXPECT_TRUE(sys.features().default_browser);
  EXPECT_FALSE(sys.make_default_browser().is_ok());
  EXPECT_FALSE(sys.is_default_browser());
  ASSERT_TRUE(sys.unregister_browser().is_ok());
}

// A packaged copy already has its entry and icons under /usr: it offers no
// install, counts as installed, and becomes the default without writing a
// second entry into the home folder.
TEST_F(TempHome, PackagedCopyBecomesTheDefaultWithoutACopyOfItsEntry) {
  const auto before = files_under(tree_.path());
  RecordingRunner r;
  r.programs.insert("xdg-settings");
  LinuxPlaces p = places("/usr/lib/tovra/tovra");
  p.package_managed = true;
  LinuxSystem sys(p, r);
  EXPECT_FALSE(sys.features().install);
  EXPECT_TRUE(sys.features().default_browser);
  EXPECT_TRUE(sys.installed());
  ASSERT_TRUE(sys.make_default_browser().is_ok());
  EXPECT_TRUE(sys.is_default_browser());
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_EQ(r.runs[0].cmd, (Command{"xdg-settings", {"set", "default-web-browser", "tovra.desktop"}, {}}));
  EXPECT_EQ(files_under(tree_.path()), before);
}

TEST(LinuxPlaces, FromEnvironment) {
  // The relative XDG_DATA_HOME is ignored, which gives .local/share under HOME.
  std::map<std::string, std::string> vars = {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}};
  EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  LinuxPlaces p = LinuxPlaces::from_env(env, "/home/u/.local/opt/tovra/tovra", 1);
  EXPECT_EQ(p.desktop_file(), "/home/u/.local/share/applications/tovra.desktop");
  EXPECT_EQ(p.mimeapps_file(), "/home/u/.config/mimeapps.list");
  EXPECT_EQ(p.bin_link(), "/home/u/.local/bin/tovra");
  RecordingRunner r;
  EXPECT_TRUE(LinuxSystem(p, r).installed());
  p.exe = "/home/u/.local/opt/Tovra/tovra";  // exact text
  EXPECT_FALSE(LinuxSystem(p, r).installed());
  // p keeps the old paths until it is rebuilt. Without HOME there is nowhere to install, so the
  // feature is off and install() fails.
  vars.clear();
  p = LinuxPlaces::from_env(env, "/x/tovra", 1);
  EXPECT_FALSE(LinuxSystem(p, r).features().install);
  EXPECT_FALSE(LinuxSystem(p, r).install().is_ok());
}

}  // namespace
}  // namespace tovra
