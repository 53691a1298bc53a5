#pragma once
// The HTTPS GET behind the filter-list refresh and the updater.
#include <atomic>
#include <cstddef>
#include <string>

#include "core/status.h"

typedef void CURL;

namespace tovra::net {

// What one use of the fetcher allows.
struct FetchRules {
  std::size_t max_bytes = 0;  // a longer body fails
  long timeout_s = 60;        // bounds the whole request, redirects included
  // A transfer in progress aborts soon after `*cancel` becomes true; never
  // when null. REQUIRES: outlives the call.
  const std::atomic<bool>* cancel = nullptr;
};

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // The whole body, or unavailable with the client's error text (a 4xx or
  // 5xx reply is a failure). Thread: any; one call at a time per object.
  virtual Result<std::string> get(const std::string& url, const FetchRules& rules) = 0;
};

// libcurl, one handle for the object's life so that the requests of one pass
// reuse their connections. https only, redirects included, except that a
// URL whose host is the loopback address may be plain http (a local test
// server); a redirect never leaves https.
class CurlFetcher final : public Fetcher {
 public:
  CurlFetcher();
  ~CurlFetcher() override;
  CurlFetcher(const CurlFetcher&) = delete;
  CurlFetcher& operator=(const CurlFetcher&) = delete;
  Result<std::string> get(const std::string& url, const FetchRules& rules) override;

 private:
  CURL* curl_ = nullptr;
};

// True for "http://127.0.0.1[:port]/...", "http://[::1]..." and "http://localhost...".
bool is_loopback_http(const std::string& url);

}  // namespace tovra::net
