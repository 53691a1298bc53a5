#pragma once
// The HTTPS GET the updater uses for the manifest and the executable.
#include <atomic>
#include <cstddef>
#include <string>

#include "core/status.h"

namespace tovra::update {

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // The whole body, or unavailable with the client's error text (a 4xx or
  // 5xx reply is a failure). `timeout_s` bounds the whole request; a body
  // longer than `max_bytes` fails. Thread: any; one call at a time per object.
  virtual Result<std::string> get(const std::string& url, long timeout_s, std::size_t max_bytes) = 0;
};

// libcurl. https only, redirects included, except that a URL whose host is
// the loopback address may be plain http (a local test server). A transfer
// in progress aborts soon after `*cancel` becomes true.
class CurlFetcher final : public Fetcher {
 public:
  // REQUIRES: `cancel` outlives the fetcher.
  explicit CurlFetcher(const std::atomic<bool>& cancel) : cancel_(cancel) {}
  Result<std::string> get(const std::string& url, long timeout_s, std::size_t max_bytes) override;

 private:
  const std::atomic<bool>& cancel_;
};

// True for "http://127.0.0.1[:port]/...", "http://[::1]..." and "http://localhost...".
bool is_loopback_http(const std::string& url);

}  // namespace tovra::update
