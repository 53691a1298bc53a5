#pragma once
#include <cstddef>
#include <optional>
#include <string>

typedef void CURL;

namespace tovra::blocker {

// GET over HTTPS for the list refresh; tests pass their own.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // The body, or nothing on a transport failure, an error status (400 and
  // up) or a body longer than `max_bytes`.
  virtual std::optional<std::string> get(const std::string& url, std::size_t max_bytes) = 0;
};

// One libcurl handle for a whole pass: connections are reused, each request
// is bounded to 60 seconds, redirects are followed but only to https.
class CurlFetcher final : public Fetcher {
 public:
  CurlFetcher();
  ~CurlFetcher() override;
  CurlFetcher(const CurlFetcher&) = delete;
  CurlFetcher& operator=(const CurlFetcher&) = delete;
  std::optional<std::string> get(const std::string& url, std::size_t max_bytes) override;

 private:
  CURL* curl_ = nullptr;
};

}  // namespace tovra::blocker
