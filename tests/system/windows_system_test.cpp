/*
 * Checks which commands and file operations WindowsSystem asks for, and in what order, without a
 * registry or a Windows disk. The tests build it from a set of places, a RecordingRunner and a
 * FakeFiles, call an operation and then compare what the two recorded. Commands and file
 * operations land in separate logs, so order is checked within each log and not between them. Both
 * logs keep growing across calls, so a second call in the same test is checked through the last
 * entry.
 */
#include "system/windows_system.h"

#include <gtest/gtest.h>

#include "system/system_fixture.h"

namespace tovra {
namespace {

using testing::RecordingRunner;
using Args = std::vector<std::string>;

// A copy is logged even when copy_result makes it fail. Set copy_result before the call under
// test.
struct FakeFiles final : WindowsFiles {
  std::vector<std::string> log;
  Status copy_result = Status::ok();
  Status make_dirs(const std::string& p) override {
    log.push_back("mkdir " + p);
    return Status::ok();
  }
  Status copy_replace(const std::string& from, const std::string& to) override {
    log.push_back("copy " + from + " -> " + to);
    return copy_result;
  }
  void remove_file(const std::string& p) override { log.push_back("rm " + p); }
};

// The default local folder is the one kInstalled lies under, so places(kInstalled) is an installed
// program and places(kExe) is not. 4321 is the process id that turns up later in TOVRA_WAIT_PID
// and after --wipe.
WindowsPlaces places(std::string exe, std::string local = "C:\\Users\\Ann\\AppData\\Local",
                     std::string roaming = "C:\\Users\\Ann\\AppData\\Roaming") {
  return WindowsPlaces{std::move(exe), std::move(local), std::move(roaming), "0.7.7", 4321};
}

const std::string kExe = "D:\\Down loads\\tovra.exe";
const std::string kInstalled = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Tovra\\tovra.exe";

TEST(WindowsSystem, RegisterWritesEveryRowInOrder) {
  RecordingRunner r;
  FakeFiles f;
  WindowsSystem sys(places(kExe), r, f);
  ASSERT_TRUE(sys.register_browser().is_ok());
  // The folder name has a space, so the path must sit in quotes. Windows puts the address or file
  // being opened in place of %1.
  const std::string open = "\"D:\\Down loads\\tovra.exe\" \"%1\"";
  const std::string caps = "HKCU\\Software\\Clients\\StartMenuInternet\\Tovra\\Capabilities";
  const std::vector<Args> want = {
      {"add", "HKCU\\Software\\Classes\\TovraURL", "/ve", "/d", "Tovra URL", "/f"},
      {"add", "HKCU\\Software\\Classes\\TovraURL", "/v", "URL Protocol", "/d", "", "/f"},
      {"add", "HKCU\\Software\\Classes\\TovraURL\\shell\\open\\command", "/ve", "/d", open, "/f"},
      {"add", "HKCU\\Software\\Classes\\TovraHTML", "/ve", "/d", "Tovra HTML Document", "/f"},
      {"add", "HKCU\\Software\\Classes\\TovraHTML\\shell\\open\\command", "/ve", "/d", open, "/f"},
      {"add", "HKCU\\Software\\Clients\\StartMenuInternet\\Tovra", "/ve", "/d", "Tovra", "/f"},
      {"add", caps, "/v", "ApplicationName", "/d", "Tovra", "/f"},
      {"add", caps, "/v", "ApplicationDescription", "/d",
       "A fast, private browser that sleeps tabs you are not using.", "/f"},
      {"add", caps + "\\URLAssociations", "/v", "http", "/d", "TovraURL", "/f"},
      {"add", caps + "\\URLAssociations", "/v", "https", "/d", "TovraURL", "/f"},
      {"add", caps + "\\FileAssociations", "/v", ".html", "/d", "TovraHTML", "/f"},
      {"add", caps + "\\FileAssociations", "/v", ".htm", "/d", "TovraHTML", "/f"},
      {"add", "HKCU\\Software\\Clients\\StartMenuInternet\\Tovra\\shell\\open\\command", "/ve", "/d",
       "\"D:\\Down loads\\tovra.exe\"", "/f"},
      {"add", "HKCU\\Software\\RegisteredApplications", "/v", "Tovra", "/d",
       "Software\\Clients\\StartMenuInternet\\Tovra\\Capabilities", "/f"},
  };
  EXPECT_EQ(r.args_of("reg"), want);
  // The same count as the reg calls means that no other program was run.
  EXPECT_EQ(r.runs.size(), want.size());

  // Without the program's path nothing is written.
  RecordingRunner r2;
  WindowsSystem none(places(""), r2, f);
  none.register_browser().ignore_error();  // the point is that nothing ran
  EXPECT_TRUE(r2.runs.empty());
}

TEST(WindowsSystem, InstallCopiesWritesShortcutAndAppsEntryThenStartsTheCopy) {
  RecordingRunner r;
  FakeFiles f;
  // The apostrophe in the user folder tests the shortcut script: PowerShell ends a single-quoted
  // string at a lone apostrophe, so each one in a path must be doubled.
  WindowsSystem sys(places(kExe, "C:\\Users\\O'Neil\\AppData\\Local", "C:\\Users\\O'Neil\\AppData\\Roaming"), r, f);
  ASSERT_TRUE(sys.install().is_ok());
  const std::string dir = "C:\\Users\\O'Neil\\AppData\\Local\\Programs\\Tovra";
  const std::string t = dir + "\\tovra.exe";
  EXPECT_EQ(f.log, (Args{"mkdir " + dir, "copy " + kExe + " -> " + t}));

  // Stops the test before runs[0] could be read from an empty list.
  ASSERT_GE(r.runs.size(), 10u);
  EXPECT_EQ(r.runs[0].cmd.program, "powershell");
  EXPECT_EQ(r.runs[0].cmd.args,
            (Args{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command",
                  "$s=(New-Object -ComObject WScript.Shell).CreateShortcut('C:\\Users\\O''Neil\\AppData\\Roaming"
                  "\\Microsoft\\Windows\\Start Menu\\Programs\\Tovra.lnk');$s.TargetPath='C:\\Users\\O''Neil"
                  "\\AppData\\Local\\Programs\\Tovra\\tovra.exe';$s.Save()"}));
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovra";
  EXPECT_EQ(r.args_of("reg"),
            (std::vector<Args>{{"add", key, "/v", "DisplayName", "/d", "Tovra", "/f"},
                               {"add", key, "/v", "DisplayVersion", "/d", "0.7.7", "/f"},
                               {"add", key, "/v", "DisplayIcon", "/d", t, "/f"},
                               {"add", key, "/v", "InstallLocation", "/d", dir, "/f"},
                               {"add", key, "/v", "UninstallString", "/d", "\"" + t + "\" --uninstall", "/f"},
                               {"add", key, "/v", "NoModify", "/t", "REG_DWORD", "/d", "1", "/f"},
                               {"add", key, "/v", "NoRepair", "/t", "REG_DWORD", "/d", "1", "/f"}}));
  // The copy registers itself (waited), then is started out of our job, told to wait for us.
  ASSERT_EQ(r.runs.size(), 10u);
  // One shortcut command and seven reg rows take indexes 0 to 7, so this is 8. The copy does the
  // registering, not kExe, so that the open commands name the installed path.
  EXPECT_EQ(r.runs[8].cmd, (Command{t, {"--register"}, {}}));
  EXPECT_FALSE(r.runs[8].detached);
  EXPECT_EQ(r.runs[9].cmd, (Command{t, {}, {{"TOVRA_WAIT_PID", "4321"}}}));
  EXPECT_TRUE(r.runs[9].detached);
}

TEST(WindowsSystem, InstallFromTheInstalledCopyAndItsFailures) {
  {
    RecordingRunner r;
    FakeFiles f;
    WindowsSystem sys(places(kInstalled), r, f);
    EXPECT_TRUE(sys.installed());
    // The program already runs from the target, so there is nothing to copy, and install_self does
    // not start the copy: 1 + 7 + 1 runs, against the ten of install above.
    ASSERT_TRUE(sys.install_self().is_ok());
    EXPECT_EQ(f.log.size(), 1u);  // the folder, no copy
    EXPECT_EQ(r.runs.size(), 9u);  // shortcut, seven apps-list rows, --register
  }
  {
    RecordingRunner r;
    FakeFiles f;
    // A failed copy ends the install before the shortcut and the registry rows, so nothing points
    // at a program that is not there.
    f.copy_result = Status::io_error("Access is denied.");
    WindowsSystem sys(places(kExe), r, f);
    auto got = sys.install();
    EXPECT_EQ(got.message(), "could not copy the program: Access is denied.");
    EXPECT_TRUE(r.runs.empty());
  }
  {
    RecordingRunner r;
    FakeFiles f;
    // Without a local app folder there is no target path, so the install fails before it makes a
    // folder.
    WindowsSystem sys(WindowsPlaces{kExe, std::nullopt, std::nullopt, "0.7.7", 1}, r, f);
    EXPECT_EQ(sys.install_self().status().message(), "no local app folder");
    EXPECT_TRUE(f.log.empty());
  }
}

TEST(WindowsSystem, InstalledComparesTheFolderAsExactText) {
  RecordingRunner r;
  FakeFiles f;
  const struct {
    std::string exe;
    bool installed;
  } cases[] = {
      {kInstalled, true},
      {"C:\\Users\\Ann\\AppData\\Local\\Programs\\tovra\\tovra.exe", false},  // other letter case
      {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Tovra\\sub\\tovra.exe", false},
      {kExe, false},
  };
  // Only the folder that directly holds the program counts, so a subfolder of the install folder
  // is not installed.
  for (const auto& c : cases) EXPECT_EQ(WindowsSystem(places(c.exe), r, f).installed(), c.installed) << c.exe;
  // The path is the installed one, but without a local folder there is nothing to compare it with.
  EXPECT_FALSE(WindowsSystem(WindowsPlaces{kInstalled, std::nullopt, std::nullopt, "", 1}, r, f).installed());
}

TEST(WindowsSystem, UninstallRemovesEverythingAndTheFolderOnlyFromInside) {
  // One round runs from the installed copy and one from elsewhere; the registry rows and the
  // shortcut must go in both.
  for (const std::string& exe : {kInstalled, kExe}) {
    RecordingRunner r;
    FakeFiles f;
    WindowsSystem sys(places(exe), r, f);
    ASSERT_TRUE(sys.uninstall().is_ok());
    // RegisteredApplications is shared with other programs, so only the Tovra value in it is
    // deleted, while the other four keys go whole.
    EXPECT_EQ(r.args_of("reg"),
              (std::vector<Args>{
                  {"delete", "HKCU\\Software\\Classes\\TovraURL", "/f"},
                  {"delete", "HKCU\\Software\\Classes\\TovraHTML", "/f"},
                  {"delete", "HKCU\\Software\\Clients\\StartMenuInternet\\Tovra", "/f"},
                  {"delete", "HKCU\\Software\\RegisteredApplications", "/v", "Tovra", "/f"},
                  {"delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovra", "/f"}}));
    EXPECT_EQ(f.log, (Args{"rm C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tovra.lnk"}));
    const auto cmd = r.args_of("cmd");
    // Windows does not delete a running program, so the folder is left to a cmd that outlives us.
    // Three pings take about two seconds, and & then runs rmdir whatever ping returned.
    if (exe == kInstalled) {
      ASSERT_EQ(cmd.size(), 1u);
      EXPECT_EQ(cmd[0], (Args{"/c", "(ping -n 3 127.0.0.1 >nul & rmdir /s /q "
                                    "\"C:\\Users\\Ann\\AppData\\Local\\Programs\\Tovra\")"}));
      // Waiting for this command would keep our program running and its folder in use.
      EXPECT_TRUE(r.runs.back().detached);
    } else {
      EXPECT_TRUE(cmd.empty());
    }
  }
}

TEST(WindowsSystem, DefaultBrowserOpensTheSettingsPageAndWipeStartsOurselves) {
  RecordingRunner r;
  FakeFiles f;
  WindowsSystem sys(places(kExe), r, f);
  ASSERT_TRUE(sys.make_default_browser().is_ok());
  // The 14 reg rows of register_browser plus explorer.exe. The page is opened last, when the rows
  // that make the browser a choice are in place.
  EXPECT_EQ(r.runs.size(), 15u);
  EXPECT_EQ(r.runs.back().cmd, (Command{"explorer.exe", {"ms-settings:defaultapps"}, {}}));
  EXPECT_TRUE(r.runs.back().detached);

  ASSERT_TRUE(sys.start_wipe("C:\\Users\\Ann\\AppData\\Local\\Tovra").is_ok());
  // Our own program is started again, detached so that it can go on after we exit. It gets the
  // folder to wipe and our process id to wait for.
  EXPECT_EQ(r.runs.back().cmd,
            (Command{kExe, {"--wipe", "C:\\Users\\Ann\\AppData\\Local\\Tovra", "4321"}, {}}));
  EXPECT_TRUE(r.runs.back().detached);
  EXPECT_EQ(windows_profile_dir("C:\\D"), "C:\\D\\profile\\EBWebView\\Default");
  // A fixed count, so adding or dropping a wiped entry means changing this number too.
  EXPECT_EQ(windows_wipe_entries().size(), 19u);
}

TEST(WindowsPaths, ComponentHelpers) {
  // Either slash, also repeated, separates components, but letter case still counts.
  EXPECT_TRUE(win_same_path("C:\\a\\b.exe", "C:/a//b.exe"));
  EXPECT_FALSE(win_same_path("C:\\a\\b.exe", "C:\\A\\b.exe"));
  EXPECT_TRUE(win_path_inside("C:\\P\\Tovra\\tovra.exe", "C:\\P\\Tovra\\"));
  // Whole components are compared, so Tovra2 is not inside Tovra although the text starts the
  // same.
  EXPECT_FALSE(win_path_inside("C:\\P\\Tovra2\\tovra.exe", "C:\\P\\Tovra"));
  // An empty folder contains nothing; otherwise an unknown folder would match every path.
  EXPECT_FALSE(win_path_inside("C:\\P\\tovra.exe", ""));
  EXPECT_EQ(win_parent("C:\\P\\x.exe"), "C:\\P");
}

}  // namespace
}  // namespace tovra
