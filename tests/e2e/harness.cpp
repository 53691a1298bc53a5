#include "e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// ---- HttpServer ----

HttpServer::HttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 64) != 0)
    return;
  socklen_t len = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& t : slow_) t.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::route(const std::string& path, HttpResponse r) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[path] = std::move(r);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

bool HttpServer::saw(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& r : seen_)
    if (r.path.rfind(prefix, 0) == 0) return true;
  return false;
}

void HttpServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    answer(fd);
  }
}

void HttpServer::answer(int fd) {
  std::string in;
  char buf[4096];
  while (in.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    ssize_t n = ::poll(&p, 1, 2000) > 0 ? ::read(fd, buf, sizeof buf) : -1;
    if (n <= 0) {
      ::close(fd);
      return;
    }
    in.append(buf, static_cast<std::size_t>(n));
  }
  HttpRequest req;
  std::istringstream lines(in.substr(0, in.find("\r\n\r\n")));
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  first >> req.method >> req.path;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    req.headers[name] = value;
  }
  HttpResponse resp{404, "text/plain", "not found", {}};
  {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(req);
    std::string bare = req.path.substr(0, req.path.find('?'));
    if (auto it = routes_.find(bare); it != routes_.end()) resp = it->second;
  }
  std::ostringstream out;
  out << "HTTP/1.1 " << resp.status << " X\r\nContent-Type: " << resp.content_type
      << "\r\nContent-Length: " << resp.body.size() << "\r\nConnection: close\r\nCache-Control: no-store\r\n";
  for (const auto& [k, v] : resp.headers) out << k << ": " << v << "\r\n";
  out << "\r\n";
  if (resp.trickle == 0) {
    write_all(fd, out.str(), resp);
  } else {
    slow_.emplace_back([this, fd, head = out.str(), resp] { write_all(fd, head, resp); });
  }
}

// Writes and closes; a slow body stops when the server stops or the peer
// goes away (a cancelled download).
void HttpServer::write_all(int fd, const std::string& head, const HttpResponse& resp) {
  auto put = [fd](const char* p, std::size_t n) {
    while (n > 0) {
      ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  };
  bool ok = put(head.data(), head.size());
  const std::size_t step = resp.trickle == 0 ? resp.body.size() : resp.trickle;
  for (std::size_t off = 0; ok && off < resp.body.size() && !stop_; off += step) {
    if (off > 0 && resp.trickle > 0) std::this_thread::sleep_for(resp.pause);
    ok = put(resp.body.data() + off, std::min(step, resp.body.size() - off));
  }
  ::close(fd);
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

std::string dump(const HttpServer& http) {
  std::string out = "requests:\n";
  for (const auto& r : http.requests()) out += r.method + " " + r.path + "\n";
  return out;
}

// ---- XServer ----

XServer::XServer(int width, int height) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd_arg = std::to_string(fds[1]);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd_arg.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string num;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  ::close(fds[0]);
  if (!num.empty()) display_ = std::atoi(num.c_str());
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

HttpResponse html(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

std::string solid_page(const std::string& title, const std::string& css_colour, const std::string& extra_script) {
  return "<!doctype html><html><head><title>" + title + "</title><style>html,body{margin:0;height:100%;background:" +
         css_colour + "}</style></head><body><script>" + extra_script + "</script></body></html>";
}

}  // namespace tovra::e2e
