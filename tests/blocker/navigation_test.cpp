#include "blocker/navigation.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace tovra::blocker {
namespace {

TEST(StripTracking, RemovesOnlyTrackingParametersByteExact) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: nothing to do
  } cases[] = {
      {"https://a.com/p?utm_source=x&id=7&FBCLID=abc#frag", "https://a.com/p?id=7#frag"},
      {"https://a.com/p?gclid=1", "https://a.com/p"},
      {"https://a.com/p?gclid=1#", "https://a.com/p#"},
      {"https://a.com/p?utm=1&x", nullptr},
      {"https://a.com/p#?utm_source=x", nullptr},
      {"https://a.com/p?a=1&&b&utm_medium", "https://a.com/p?a=1&&b"},
      {"https://a.com/p?a=1&&b", nullptr},
      {"https://a.com/p?hsa_acc=1&Mc_Eid=2&q=%20", "https://a.com/p?q=%20"},
      {"https://a.com/p?utm_=1", "https://a.com/p"},
      {"https://a.com/p?srsltid=1&srsltidx=2", "https://a.com/p?srsltidx=2"},
      {"https://a.com/", nullptr},
  };
  for (const Case& c : cases) {
    auto r = strip_tracking(c.in);
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      EXPECT_FALSE(r.has_value()) << c.in << " -> " << r.value_or("");
    }
  }
}

TEST(NavigationRules, UpgradesExceptLocalAndAllowedHosts) {
  PublishedSettings s;
  UpgradeState state;
  struct Case {
    const char* url;
    bool proceed;
    const char* redirect;
  } cases[] = {
      {"http://Example.com:8080/a/b?x=1#f", false, "https://Example.com:8080/a/b?x=1#f"},
      {"http://localhost/", true, ""},
      {"http://localhost:3000/x", true, ""},
      {"http://127.0.0.1/", true, ""},
      {"http://10.1.2.3/", true, ""},
      {"http://192.168.0.1/", true, ""},
      {"http://printer.local/", true, ""},
      {"http://app.localhost/", true, ""},
      {"http://[::1]:8080/", true, ""},
      {"http://[::ffff:127.0.0.1]/", true, ""},
      {"http://[fd00::5]/", true, ""},
      {"http://[fe80::1]/", true, ""},
      {"http://[2001:db8::1]/", false, "https://[2001:db8::1]/"},
      {"http://0.0.0.0:8000/", true, ""},
      {"http://127.1/", true, ""},
      {"http://172.16.0.9/", true, ""},
      {"http://172.31.255.1/", true, ""},
      {"http://172.32.0.1/", false, "https://172.32.0.1/"},
      {"http://169.254.1.1/", true, ""},
      {"http://100.64.0.1/", true, ""},
      {"http://8.8.8.8/", false, "https://8.8.8.8/"},
      {"http://intranet/wiki", true, ""},
      {"http://NAS.Local/", true, ""},
      {"http:///path", true, ""},
      {"https://a.com/?utm_source=x", false, "https://a.com/"},
      {"http://tovra.localhost/settings", true, ""},
  };
  for (const Case& c : cases) {
    NavigationDecision d = navigation_rules(s, state, c.url);
    EXPECT_EQ(d.proceed, c.proceed) << c.url;
    EXPECT_EQ(d.redirect, c.redirect) << c.url;
  }
  EXPECT_TRUE(state.was_upgraded("example.com"));
  EXPECT_FALSE(state.was_upgraded("localhost"));

  state.allow_http("EXAMPLE.com");
  EXPECT_TRUE(navigation_rules(s, state, "http://example.com/").proceed);
  // With the upgrade done, parameters are stripped on the plain-http address too.
  EXPECT_EQ(navigation_rules(s, state, "http://example.com/?gclid=1").redirect, "http://example.com/");

  s.https_upgrade = false;
  s.strip_params = false;
  EXPECT_TRUE(navigation_rules(s, state, "http://other.com/?gclid=1").proceed);
}

// A site that redirects https back to http: the upgrade ends for that host
// and the tab goes to the warning page once, instead of looping.
TEST(NavigationRules, AnHttpsToHttpRedirectEndsTheUpgradeForThatHost) {
  PublishedSettings s;
  UpgradeState state;
  const NavigationFacts typed{7, false}, redirected{7, true};
  EXPECT_EQ(navigation_rules(s, state, "http://loop.example/a", typed).redirect, "https://loop.example/a");
  // The upgraded address is loaded as a new navigation of the same tab.
  EXPECT_TRUE(navigation_rules(s, state, "https://loop.example/a", typed).proceed);
  const NavigationDecision back = navigation_rules(s, state, "http://loop.example/a", redirected);
  EXPECT_FALSE(back.proceed);
  EXPECT_EQ(back.redirect, "http://tovra.localhost/secure?u=http%3A%2F%2Floop.example%2Fa");
  // Later visits to that host go to the warning page, never to https again.
  EXPECT_EQ(navigation_rules(s, state, "http://loop.example/b", NavigationFacts{8, false}).redirect,
            "http://tovra.localhost/secure?u=http%3A%2F%2Floop.example%2Fb");
  // Once the user accepts plain http there, it loads.
  state.allow_http("loop.example");
  EXPECT_TRUE(navigation_rules(s, state, "http://loop.example/a", typed).proceed);

  // A redirect to http of another host, or to http of an upgraded host from
  // another tab's navigation, is an ordinary upgrade.
  EXPECT_EQ(navigation_rules(s, state, "http://fine.example/", typed).redirect, "https://fine.example/");
  EXPECT_EQ(navigation_rules(s, state, "http://other.example/", redirected).redirect, "https://other.example/");
  EXPECT_EQ(navigation_rules(s, state, "http://fine.example/", NavigationFacts{9, true}).redirect,
            "https://fine.example/");
  EXPECT_FALSE(state.refused("fine.example"));
  // A link followed after the page loaded is not a redirect: upgraded again.
  EXPECT_TRUE(navigation_rules(s, state, "https://fine.example/", typed).proceed);
  EXPECT_EQ(navigation_rules(s, state, "http://fine.example/next", typed).redirect,
            "https://fine.example/next");
}

TEST(NavigationFailure, OnlyUpgradedHostsGoToTheWarningPage) {
  PublishedSettings s;
  UpgradeState state;
  navigation_rules(s, state, "http://old.example/x");
  auto page = navigation_failure(state, NavigationError::kCannotConnect, "https://old.example/x");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, "http://tovra.localhost/secure?u=http%3A%2F%2Fold.example%2Fx");
  EXPECT_TRUE(navigation_failure(state, NavigationError::kCertExpired, "https://OLD.example:443/").has_value());
  // The host noted and the host looked up are read the same way, past a user part.
  navigation_rules(s, state, "http://me@Second.example:8080/");
  EXPECT_TRUE(navigation_failure(state, NavigationError::kCannotConnect, "https://second.example/").has_value());
  EXPECT_TRUE(navigation_failure(state, NavigationError::kCannotConnect, "https://you@second.example/").has_value());
  EXPECT_FALSE(navigation_failure(state, NavigationError::kCannotConnect, "https://typed.example/").has_value());
  EXPECT_FALSE(navigation_failure(state, NavigationError::kOther, "https://old.example/x").has_value());  // timeout
  EXPECT_FALSE(navigation_failure(state, NavigationError::kCannotConnect, "http://old.example/x").has_value());
}

}  // namespace
}  // namespace tovra::blocker
