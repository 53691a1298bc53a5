#pragma once
// A loopback HTTP server for the end-to-end tests: fixed pages, slow bodies,
// and a record of every request.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tovra::e2e {

struct HttpRequest {
  std::string method;
  std::string path;  // with the query
  std::map<std::string, std::string> headers;  // names lower-cased
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A slow body: `trickle` bytes after each `pause`, on a connection of its
  // own so other requests are answered meanwhile. 0: all at once.
  std::size_t trickle = 0;
  std::chrono::milliseconds pause{0};
};

// Serves fixed pages on 127.0.0.1 and remembers every request.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  int port() const { return port_; }
  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port>" + path
  void route(const std::string& path, HttpResponse r);
  std::vector<HttpRequest> requests() const;
  // True when some request's path (query included) begins with `prefix`.
  bool saw(const std::string& prefix) const;

 private:
  void serve();
  void answer(int fd);
  void write_all(int fd, const std::string& head, const HttpResponse& resp);
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::map<std::string, HttpResponse> routes_;  // GUARDED_BY(mu_)
  std::vector<HttpRequest> seen_;               // GUARDED_BY(mu_)
  std::vector<std::thread> slow_;               // the serving thread's only
  std::thread thread_;
};

// A listening socket on 127.0.0.1 at a port the system picks; the socket
// and the port, or -1 and 0 when none could be made.
std::pair<int, int> listen_on_loopback();

// A 200 text/html response.
HttpResponse html(std::string body);

// Every request the server saw, one per line, for failure messages.
std::string dump(const HttpServer& http);

// The query strings of every request to `path` ("/dpr" -> {"1.25", ...}).
std::vector<std::string> queries(const HttpServer& http, const std::string& path);

}  // namespace tovra::e2e
