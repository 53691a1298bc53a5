#include "e2e/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <tuple>

namespace tovra::e2e {

std::pair<int, int> listen_on_loopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return {-1, 0};
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return {fd, ntohs(a.sin_port)};
}

HttpServer::HttpServer() {
  std::tie(listen_fd_, port_) = listen_on_loopback();
  if (listen_fd_ >= 0) thread_ = std::thread([this] { serve(); });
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

std::string dump(const HttpServer& http) {
  std::string out = "requests:\n";
  for (const auto& r : http.requests()) out += r.method + " " + r.path + "\n";
  return out;
}

std::vector<std::string> queries(const HttpServer& http, const std::string& path) {
  std::vector<std::string> out;
  for (const auto& r : http.requests())
    if (r.path.rfind(path + "?", 0) == 0) out.push_back(r.path.substr(path.size() + 1));
  return out;
}

HttpResponse html(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

}  // namespace tovra::e2e
