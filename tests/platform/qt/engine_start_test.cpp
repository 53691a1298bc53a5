// The engine's switches as the process hands them over at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/qt/engine_start.h"

namespace tovra::qt {
namespace {

TEST(EngineSwitches, FeatureListsGivenTwiceBecomeOneSwitchWithEveryFeature) {
  struct Case {
    const char* ours;
    const char* theirs;
    const char* joined;
  } cases[] = {
      // A debugging switch of the user's after ours; nothing to merge.
      {"--site-per-process --disable-features=A,B", "--v=1", "--site-per-process --disable-features=A,B --v=1"},
      {"--a", "", "--a"},
      // The user's list used to replace ours, which then went unapplied.
      {"--disable-features=A,B --x", "--disable-features=C", "--disable-features=A,B,C --x"},
      // Each list kind on its own, each in the place it first appeared.
      {"--disable-features=A --enable-features=E", "--enable-features=F --disable-features=B --y",
       "--disable-features=A,B --enable-features=E,F --y"},
      // Empty lists add no stray commas; repeated spaces are only separators.
      {"--disable-features=", "  --disable-features=C   --disable-features= ", "--disable-features=C"},
      // A quoted value is one switch, its spaces as they were.
      {"--disable-features=A", "--host-resolver-rules=\"MAP  a.example 127.0.0.1\" --disable-features=B",
       "--disable-features=A,B --host-resolver-rules=\"MAP  a.example 127.0.0.1\""},
      // A switch that only starts like a list is another switch.
      {"--disable-features-for-test=1", "--disable-features=C", "--disable-features-for-test=1 --disable-features=C"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_engine_switches(c.ours, c.theirs), c.joined) << c.ours << " | " << c.theirs;
}

// What the engine finally reads: our switches and the scheme, the caller's own
// list merged into ours instead of replacing it.
TEST(EngineSwitches, CallersFeatureListJoinsOursInTheEnvironment) {
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-features=Theirs --v=1", 1);
  set_engine_arguments("--disable-features=Ours --site-per-process", ColorScheme::kDark);
  const std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  EXPECT_EQ(flags, "--disable-features=Ours,Theirs --site-per-process --blink-settings=preferredColorScheme=0 --v=1");
}

}  // namespace
}  // namespace tovra::qt
