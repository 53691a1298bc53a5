// The internal origin's URL rules.
#include <gtest/gtest.h>

#include "core/internal_urls.h"

namespace tovra {
namespace {

// The pages' own scripts and the webview host spell the origin this way too.
TEST(InternalOrigin, IsSpelledFromTheOneHost) {
  EXPECT_EQ(kInternalOrigin, "http://tovra.localhost");
  EXPECT_EQ(kInternalTypedPrefix, "tovra://");
  EXPECT_EQ(kNewTabPageUrl, "http://tovra.localhost/newtab");
  EXPECT_EQ(kSettingsPageUrl, "http://tovra.localhost/settings");
  EXPECT_EQ(kLibraryPageUrl, "http://tovra.localhost/library");
}

TEST(AddressBarText, Table) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://example.com/a", "https://example.com/a"},
      {"http://tovra.localhost/settings#about", "tovra://settings#about"},
      {"http://tovra.localhost/settings#shields", "tovra://settings#shields"},
      {"http://tovra.localhost/library#downloads", "tovra://library#downloads"},
      {"http://tovra.localhost/newtab", ""},
      {"http://tovra.localhost/newtab?x", ""},
      {"http://tovra.localhost/", "tovra://"},
      {"http://tovra.localhost", "http://tovra.localhost"},  // no slash: shown as is
      {"http://tovra.localhost/secure?u=http%3A%2F%2Fa.com%2Fx%3Fq%3D1+2", "http://a.com/x?q=1 2"},
      // Undecodable: falls through to the tovra:// form.
      {"http://tovra.localhost/secure?u=%zz", "tovra://secure?u=%zz"},
      {"http://tovra.localhost/secure?u=%FF", "tovra://secure?u=%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(address_bar_text(c.url), c.shown) << c.url;
}

TEST(NotSecureUrl, CarriesThePlainAddressAndShowsIt) {
  std::string u = not_secure_url("https://www.Example.com/a b?x=1&y=ø");
  EXPECT_EQ(u,
            "http://tovra.localhost/secure?u=http%3A%2F%2Fwww.Example.com%2Fa+b%3Fx%3D1%26y%3D%C3%B8");
  EXPECT_EQ(address_bar_text(u), "http://www.Example.com/a b?x=1&y=ø");
}

TEST(NewTabUrl, HomeOnlyWhenChosen) {
  EXPECT_EQ(new_tab_url("home", "https://my.home/"), "https://my.home/");
  EXPECT_EQ(new_tab_url("home", ""), "");  // as stored, even when empty
  for (const char* other : {"tovra", "Home", ""})
    EXPECT_EQ(new_tab_url(other, "https://my.home/"), "http://tovra.localhost/newtab") << other;
}

TEST(TypedInternalUrl, LeadingSlashesDropped) {
  EXPECT_EQ(internal_url_from_typed("tovra://library"), "http://tovra.localhost/library");
  EXPECT_EQ(internal_url_from_typed("tovra:///library"), "http://tovra.localhost/library");
  EXPECT_EQ(internal_url_from_typed("tovra://"), "http://tovra.localhost/");
  EXPECT_EQ(internal_url_from_typed("tovra:/x"), std::nullopt);
  EXPECT_EQ(internal_url_from_typed("TOVRA://x"), std::nullopt);
}

TEST(FormUrlencode, KeepsOnlyTheSafeSet) {
  EXPECT_EQ(form_urlencode("aZ09*-._"), "aZ09*-._");
  EXPECT_EQ(form_urlencode("a+b tips"), "a%2Bb+tips");
  EXPECT_EQ(form_urlencode("~/!'()\x01"), "%7E%2F%21%27%28%29%01");
  EXPECT_EQ(form_urlencode("æ"), "%C3%A6");
  EXPECT_EQ(percent_decode(form_urlencode("x y+z/æ"), true), "x y+z/æ");
  EXPECT_EQ(percent_decode("a+b", false), "a+b");
  EXPECT_EQ(percent_decode("%4", true), std::nullopt);
  EXPECT_EQ(percent_decode("%", true), std::nullopt);
}

TEST(RequestPath, QueryAndFragmentNeverReachRouting) {
  struct Case {
    const char* uri;
    const char* path;
  } cases[] = {
      {"http://tovra.localhost/state?x=1", "/state"},
      {"http://tovra.localhost/library#bookmarks", "/library"},
      {"http://tovra.localhost", "/"},
      {"http://tovra.localhost?x", "/"},
      {"tovra://tovra.localhost/data/newtab", "/data/newtab"},
      {"/panel?k=menu&u=http://x/", "/panel"},
      {"/State", "/State"},
      {"", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_path(c.uri), c.path) << c.uri;
}

TEST(IsInternal, OnlyOurOriginExactly) {
  struct Case {
    const char* url;
    bool internal;
  } cases[] = {
      {"http://tovra.localhost", true},
      {"http://tovra.localhost/settings#about", true},
      {"http://tovra.localhost?x", true},
      {"HTTP://TOVRA.localhost/", true},  // the engine folds letter case of scheme and host
      {"http://tovra.localhost.example.com/", false},
      {"http://tovra.localhostile.com/", false},
      {"http://evil.example/?u=http://tovra.localhost/", false},
      {"http://user@tovra.localhost/", false},
      {"http://@tovra.localhost/", false},
      {"http://tovra.localhost:80/", false},
      {"http://tovra.localhost:/", false},
      {"https://tovra.localhost/", false},
      {"tovra://tovra.localhost/", false},
      {"http://tovra.localhos", false},
      {"tovra.localhost/settings", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_internal(c.url), c.internal) << c.url;
}

TEST(NamesInternalOrigin, EverySpellingOfOurHostButNoOtherHost) {
  const struct {
    const char* url;
    bool ours;
  } cases[] = {
      {"http://tovra.localhost/panel?k=shields&host=evil.example", true},
      {"HTTP://Tovra.LocalHost/secure?u=http://x/", true},
      {"https://tovra.localhost./settings", true},
      {"http://user@tovra.localhost:80/settings", true},
      {"ws://a.tovra.localhost/", true},
      {"tovra://settings", true},
      {"TOVRA:panel?k=menu", true},
      {"view-source:http://tovra.localhost/state", true},
      {"  http:/tovra.localhost/library", true},
      {"http:\\\\tovra.localhost\\panel", true},
      {"tovra.localhost/panel?k=shields", true},
      {"tovra.localhost:80/panel", true},
      {"http://tovra.localhost.example.com/", false},
      {"http://xtovra.localhost/", false},
      {"http://example.com/?u=http://tovra.localhost/", false},
      {"http://example.com/#tovra.localhost", false},
      {"http://tovra.localhost@example.com/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_internal_origin(c.url), c.ours) << c.url;
}

}  // namespace
}  // namespace tovra
