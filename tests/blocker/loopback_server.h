/*
 * Serves connections on one background thread, which the constructor starts and the destructor
 * stops. The thread notes the path of a request, then replies from the routes, or with a 404 for a
 * path they lack. The routes stay unchanged while it runs and need no lock; the noted paths are
 * shared with the test and guarded by a mutex.
 */
#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 for download tests: fixed replies by
// path, one connection at a time, and a record of the paths asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovra::testing {

class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };

  explicit LoopbackServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname then reads it back for base().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackServer() {
    // The order matters: run() uses the socket, so it must have ended before the close. An idle
    // loop sees the flag within about 50 ms.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mu_);
    return paths_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4.
      std::size_t a = req.find(' '), b = req.find(' ', a + 1);
      std::string path = a == std::string::npos ? "" : req.substr(a + 1, b - a - 1);
      {
        // Noted before the reply goes out, so a client that has its answer finds its path in
        // paths().
        std::lock_guard lock(mu_);
        paths_.push_back(path);
      }
      Reply r{404, "missing"};
      if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
      std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Length: " +
                         std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
      std::string out = head + r.body;
      std::size_t off = 0;
      while (off < out.size()) {
        // One write may take only part of a large body, so the rest is sent from off.
        ssize_t n = ::write(c, out.data() + off, out.size() - off);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      ::close(c);
    }
  }

  std::map<std::string, Reply> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace tovra::testing
