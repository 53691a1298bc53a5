// The Passwords section of the settings page in the real window: the saved
// sign-ins listed without their passwords, one shown by a click on Show, in
// both themes; and a web page that tries to read the list or send the
// section's commands gets nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "core/vault.h"
#include "data/password_store.h"
#include "e2e/harness.h"
#include "platform/linux/key_protector_linux.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSettings = "http://tovra.localhost/settings#passwords";

// What a web page tries: read the list, send every command of the section.
constexpr const char* kProbes = R"JS(
const rep = (k, v) => { new Image().src = '/report?' + k + '=' + encodeURIComponent(v); };
for (const [k, u] of [['tovra', 'tovra://tovra.localhost/data/passwords'], ['http', 'http://tovra.localhost/data/passwords']])
  fetch(u).then(r => r.text()).then(t => rep(k, 'READ ' + t.length), () => rep(k, 'blocked'));
const send = (o) => {
  const t = JSON.stringify(o);
  try { window.ipc.postMessage(t); } catch (e) {}
  window.dispatchEvent(new CustomEvent('__tovra_ipc', {detail: t}));
};
for (const o of [{t: 'pw_show', o: 'https://accounts.example.com', u: 'ada'}, {t: 'pw_export'}, {t: 'pw_import'},
                 {t: 'pw_del', o: 'https://accounts.example.com', u: 'ada'}, {t: 'pw_clear'},
                 {t: 'pw_ask', o: 'https://bank.example.net'},
                 {t: 'clear_data', range: 'all', what: ['passwords']}])
  send(o);
setTimeout(() => rep('done', '1'), 1500);
)JS";

void seal_logins(const TempDir& dir) {
  linux_platform::LinuxKeyProtector protector(dir.path() + "/config",
                                              linux_platform::LinuxKeyProtector::SecretService::kNever);
  const std::string data = dir.sub("data");
  Vault vault(data, protector);
  LoginFile file;
  file.logins = {{"https://accounts.example.com", "ada", "correct horse", 1767000000, 1767000000, 1767225600},
                 {"https://accounts.example.com", "bob@example.com", "hunter2", 1767000000, 1767000000, 0},
                 {"https://shop.example.org:8443", "", "p@ss, \"quoted\"", 1767000000, 1767000000, 1767312000}};
  file.never = {"https://bank.example.net"};
  ASSERT_TRUE(vault.write_sealed(files::join(data, "passwords.json"), serialize_logins(file)).is_ok());
}

std::size_t logins_kept(const TempDir& dir, const Browser& b) {
  const auto text = read_data_file(dir, b.data_dir(), "passwords.json");
  const auto file = text ? parse_logins(*text) : std::nullopt;
  return file ? file->logins.size() + file->never.size() : 0;
}

void open_settings(Input& in, const Browser& b) {
  in.press(XK_l, {XK_Control_L});
  std::this_thread::sleep_for(400ms);
  in.type("tovra://settings#passwords");
  in.press(XK_Return);
  ASSERT_TRUE(b.wait_trace([](const std::string& l) { return l.starts_with("tab 1 done http://tovra.localhost/settings"); },
                           15s))
      << b.trace_text();
  std::this_thread::sleep_for(1500ms);
}

// Settings > Passwords in a 1280 x 800 window: the first row's Show button,
// where its password is drawn, and the Export button.
constexpr int kShowX = 962, kFirstRowY = 268;
constexpr int kSecretX = 800, kSecretW = 110, kSecretH = 24;
constexpr int kExportX = 1041, kExportY = 520, kImportY = 595;

TEST(SavedPasswords, AWebPageCannotReadOrChangeThemAndTheSectionShowsOneOnRequest) {
  XServer x{1280, 800};
  ASSERT_TRUE(x.ok());
  Input in{x};
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  HttpServer http;
  http.route("/evil", html(solid_page("Evil", "#303030", kProbes)));
  http.route("/report", html(""));
  TempDir dir;
  write_settings(dir, "{\"block_ads\":false,\"theme\":\"light\"}");
  seal_logins(dir);
  const std::string evil = http.url("/evil");
  {
    Browser b(x, dir, {{"TOVRA_START", evil}});
    ASSERT_TRUE(eventually([&] { return http.saw("/report?done"); }, 40s)) << b.output();
    EXPECT_TRUE(http.saw("/report?tovra=blocked"));
    EXPECT_TRUE(http.saw("/report?http=blocked"));
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "pw-painted.png"), 640, 400, "303030", 15s));

    open_settings(in, b);
    ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-passwords-light.png")));
    for (const auto& line : b.trace()) EXPECT_EQ(line.find("passwords:"), std::string::npos) << line;

    const std::string shot = shot_path(dir, "pw-row.png");
    auto secret = [&] {
      return x.screenshot(shot) ? region_signature(shot, kSecretX, kFirstRowY - kSecretH / 2, kSecretW, kSecretH)
                                : std::string();
    };
    const std::string hidden = secret();
    in.click(kShowX, kFirstRowY);
    ASSERT_TRUE(eventually([&] { return secret() != hidden; }, 10s)) << "Show showed nothing";
    ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-passwords-shown-light.png")));
    in.click(kShowX, kFirstRowY);  // now Hide
    EXPECT_TRUE(eventually([&] { return secret() == hidden; }, 10s)) << "Hide left the password on screen";

    // Export through the system's save picker: a name typed there, the file
    // written for this user only.
    const std::string out = files::join(dir.path(), "export.csv");
    // The picker covers the middle of the window once it is up.
    auto middle = [&] { return x.screenshot(shot) ? region_signature(shot, 330, 160, 600, 380) : std::string(); };
    auto pick = [&](int y, const std::string& name) {
      const std::string before = middle();
      in.click(kExportX, y);
      ASSERT_TRUE(eventually([&] { return middle() != before; }, 15s)) << "no picker came up";
      std::this_thread::sleep_for(500ms);
      in.press(XK_a, {XK_Control_L});
      in.type(name);
      in.press(XK_Return);
    };
    pick(kExportY, out);
    ASSERT_TRUE(eventually([&] { return files::exists(out); }, 15s)) << b.trace_text();
    EXPECT_EQ(logins_from_csv(files::read(out).value_or("")).value_or(std::vector<SavedLogin>{}).size(), 3u);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-passwords-exported-light.png")));

    // Import through the open picker: what is new is added.
    const std::string in_csv = files::join(dir.path(), "import.csv");
    ASSERT_TRUE(files::write(in_csv, "name,url,username,password\nnew,https://new.example.com/login,nia,n3w\n").is_ok());
    pick(kImportY, in_csv);
    ASSERT_TRUE(b.wait_trace_line("passwords: imported 1 of 1", 15s)) << b.trace_text();
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-passwords-imported-light.png")));
    in.press(XK_q, {XK_Control_L});
    ASSERT_TRUE(b.wait_exit(20s)) << b.trace_text();
    EXPECT_EQ(logins_kept(dir, b), 5u) << "the imported one added, and the web page's commands changed nothing";
    for (const auto& line : b.trace()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  }
  write_settings(dir, "{\"block_ads\":false,\"theme\":\"dark\",\"lang\":\"nb\"}");
  Browser b(x, dir, {{"TOVRA_START", http.url("/report?dark")}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + http.url("/report?dark"))) << b.output();
  std::this_thread::sleep_for(800ms);
  open_settings(in, b);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "settings-passwords-dark-nb.png")));
}

}  // namespace
}  // namespace tovra::e2e
