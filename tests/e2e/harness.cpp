#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/files.h"

extern char** environ;

namespace tovra::e2e {
namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// ---- TempDir ----

TempDir::TempDir() {
  const char* base = std::getenv("TOVRA_TEST_TMP");
  std::string root = base && *base ? base : "/tmp";
  fs::create_directories(root);
  std::string tmpl = root + "/tovra-e2e-XXXXXX";
  if (char* p = ::mkdtemp(tmpl.data())) path_ = p;
}

TempDir::~TempDir() {
  if (std::getenv("TOVRA_E2E_KEEP") || path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::sub(const std::string& name) const {
  std::string p = path_ + "/" + name;
  fs::create_directories(p);
  return p;
}

int colours(const std::string& png, int x, int y, int w, int h) {
  const std::string cmd = "convert '" + png + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                          std::to_string(x) + "+" + std::to_string(y) + " +repage -format '%k' info: 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return 0;
  int n = 0;
  if (std::fscanf(f, "%d", &n) != 1) n = 0;
  ::pclose(f);
  return n;
}

std::string shot_path(const TempDir& dir, const std::string& name) {
  const char* keep = std::getenv("TOVRA_TEST_TMP");
  return (keep && *keep ? std::string(keep) : dir.path()) + "/" + name;
}


// ---- XServer ----

namespace {

// The pid in an X server's lock file, or -1.
pid_t lock_owner(int display) {
  std::ifstream in("/tmp/.X" + std::to_string(display) + "-lock");
  long pid = -1;
  return (in >> pid) ? static_cast<pid_t>(pid) : -1;
}

// Whether the server's socket takes a connection.
bool accepts(int display) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// A display number of our own choosing, held by the server's lock file.
// (Letting the server choose, with -displayfd, takes no lock: a server
// started at the same moment, here or in another network namespace, could
// then take over the same number's socket and leave this one unreachable.)
XServer::XServer(int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  for (int attempt = 0; attempt < 40 && display_ < 0; ++attempt) {
    const int n = 100 + static_cast<int>((static_cast<unsigned>(::getpid()) * 31u + attempt * 97u) % 800u);
    if (lock_owner(n) > 0) continue;
    const std::string name = ":" + std::to_string(n);
    const pid_t pid = ::fork();
    if (pid == 0) {
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool exited = false;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;  // the number was taken after all
        break;
      }
      if (lock_owner(n) == pid && accepts(n)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (exited) continue;
    if (lock_owner(n) != pid || !accepts(n)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      continue;
    }
    pid_ = pid;
    display_ = n;
  }
}

XServer::~XServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool XServer::screenshot(const std::string& path) const {
  const std::string cmd = "import -display " + display() + " -window root '" + path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 && files::exists(path);
}

std::string pixel(const std::string& png, int x, int y) {
  const std::string cmd = "convert '" + png + "' -format '%[hex:p{" + std::to_string(x) + "," +
                          std::to_string(y) + "}]' info: 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return "";
  char buf[64] = {0};
  std::string out;
  if (std::fgets(buf, sizeof buf, f)) out = buf;
  ::pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (out.size() > 6) out = out.substr(0, 6);  // drop an alpha byte
  return out;
}

bool wait_pixel(const XServer& x, const std::string& shot, int px, int py, const std::string& colour,
                std::chrono::milliseconds timeout) {
  return eventually([&] { return x.screenshot(shot) && pixel(shot, px, py) == colour; }, timeout);
}

std::string region_signature(const std::string& png, int x, int y, int w, int h) {
  const std::string cmd = "convert '" + png + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                          std::to_string(x) + "+" + std::to_string(y) + " +repage -format '%#' info: 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return "";
  char buf[128] = {0};
  std::string out;
  if (std::fgets(buf, sizeof buf, f)) out = buf;
  ::pclose(f);
  return out;
}

// ---- Browser ----

namespace {

// A loopback port with nothing behind it: connections fail at once.
constexpr const char* kNowhere = "http://127.0.0.1:9";

std::string browser_binary() {
  if (const char* b = std::getenv("TOVRA_E2E_BINARY"); b && *b) return b;
  return TOVRA_E2E_BINARY;
}

}  // namespace

Browser::Browser(const XServer& x, const TempDir& dir, std::map<std::string, std::string> env,
                 std::vector<std::string> args) {
  data_dir_ = dir.sub("data");
  tmp_dir_ = dir.sub("tmp");
  log_path_ = dir.path() + "/browser.log";
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto it = vars.begin(); it != vars.end();)
    it = it->first.rfind("TOVRA_", 0) == 0 && it->first != "TOVRA_TEST_TMP" ? vars.erase(it) : std::next(it);
  vars["DISPLAY"] = x.display();
  vars["TOVRA_DATA"] = data_dir_;
  vars["TOVRA_TRACE"] = "1";
  vars["TOVRA_TEST_HOOKS"] = "1";  // the scripted-run hooks answer only to this
  vars["TMPDIR"] = tmp_dir_;  // the trace file lives in the temporary folder
  vars["HOME"] = dir.sub("home");
  vars["XDG_CONFIG_HOME"] = dir.sub("config");
  vars["XDG_DATA_HOME"] = dir.sub("xdg-data");
  vars["XDG_CACHE_HOME"] = dir.sub("xdg-cache");
  vars["XDG_RUNTIME_DIR"] = dir.sub("runtime");
  ::chmod(vars["XDG_RUNTIME_DIR"].c_str(), 0700);
  // The browser chooses its rendering path itself (software under Xvfb);
  // nothing here may choose it for it.
  vars.erase("QT_QUICK_BACKEND");
  vars.erase("QTWEBENGINE_CHROMIUM_FLAGS");
  vars.erase("TOVRA_RENDERING");
  if (::geteuid() == 0) vars["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
  // Nothing leaves the machine: the update check and the list downloads go
  // to a loopback port where nothing listens, unless a test serves them.
  vars["TOVRA_UPDATE_BASE"] = kNowhere;
  vars["TOVRA_LIST_BASE"] = kNowhere;
  for (auto& [k, v] : env) {
    if (v == "<unset>") vars.erase(k);
    else vars[k] = v;
  }
  if (!vars.count("TOVRA_DATA")) data_dir_ = vars["XDG_DATA_HOME"] + "/Tovra";
  // No filter-list downloads from the internet unless a test asks for blocking.
  files::make_dirs(data_dir_);
  if (!files::exists(files::join(data_dir_, "settings.json"))) {
    EXPECT_TRUE(files::write(files::join(data_dir_, "settings.json"), "{\"block_ads\":false}").is_ok());
  }

  std::vector<std::string> env_store;
  for (auto& [k, v] : vars) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store{browser_binary()};
  for (auto& a : args) argv_store.push_back(a);
  std::vector<char*> argv;
  for (auto& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

Browser::~Browser() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Browser::trace_path() const { return tmp_dir_ + "/tovra-trace.txt"; }

std::string Browser::trace_text() const {
  std::string out;
  for (const auto& l : trace()) out += l + "\n";
  return out;
}

std::vector<std::string> Browser::trace() const {
  std::vector<std::string> out;
  std::ifstream in(trace_path());
  std::string line;
  while (std::getline(in, line)) {
    auto p = line.find(" ms ");
    out.push_back(p == std::string::npos ? line : line.substr(p + 4));
  }
  return out;
}

bool Browser::wait_trace(const std::function<bool(const std::string&)>& pred,
                         std::chrono::milliseconds timeout) const {
  return eventually(
      [&] {
        for (const auto& l : trace())
          if (pred(l)) return true;
        return false;
      },
      timeout);
}

bool Browser::wait_trace_line(const std::string& exact, std::chrono::milliseconds timeout) const {
  return wait_trace([&](const std::string& l) { return l == exact; }, timeout);
}

std::optional<int> Browser::wait_exit(std::chrono::milliseconds timeout) {
  if (reaped_) return std::nullopt;
  int status = 0;
  bool done = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
  if (!done) return std::nullopt;
  reaped_ = true;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

bool Browser::running() {
  if (reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

std::string Browser::output() const { return files::read(log_path_).value_or(""); }


void write_settings(const TempDir& dir, const std::string& json) {
  ASSERT_TRUE(files::write(files::join(dir.sub("data"), "settings.json"), json).is_ok()) << json;
}

void prepare_lists(const TempDir& dir, const std::string& rules, const std::string& resources) {
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  write_settings(dir, "{\"block_ads\":true}");
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: e2e\n" + rules + std::string(1100, '!') + "\n")
                  .is_ok());
  if (!resources.empty()) {
    ASSERT_TRUE(files::write(files::join(data, "lists/resources.json"), resources).is_ok());
  }
}

std::string solid_page(const std::string& title, const std::string& css_colour, const std::string& extra_script) {
  return "<!doctype html><html><head><title>" + title + "</title><style>html,body{margin:0;height:100%;background:" +
         css_colour + "}</style></head><body><script>" + extra_script + "</script></body></html>";
}

}  // namespace tovra::e2e
