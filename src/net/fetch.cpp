#include "net/fetch.h"

#include <curl/curl.h>

#include <mutex>

#include "core/url.h"

namespace tovra::net {
namespace {

struct Sink {
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
  const std::atomic<bool>* cancel = nullptr;
};

std::size_t on_data(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * n;
  if (bytes > sink->max - sink->body.size()) {
    sink->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* sink = static_cast<Sink*>(user);
  return sink->cancel && sink->cancel->load() ? 1 : 0;
}

}  // namespace

bool is_loopback_http(const std::string& url) {
  // Read with the program's one address parser, then compared whole: a
  // prefix test takes "http://127.0.0.1:1@evil.example/" (a user part) or
  // "http://127.0.0.1.evil.example/" (a longer name) for this machine.
  const UrlParts u = parse_url(url);
  if (!u.has_host() || !equals_lower(u.scheme, "http")) return false;
  // A user part is never needed here, and where parsers disagree about
  // one is where a host is smuggled.
  if (!u.userinfo.empty() || url.find('@') != std::string::npos) return false;
  for (char c : u.port)
    if (c < '0' || c > '9') return false;
  // Nothing in the authority but the host and its port: the reading skips
  // what follows an IPv6 literal's "]" ("[::1].evil.example").
  const std::size_t start = u.scheme.size() + 3;
  const std::size_t end = static_cast<std::size_t>(u.rest.data() - url.data());
  const std::size_t port_len = u.port.empty() ? 0 : u.port.size() + 1;
  if (end < start || end - start != u.host.size() + port_len) return false;
  const std::string host = u.lower_host();
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

CurlFetcher::CurlFetcher() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

CurlFetcher::~CurlFetcher() {
  if (curl_) curl_easy_cleanup(curl_);
}

Result<std::string> CurlFetcher::get(const std::string& url, const FetchRules& rules) {
  if (!curl_) return Status::unavailable("the HTTPS client could not start");
  // Each request sets every option it needs; the connections stay.
  curl_easy_reset(curl_);
  Sink sink;
  sink.max = rules.max_bytes;
  sink.cancel = rules.cancel;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, rules.timeout_s);
  curl_easy_setopt(curl_, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 5L);
  // Plain http only towards this machine, so a test server can play the
  // real one; a redirect never leaves https.
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, is_loopback_http(url) ? "http" : "https");
  curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rules.max_bytes));
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &sink);
  const CURLcode rc = curl_easy_perform(curl_);
  // The buffer dies with this call.
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
  if (sink.too_large)
    return Status::unavailable("the reply is larger than " + std::to_string(rules.max_bytes) + " bytes");
  if (rc != CURLE_OK) return Status::unavailable(error[0] ? error : curl_easy_strerror(rc));
  return std::move(sink.body);
}

}  // namespace tovra::net
