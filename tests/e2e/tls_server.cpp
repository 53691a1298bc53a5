/*
 * One background thread accepts loopback connections one at a time and picks the protocol for each
 * from its first byte. Both branches share the same head reader, which takes the actual read call
 * as a parameter, and each adds to its own atomic counter, so a test can read the counts while the
 * thread runs. The TLS context is built before the thread starts and freed only after the thread
 * has been joined.
 */
#include "e2e/tls_server.h"

#include <tuple>

#include "e2e/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace tovra::e2e {

struct DowngradingServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

namespace {

// The request head, or "" when the peer sent none in time.
template <typename Read>
std::string read_head(Read read) {
  std::string in;
  char buf[4096];
  // Stops at the blank line or once 64 KiB have arrived, so an oversized head comes back without
  // its end.
  while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
    const int n = read(buf, static_cast<int>(sizeof buf));
    if (n <= 0) return {};
    in.append(buf, static_cast<std::size_t>(n));
  }
  return in;
}

// The name must be given in lower case, since only the received side is lowered. The search starts
// at the first line break, which skips the request line; a missing header gives "".
std::string header(const std::string& head, std::string_view name) {
  for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
    const std::size_t end = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    at = end;
    if (line.size() > name.size() && line[name.size()] == ':') {
      bool same = true;
      for (std::size_t i = 0; i < name.size(); ++i)
        same = same && std::tolower(static_cast<unsigned char>(line[i])) == name[i];
      if (same) return line.substr(line.find_first_not_of(' ', name.size() + 1));
    }
  }
  return {};
}

std::string target(const std::string& head) {
  // For "GET /page HTTP/1.1" the spaces are at 3 and 9, so five characters from 4 give "/page".
  const std::size_t a = head.find(' '), b = head.find(' ', a + 1);
  return a == std::string::npos || b == std::string::npos ? "/" : head.substr(a + 1, b - a - 1);
}

SSL_CTX* self_signed_context() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("loopback"), -1,
                             -1, 0);
  // Issuer equal to subject makes it self-signed. Signing comes last because the signature covers
  // the fields set above.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to both, so the local ones can go.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

}  // namespace

DowngradingServer::DowngradingServer() : tls_(std::make_unique<Tls>()) {
  tls_->ctx = self_signed_context();
  std::tie(listen_fd_, port_) = listen_on_loopback();
  if (listen_fd_ < 0) return;
  thread_ = std::thread([this] { serve(); });
}

DowngradingServer::~DowngradingServer() {
  stop_ = true;
  // Join before closing: the thread still polls and accepts on this socket.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void DowngradingServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stop_ when nobody connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void DowngradingServer::answer(int fd) {
  pollfd p{fd, POLLIN, 0};
  unsigned char first = 0;
  // Peeking leaves the byte queued, so the handshake or the plain read still sees the whole
  // request.
  if (::poll(&p, 1, 2000) <= 0 || ::recv(fd, &first, 1, MSG_PEEK) != 1) return;
  if (first != 0x16) {  // not a TLS handshake: plain http
    const std::string head = read_head([fd](char* b, int n) {
      pollfd q{fd, POLLIN, 0};
      return ::poll(&q, 1, 2000) > 0 ? static_cast<int>(::read(fd, b, static_cast<std::size_t>(n))) : -1;
    });
    if (head.empty()) return;
    ++http_;
    const std::string body = "<!doctype html><title>plain http</title><body>served over http</body>";
    const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
    [[maybe_unused]] auto w = ::write(fd, out.data(), out.size());
    return;
  }
  SSL* ssl = SSL_new(tls_->ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    const std::string head = read_head([ssl](char* b, int n) { return SSL_read(ssl, b, n); });
    if (!head.empty()) {
      ++https_;
      // The Host header carries the port, so "downgrade.example:4000" with "/page" redirects to
      // http on that same port.
      const std::string out = "HTTP/1.1 301 Moved Permanently\r\nLocation: http://" + header(head, "host") +
                              target(head) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, out.data(), static_cast<int>(out.size()));
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

}  // namespace tovra::e2e
