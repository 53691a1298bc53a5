#pragma once
// A loopback server that speaks https and plain http on one port, as a site
// does on 443 and 80 under one name: the browser's https upgrade keeps the
// port, so both forms of an address reach this one socket. Every https
// request is answered with a redirect to the same address over http; every
// plain request with a small page.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace tovra::e2e {

class DowngradingServer {
 public:
  DowngradingServer();  // a fresh self-signed certificate per server
  ~DowngradingServer();
  int port() const { return port_; }
  std::size_t https_requests() const { return https_.load(); }
  std::size_t http_requests() const { return http_.load(); }

 private:
  struct Tls;
  void serve();
  void answer(int fd);
  std::unique_ptr<Tls> tls_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> https_{0}, http_{0};
  std::thread thread_;
};

}  // namespace tovra::e2e
