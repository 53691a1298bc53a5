#include "blocker/frame_context.h"

#include <gtest/gtest.h>

#include <map>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

// Exceptions the lists would give each document, by address.
const std::map<std::string, std::uint8_t, std::less<>> kBits = {
    {"https://top.org/", kExceptGenerichide},
    {"https://ok.org/frame.html", kExceptDocument},
    {"https://ok.org/other.html", kExceptGenericblock},
    {"https://ok.org/", 0},
    {"https://both.org/a.html", kExceptDocument | kExceptElemhide},
    {"https://both.org/b.html", kExceptElemhide},
};
std::uint8_t bits_of(std::string_view address) {
  auto it = kBits.find(address);
  return it == kBits.end() ? 0 : it->second;
}
const PageBitsOf kBitsOf = bits_of;

TEST(OriginOf, ReadsSchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"HTTPS://Ads.Example/x?y#z", "https://ads.example"},
      {"http://a.org:8080/p", "http://a.org:8080"},
      {"https://a.org:443/p", "https://a.org"},
      {"http://a.org:80", "http://a.org"},
      {"about:blank", ""},
      {"null", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

// A page at top.org holding ok.org/frame.html, which holds ads.net/slot.html;
// a frame of another.org loaded by nobody the table knows.
class FrameTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.page_started("https://top.org/");
    t.frame_navigated("https://ok.org/frame.html", "https://top.org", "https://top.org/");
    t.frame_navigated("https://ads.net/slot.html", "https://ok.org", "https://top.org/");
  }
  FrameTable t;
};

TEST_F(FrameTableTest, EachRequestIsJudgedFromItsOwnFrame) {
  struct Case {
    const char* initiator;
    const char* address;  // "" : the page
    std::uint8_t enclosing;
  } cases[] = {
      {"https://top.org", "", 0},
      {"", "", 0},
      {"null", "", 0},
      // A frame's own address; the page's exceptions and its parents' lent.
      {"https://ok.org", "https://ok.org/frame.html", kExceptGenerichide},
      {"https://ads.net", "https://ads.net/slot.html", kExceptGenerichide | kExceptDocument},
      // An origin no frame loaded from: the origin alone, inside the page.
      {"https://cdn.com", "https://cdn.com/", kExceptGenerichide},
      {"http://ok.org", "http://ok.org/", kExceptGenerichide},
  };
  for (const Case& c : cases) {
    const FrameSource s = t.source_for(c.initiator, "https://top.org/", kBitsOf);
    EXPECT_EQ(s.address, c.address) << c.initiator;
    EXPECT_EQ(s.enclosing, c.enclosing) << c.initiator;
  }
}

TEST_F(FrameTableTest, SeveralFramesOfOneOriginLendOnlyWhatAllOfThemHave) {
  // ok.org/other.html lifts generic blocking, frame.html is let through
  // whole: neither may speak for a request from ok.org now.
  t.frame_navigated("https://ok.org/other.html", "https://top.org", "https://top.org/");
  FrameSource s = t.source_for("https://ok.org", "https://top.org/", kBitsOf);
  EXPECT_EQ(s.address, "https://ok.org/");
  EXPECT_EQ(s.enclosing, kExceptGenerichide);
  // Its child's parent is no longer one document: only the page's lend.
  t.frame_navigated("https://inner.net/x.html", "https://ok.org", "https://top.org/");
  EXPECT_EQ(t.source_for("https://inner.net", "https://top.org/", kBitsOf).enclosing, kExceptGenerichide);

  // What two frames share is kept.
  t.frame_navigated("https://both.org/a.html", "https://top.org", "https://top.org/");
  t.frame_navigated("https://both.org/b.html", "https://top.org", "https://top.org/");
  s = t.source_for("https://both.org", "https://top.org/", kBitsOf);
  EXPECT_EQ(s.address, "https://both.org/");
  EXPECT_EQ(s.enclosing, kExceptElemhide | kExceptGenerichide);

  // A frame of the page's own site makes the page's origin ambiguous too
  // (the frame sits in the page, so it has the page's exceptions).
  t.frame_navigated("https://top.org/inner.html", "https://top.org", "https://top.org/");
  s = t.source_for("https://top.org", "https://top.org/", kBitsOf);
  EXPECT_EQ(s.address, "https://top.org/");
  EXPECT_EQ(s.enclosing, kExceptGenerichide);
}

TEST_F(FrameTableTest, ExceptionsOfAFrameIncludeEveryDocumentAroundIt) {
  EXPECT_EQ(t.exceptions_of("https://top.org/", kBitsOf), kExceptGenerichide);
  EXPECT_EQ(t.exceptions_of("https://ok.org/frame.html", kBitsOf), kExceptDocument | kExceptGenerichide);
  EXPECT_EQ(t.exceptions_of("https://ads.net/slot.html", kBitsOf), kExceptDocument | kExceptGenerichide);
  // Not a frame of this tab: its own and the page's.
  EXPECT_EQ(t.exceptions_of("https://both.org/b.html", kBitsOf), kExceptElemhide | kExceptGenerichide);
  EXPECT_EQ(t.exceptions_of("", kBitsOf), 0);
}

TEST_F(FrameTableTest, ANewPageForgetsTheFramesAndTheTableStaysBounded) {
  t.page_started("https://next.org/");
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.source_for("https://ok.org", "https://next.org/", kBitsOf).address, "https://ok.org/");

  for (std::size_t i = 0; i < FrameTable::kMaxFrames + 5; ++i) {
    t.frame_navigated("https://f" + std::to_string(i) + ".org/", "https://next.org", "https://next.org/");
  }
  EXPECT_EQ(t.size(), FrameTable::kMaxFrames);
  // The oldest went first.
  EXPECT_EQ(t.source_for("https://f0.org", "https://next.org/", kBitsOf).address, "https://f0.org/");
  const std::string last = "https://f" + std::to_string(FrameTable::kMaxFrames + 4) + ".org/";
  EXPECT_EQ(t.source_for(origin_of(last), "https://next.org/", kBitsOf).address, last);
}

// Frames that load each other in a ring end the walk up.
TEST(FrameTable, ALoopOfParentsEnds) {
  FrameTable t;
  t.page_started("https://top.org/");
  t.frame_navigated("https://a.org/1", "https://top.org", "https://top.org/");
  t.frame_navigated("https://b.org/1", "https://a.org", "https://top.org/");
  t.frame_navigated("https://a.org/1", "https://b.org", "https://top.org/");
  EXPECT_EQ(t.source_for("https://b.org", "https://top.org/", kBitsOf).address, "https://b.org/1");
}

}  // namespace
}  // namespace tovra::blocker
