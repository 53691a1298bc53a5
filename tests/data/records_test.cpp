// What may be recorded, and the record files' JSON rules.
#include <gtest/gtest.h>

#include "data/data_store.h"

namespace tovra {
namespace {

TEST(StorableUrl, Table) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"https://example.com/a?q=1#frag", "https://example.com/a?q=1"},
      {"http://Example.com/Path/", "http://Example.com/Path/"},  // nothing normalised
      {"https://example.com/#", "https://example.com/"},
      {"https://a.com/x#y#z", "https://a.com/x"},
      {"about:blank", std::nullopt},
      {"file:///home/u/x.html", std::nullopt},
      {"view-source:https://example.com/", std::nullopt},
      {"HTTPS://example.com/", std::nullopt},  // the scheme test is exact
      {"http://tovra.localhost/settings", std::nullopt},
      {"http://TOVRA.localhost:80/library", std::nullopt},  // any spelling of our origin
      {"https://a.tovra.localhost./x", std::nullopt},
      {"http://tovra.localhost.evil.com/", "http://tovra.localhost.evil.com/"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(storable_url(c.in), c.out) << c.in;
}

// A page picks its own address (history.pushState) and title: neither may
// make a record larger than the caps, whatever it sends.
TEST(StorableUrl, LengthIsCappedAfterTheFragmentIsDropped) {
  const std::string base = "https://a.com/?";
  const std::string at_cap = base + std::string(kStoredUrlMax - base.size(), 'q');
  EXPECT_EQ(storable_url(at_cap), at_cap);
  EXPECT_EQ(storable_url(at_cap + "q"), std::nullopt);
  EXPECT_EQ(storable_url(at_cap + "#" + std::string(1 << 20, 'f')), at_cap);
  EXPECT_EQ(storable_url(base + std::string(2 << 20, 'q')), std::nullopt);
}

TEST(StorableTitle, CutAtTheCapNeverInsideACharacter) {
  EXPECT_EQ(storable_title("Short"), "Short");
  const std::string ascii(kStoredTitleMax + 10, 't');
  EXPECT_EQ(storable_title(ascii).size(), kStoredTitleMax);
  // "ø" is two bytes: one starting at the last allowed byte is dropped whole.
  const std::string wide = std::string(kStoredTitleMax - 1, 't') + "\xc3\xb8" + "tail";
  EXPECT_EQ(storable_title(wide), std::string(kStoredTitleMax - 1, 't'));
}

TEST(RecordFiles, CompactJsonWithKeysInOrder) {
  EXPECT_EQ(serialize_history({{"https://a.com/", "A \"q\"", 5, 2}}),
            R"([{"url":"https://a.com/","title":"A \"q\"","t":5,"n":2}])");
  EXPECT_EQ(serialize_bookmarks({{"https://a.com/", "A", 7}, {"", "Dir", 8, 0, 3}, {"https://b.com/", "B", 9, 3}}),
            R"({"v":2,"bookmarks":[{"url":"https://a.com/","title":"A","t":7},{"url":"","title":"Dir","t":8,"dir":3},)"
            R"({"url":"https://b.com/","title":"B","t":9,"folder":3}]})");
  EXPECT_EQ(serialize_downloads({{"f.zip", "https://a.com/f.zip", "/d/f.zip", 9, "done", 4096, 77}}),
            R"([{"name":"f.zip","url":"https://a.com/f.zip","path":"/d/f.zip","t":9,"state":"done","size":4096}])")
      << "received bytes are live and never stored";
  EXPECT_EQ(serialize_stats({12, 1700000000}), R"({"blocked":12,"since":1700000000})");
  EXPECT_EQ(serialize_history({}), "[]");
}

TEST(RecordFiles, TextIsEscapedAndBadUtf8Replaced) {
  std::string title = "q\"b\\n\n\t\x01\x1f/\xC3\xB8\xF0\x9F\x98\x80|\xFF|\xC3|\xED\xA0\x80";
  std::string text = serialize_bookmarks({{"u", title, 1}});
  EXPECT_EQ(text, "{\"v\":2,\"bookmarks\":[{\"url\":\"u\",\"title\":\"q\\\"b\\\\n\\n\\t\\u0001\\u001f/"
                  "\xC3\xB8\xF0\x9F\x98\x80|\xEF\xBF\xBD|\xEF\xBF\xBD|"
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"t\":1}]}");
  auto back = parse_bookmarks(text);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].title.substr(0, 15), title.substr(0, 15));
}

TEST(RecordFiles, RoundTripKeepsEveryField) {
  std::vector<Visit> h = {{"https://a.com/", "Å ø", 18446744073709551615ull, 4294967295u},
                          {"", "", 0, 0}};
  EXPECT_EQ(parse_history(serialize_history(h)), h);
  std::vector<Download> d = {{"n", "u", "p", 1, "downloading"}};
  EXPECT_EQ(parse_downloads(serialize_downloads(d)), d);
}

TEST(RecordFiles, MissingKeysDefaultAndUnknownKeysAreIgnored) {
  auto h = parse_history(R"([{"url":"https://a.com/","extra":[1,2]},{}])");
  ASSERT_TRUE(h);
  ASSERT_EQ(h->size(), 2u);
  EXPECT_EQ((*h)[0], (Visit{"https://a.com/", "", 0, 0}));
  EXPECT_EQ((*h)[1], Visit{});
  auto s = parse_stats(R"({"blocked":3})");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Stats{3, 0}));
}

TEST(RecordFiles, OneBadRecordRejectsTheWholeFile) {
  const char* bad_history[] = {
      R"([{"url":"https://a.com/"},{"url":5}])",     // wrong type
      R"([{"url":"https://a.com/","t":-1}])",        // negative time
      R"([{"url":"https://a.com/","t":1.5}])",       // not an integer
      R"([{"url":"https://a.com/","n":4294967296}])",  // n beyond 32 bits
      R"([{"url":"https://a.com/"},"x"])",           // not an object
      R"({"url":"https://a.com/"})",                 // not an array
      R"([{"url":"https://a.com/"}] trailing)",
      "",
  };
  for (const char* text : bad_history) EXPECT_FALSE(parse_history(text)) << text;
  EXPECT_FALSE(parse_bookmarks(R"([{"title":null}])"));
  EXPECT_FALSE(parse_downloads(R"([{"state":true}])"));
  EXPECT_FALSE(parse_stats(R"({"blocked":"7"})"));
  EXPECT_FALSE(parse_stats("[]"));
}

}  // namespace
}  // namespace tovra
