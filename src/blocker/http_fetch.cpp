/*
 * Downloads one address at a time into memory through a single libcurl handle. get() points the
 * handle at a Sink on its own stack, curl_easy_perform fills that through on_data, and the body is
 * handed out only when transfer, size and status all pass. The handle and its options live on
 * between calls, so one object must not run two requests at once.
 */
#include "blocker/http_fetch.h"

#include <curl/curl.h>

#include <mutex>

namespace tovra::blocker {
namespace {

struct Sink {
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t n, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  std::size_t bytes = size * n;
  // Checked before the append: a body of exactly max bytes passes, and the string does not grow
  // beyond that.
  if (sink->body.size() + bytes > sink->max) {
    sink->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

}  // namespace

CurlFetcher::CurlFetcher() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

CurlFetcher::~CurlFetcher() {
  if (curl_) curl_easy_cleanup(curl_);
}

std::optional<std::string> CurlFetcher::get(const std::string& url, std::size_t max_bytes) {
  if (!curl_) return std::nullopt;
  Sink sink;
  sink.max = max_bytes;
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 10L);
  // The first request may be plain http only for loopback test servers; a
  // redirect never leaves https.
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(curl_);
  if (rc != CURLE_OK || sink.too_large) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  // libcurl reports a 404 as a successful transfer, so the status needs its own test.
  if (status >= 400) return std::nullopt;
  return std::move(sink.body);
}

}  // namespace tovra::blocker
