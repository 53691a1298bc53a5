/*
 * Messages that assign, drag, rename, recolour, collapse and close tab groups are sent to a window
 * of six tabs, and the outcome is read back as one short string holding the tab order and group
 * numbers. A group's tabs are expected to stand side by side, so joining a group also moves the
 * tab. Positions therefore shift between steps, and an index in a later call means the tab
 * standing there now, not the digit in its address. Names and the collapsed flag live apart from
 * the tabs, in st().groups, and are checked separately.
 */
#include "app/app_fixture.h"

namespace tovra::testing {
namespace {

class GroupsTest : public AppTest {
 protected:
  // Tabs g0..g5 on https://gN.test/, the last active.
  void six() {
    start_urls = std::vector<std::string>{"https://g0.test/"};
    start();
    // Counting starts at 1 because g0 is already open as the start address. Each opened tab
    // becomes active, which leaves g5 in front.
    for (int i = 1; i < 6; ++i) tb(R"({"t":"open","v":"https://g)" + std::to_string(i) + R"(.test/"})");
  }
  void tab(std::size_t i, const std::string& v) {
    program(R"({"t":"tab","id":)" + std::to_string(id_at(i)) + R"(,"v":")" + v + R"("})");
  }
  // The rest is pasted in as raw JSON members behind a comma, so it must not be empty and carries
  // no braces of its own.
  void group(int n, const std::string& rest) {
    program(R"({"t":"group","n":)" + std::to_string(n) + R"(,)" + rest + "}");
  }
  std::string order() const {  // e.g. "0:1 1:0" = tab g0 in group 1, tab g1 ungrouped
    std::string out;
    for (const auto& t : st().tabs)
      out += (out.empty() ? "" : " ") + std::string(1, t.url[9]) + ":" + std::to_string(t.group);
    return out;
  }
  std::uint64_t active_id() const { return st().tabs.at(active()).id; }
};

TEST_F(GroupsTest, AssignJoinsBehindTheGroupAndKeepsTheActiveTab) {
  six();
  const auto shown = active_id();
  // Tab g1 starts group 2 where it stands; g4 then leaves its place and goes directly behind g1,
  // ahead of g2 and g3.
  tab(1, "g2");
  tab(4, "g2");
  EXPECT_EQ(order(), "0:0 1:2 4:2 2:0 3:0 5:0");
  tab(0, "g9");  // counts as 6
  tab(3, "g7");  // tab g2 joins behind g0
  EXPECT_EQ(order(), "0:6 2:6 1:2 4:2 3:0 5:0");
  EXPECT_EQ(active_id(), shown);
  tab(2, "g0");  // g1 leaves its group in place
  EXPECT_EQ(order(), "0:6 2:6 1:0 4:2 3:0 5:0");
  // Dragging onto a tab of another group keeps the dragged tab's group.
  program(R"({"t":"move","id":)" + std::to_string(id_at(5)) + R"(,"onto":)" + std::to_string(id_at(0)) + "}");
  EXPECT_EQ(order(), "5:0 0:6 2:6 1:0 4:2 3:0");
}

TEST_F(GroupsTest, CollapsingTheActiveTabsGroupMovesAway) {
  six();
  // The active tab g5 joins first, so g4 lands behind it and the group holds the active tab when
  // it collapses. A collapsed group hides its tabs, so another tab has to be shown.
  tab(5, "g3");
  tab(4, "g3");
  EXPECT_EQ(order(), "0:0 1:0 2:0 3:0 5:3 4:3");
  tb(R"({"t":"gchip","n":3})");
  EXPECT_TRUE(st().groups.get(3).collapsed);
  EXPECT_EQ(active(), 0u) << "the first tab outside the group";
  tb(R"({"t":"sel","id":)" + std::to_string(id_at(5)) + "}");
  EXPECT_FALSE(st().groups.get(3).collapsed) << "selecting a hidden tab expands its group";
  // When every tab is in the group, it cannot collapse.
  while (true) {
    // The search starts over after every join, because joining moves tabs and makes old positions
    // useless.
    std::size_t i = 0;
    while (i < st().tabs.size() && st().tabs[i].group == 3) ++i;
    if (i == st().tabs.size()) break;
    tab(i, "g3");
  }
  tb(R"({"t":"gchip","n":3})");
  EXPECT_FALSE(st().groups.get(3).collapsed);
  tb(R"({"t":"gchip","n":0})");
  tb(R"({"t":"gchip","n":"3"})");
  EXPECT_FALSE(st().groups.get(3).collapsed);
}

TEST_F(GroupsTest, RenameKeepsTwentyFourCharacters) {
  six();
  tab(0, "g1");
  // The 26 letters and 4 digits are cut behind the x. The next name shows that characters are
  // counted, not bytes: 27 two-byte letters keep 24, which is 48 bytes of UTF-8.
  group(1, R"("v":"name","name":"abcdefghijklmnopqrstuvwxyz1234")");
  EXPECT_EQ(st().groups.get(1).name, "abcdefghijklmnopqrstuvwx");
  group(1, R"("v":"name","name":"ÅØÆåøæÅØÆåøæÅØÆåøæÅØÆåøæÅØÆ")");
  EXPECT_EQ(st().groups.get(1).name, "ÅØÆåøæÅØÆåøæÅØÆåøæÅØÆåøæ");
  group(7, R"("v":"name","name":"x")");
  // A number in place of the name counts as missing, and a missing name clears the old one.
  group(1, R"("v":"name","name":5)");
  EXPECT_EQ(st().groups.get(1).name, "");
  EXPECT_EQ(snapshot()["groups"][0]["name"], "") << "a group message pushes";
}

TEST_F(GroupsTest, RecolourMergesAndKeepsTheTargetsName) {
  six();
  tab(0, "g5");
  tab(1, "g2");
  tab(2, "g5");
  tab(3, "g2");
  EXPECT_EQ(order(), "0:5 2:5 1:2 3:2 4:0 5:0");
  group(5, R"("v":"name","name":"Five")");
  group(2, R"("v":"name","name":"Two")");
  program(R"({"t":"key","k":"x"})");
  group(2, R"("v":"color","c":2)");  // same colour: nothing
  // Colour 9 is refused here, whereas the tab message g9 above is brought down to 6.
  group(2, R"("v":"color","c":9)");
  EXPECT_EQ(order(), "0:5 2:5 1:2 3:2 4:0 5:0");
  // Group 2 dissolves into group 5: its tabs take the new number, the name Five wins over Two, and
  // the entry for 2 returns to its defaults.
  group(2, R"("v":"color","c":5)");
  EXPECT_EQ(order(), "0:5 2:5 1:5 3:5 4:0 5:0");
  EXPECT_EQ(st().groups.get(5).name, "Five");
  EXPECT_EQ(st().groups.get(2), GroupInfo{});
  // Tabs standing before the target's run still join it behind its tabs.
  tab(4, "g1");
  EXPECT_EQ(order(), "0:5 2:5 1:5 3:5 4:1 5:0");
  program(R"({"t":"move","id":)" + std::to_string(id_at(4)) + R"(,"onto":)" + std::to_string(id_at(0)) + "}");
  EXPECT_EQ(order(), "4:1 0:5 2:5 1:5 3:5 5:0");
  group(1, R"("v":"color","c":5)");
  EXPECT_EQ(order(), "0:5 2:5 1:5 3:5 4:5 5:0");
  // An unnamed target takes the old name.
  group(5, R"("v":"color","c":4)");
  EXPECT_EQ(st().groups.get(4).name, "Five");
}

TEST_F(GroupsTest, CloseGroupFromEditorResetsButFromTabMenuKeeps) {
  six();
  tab(1, "g1");
  tab(2, "g1");
  group(1, R"("v":"name","name":"Keep")");
  tb(R"({"t":"gchip","n":1})");
  tab(0, "closegrp");  // no group: nothing
  EXPECT_EQ(st().tabs.size(), 6u);
  const auto shown = active_id();
  // Tab g1 stands at position 1, so g1 and g2 both close. The group keeps its name and collapsed
  // flag for later use, and neither tab enters the closed list.
  tab(1, "closegrp");
  EXPECT_EQ(order(), "0:0 3:0 4:0 5:0");
  EXPECT_EQ(st().groups.get(1), (GroupInfo{"Keep", true}));
  EXPECT_EQ(active_id(), shown) << "a surviving active tab stays active";
  EXPECT_TRUE(st().closed.empty());
  // Position 3 is g5 now, the active tab. Closing its group leaves three tabs, so the active
  // position 3 is limited to 2.
  tab(3, "g1");
  group(1, R"("v":"close")");
  EXPECT_EQ(order(), "0:0 3:0 4:0");
  EXPECT_EQ(st().groups.get(1), GroupInfo{});
  EXPECT_EQ(active(), 2u) << "the closed active tab's place, limited to the list";
}

TEST_F(GroupsTest, ClosingTheLastGroupOpensANewTab) {
  six();
  // Each tab joins at the end of the run that starts at position 0, so no tab moves and the index
  // stays right throughout the loop.
  for (int i = 0; i < 6; ++i) tab(i, "g4");
  group(4, R"("v":"close")");
  EXPECT_EQ(urls(), (std::vector<std::string>{"http://tovra.localhost/newtab"}));
  EXPECT_FALSE(app->exit_requested());
}

TEST_F(GroupsTest, NewTabInGroupAndUngroup) {
  six();
  tab(1, "g6");
  tab(3, "g6");
  tb(R"({"t":"gchip","n":6})");
  // The new tab goes behind the group's last member, at position 3, and the group opens up because
  // its active tab could not be seen otherwise.
  group(6, R"("v":"newtab")");
  EXPECT_EQ(order(), "0:0 1:6 3:6 v:6 2:0 4:0 5:0");
  EXPECT_EQ(active(), 3u);
  EXPECT_FALSE(st().groups.get(6).collapsed);
  group(6, R"("v":"name","name":"Six")");
  // Ungrouping leaves the tabs where they stand and resets the group's name.
  group(6, R"("v":"ungroup")");
  EXPECT_EQ(order(), "0:0 1:0 3:0 v:0 2:0 4:0 5:0");
  EXPECT_EQ(st().groups.get(6), GroupInfo{});
}

}  // namespace
}  // namespace tovra::testing
