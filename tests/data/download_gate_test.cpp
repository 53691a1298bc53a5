/*
 * Checks that DownloadGate lets a tab start one download unprompted, then refuses more until
 * user_acted is called for that same tab, which frees one further download.
 */
#include "data/download_gate.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(DownloadGate, OneDownloadPerUserActionInEachTab) {
  DownloadGate gate;
  EXPECT_TRUE(gate.allow(1)) << "a page's first download needs no action";
  EXPECT_FALSE(gate.allow(1));
  EXPECT_FALSE(gate.allow(1));
  EXPECT_TRUE(gate.allow(2)) << "tabs are counted apart";
  gate.user_acted(2);  // the other tab's action frees nothing here
  EXPECT_FALSE(gate.allow(1));
  gate.user_acted(1);
  EXPECT_TRUE(gate.allow(1));
  EXPECT_FALSE(gate.allow(1)) << "one action, one download";
}

}  // namespace
}  // namespace tovra
