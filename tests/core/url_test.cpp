// The shared reading of an address.
#include "core/status.h"
#include "core/url.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(ParseUrl, Parts) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* userinfo;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
    const char* fragment;
    bool has_host;
  } cases[] = {
      {"https://www.Example.COM:8443/a?b#c", "https", "", "www.Example.COM", "8443", "/a", "b", "c", true},
      {"HTTP://example.com", "HTTP", "", "example.com", "", "", "", "", true},
      {"https://user:pw@site.org/x", "https", "user:pw", "site.org", "", "/x", "", "", true},
      {"https://a@b@host.net/", "https", "a@b", "host.net", "", "/", "", "", true},
      {"https://host?q=/x", "https", "", "host", "", "", "q=/x", "", true},
      {"https://host#frag?x", "https", "", "host", "", "", "", "frag?x", true},
      {"http://[::1]:8080/p", "http", "", "[::1]", "8080", "/p", "", "", true},
      {"http://[::1/p", "http", "", "", "", "/p", "", "", false},  // unclosed literal
      {"ws+x://h/", "ws+x", "", "h", "", "/", "", "", true},
      {"1ab://h/", "1ab", "", "h", "", "/", "", "", false},       // scheme must start with a letter
      {"file:///C:/x", "file", "", "", "", "/C:/x", "", "", false},
      {"example.com/path", "", "", "example.com", "", "/path", "", "", false},
      {"", "", "", "", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    const UrlParts p = parse_url(c.url);
    EXPECT_EQ(p.scheme, c.scheme) << c.url;
    EXPECT_EQ(p.userinfo, c.userinfo) << c.url;
    EXPECT_EQ(p.host, c.host) << c.url;
    EXPECT_EQ(p.port, c.port) << c.url;
    EXPECT_EQ(p.path(), c.path) << c.url;
    EXPECT_EQ(p.query(), c.query) << c.url;
    EXPECT_EQ(p.fragment(), c.fragment) << c.url;
    EXPECT_EQ(p.has_host(), c.has_host) << c.url;
  }
}

TEST(HostOf, SiteNames) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://www.Example.COM:8443/a?b#c", "example.com"},
      {"https://user:pw@www.site.org/x", "site.org"},
      {"https://www.www.x.com/", "www.x.com"},  // one "www." only
      {"https://wwwx.com/", "wwwx.com"},
      {"example.com/path", "example.com"},      // no scheme: the whole text
      {"file:///C:/x", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host_of(c.url), c.host) << c.url;
  std::string buffer;
  EXPECT_EQ(host_into("https://www.A.b/", buffer), "a.b");
  EXPECT_EQ(host_into("https://c/", buffer), "c");  // a shorter host after a longer one
}

TEST(Status, CodesAndText) {
  EXPECT_TRUE(Status::ok().is_ok());
  EXPECT_EQ(Status::ok().to_string(), "OK");
  const Status s = Status::io_error("history.json: No space left on device");
  EXPECT_TRUE(s.is_io_error());
  EXPECT_FALSE(s.is_ok());
  EXPECT_EQ(s.to_string(), "I/O error: history.json: No space left on device");
  EXPECT_EQ(Status::corruption("bad tag").to_string(), "corruption: bad tag");
  Result<int> r = Status::not_found("x");
  EXPECT_FALSE(r.is_ok());
  EXPECT_TRUE(r.status().is_not_found());
  Result<int> v = 7;
  EXPECT_TRUE(v.is_ok());
  EXPECT_EQ(*v, 7);
}

TEST(UrlCase, SchemesCompareWithoutLetterCase) {
  EXPECT_TRUE(equals_lower("HTTP", "http"));
  EXPECT_TRUE(equals_lower("hTtPs", "https"));
  EXPECT_FALSE(equals_lower("https", "http"));
  EXPECT_FALSE(equals_lower("htt", "http"));
  EXPECT_TRUE(starts_with_lower("Blob:FILE:///x", "blob:file:"));
  EXPECT_FALSE(starts_with_lower("blob:", "blob:file:"));
  EXPECT_FALSE(starts_with_lower("[lob:", "{lob:")) << "only letters fold";
}

}  // namespace
}  // namespace tovra
