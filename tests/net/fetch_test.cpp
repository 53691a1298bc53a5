#include "net/fetch.h"

#include <gtest/gtest.h>

namespace tovra::net {
namespace {

TEST(Fetch, PlainHttpOnlyTowardsLoopback) {
  struct Case {
    const char* url;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:8080/latest.json", true},
      {"http://[::1]/x", true},
      {"http://[::1]:9/download/tovra", true},
      {"http://localhost", true},
      {"http://localhost:1/", true},
      {"HTTP://LocalHost:1/latest.json", true},
      {"http://127.0.0.1?x", true},
      // Another host behind a loopback-looking start.
      {"http://127.0.0.1:1@evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost@example.com/", false},
      {"http://localhost.evil.example:80/", false},
      {"http://[::1]:80@evil.example/", false},
      {"http://[::1].evil.example/", false},
      {"http://localhost#@evil.example/", false},
      // A user part even towards loopback, a port that is not a number, a name
      // that is not exactly ours.
      {"http://user@127.0.0.1/", false},
      {"http://127.0.0.1:80x/", false},
      {"http://localhost./", false},
      {"http://127.0.0.10/", false},
      {"http://127.1/", false},
      {"http://example.com/", false},
      {"https://127.0.0.1/", false},
      {"ftp://127.0.0.1/", false},
      {"httpx://127.0.0.1/", false},
      {"127.0.0.1/latest.json", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_http(c.url), c.loopback) << c.url;
}

}  // namespace
}  // namespace tovra::net
