/*
 * Checks when an entry of a per-site list applies to a host. Each row hands site_list_covers an
 * entry, a host and a small suffix lookup passed as a function, and an entry covers its host and
 * subdomains unless it is itself a shared suffix. The lookup also asserts that names reach it in
 * lower case without a final dot.
 */
#include "settings/site_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra {
namespace {

// A two-suffix stand-in for the public suffix list: "test" and, below it,
// the shared "pub.test" (as github.io sits below io).
std::string_view fake_registrable(std::string_view host) {
  for (char c : host) {
    EXPECT_FALSE(c >= 'A' && c <= 'Z') << "the suffix list was handed " << host;
  }
  EXPECT_NE(host.back(), '.') << host;
  for (std::string_view suffix : {"pub.test", "test"}) {
    if (host.size() <= suffix.size() + 1 || !host.ends_with(suffix) ||
        host[host.size() - suffix.size() - 1] != '.') {
      continue;
    }
    // For a.me.pub.test under pub.test the search starts at index 3, finds the dot at 1 and
    // returns me.pub.test.
    const std::size_t label = host.rfind('.', host.size() - suffix.size() - 2);
    return label == std::string_view::npos ? host : host.substr(label + 1);
  }
  return host;
}

TEST(SiteLists, EntryCoversItsHostAndSubdomainsWithinItsSite) {
  // These 260 characters exceed the 253 that DNS allows.
  const std::string long_host = std::string(250, 'a') + ".shop.test";
  struct Case {
    std::string entry, host;
    bool covered;
  } cases[] = {
      {"shop.test", "shop.test", true},
      {"shop.test", "www.shop.test", true},
      {"shop.test", "a.b.shop.test", true},
      {"shop.test", "myshop.test", false},
      {"a.shop.test", "shop.test", false},
      {"test", "shop.test", false},
      {"me.pub.test", "a.me.pub.test", true},
      {"me.pub.test", "you.pub.test", false},
      {"pub.test", "pub.test", true},
      {"pub.test", "me.pub.test", false},
      {"Me.Pub.Test.", "a.me.pub.test", true},
      {"me.pub.test", "A.ME.PUB.TEST.", true},
      {"PUB.TEST", "me.pub.test.", false},
      {"", "shop.test", false},
      {"shop.test", "", false},
      {".", ".", false},
      // Too long to be a DNS name: only its own spelling names it.
      {long_host, long_host, true},
      {"shop.test", long_host, false},
  };
  for (const Case& c : cases) {
    // The unrelated first entry shows that the search goes past a non-match.
    const std::vector<std::string> entries = {"other.test", c.entry};
    EXPECT_EQ(site_list_covers(entries, c.host, &fake_registrable), c.covered)
        << c.entry << " / " << c.host;
  }
}

}  // namespace
}  // namespace tovra
