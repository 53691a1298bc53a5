// A Result misused is a bug in its caller: debug builds stop at once.
#include "core/status.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra {
namespace {

TEST(ResultDeathTest, OkStatusWithoutAValueAndTheValueOfAFailureAbort) {
#ifdef NDEBUG
  GTEST_SKIP() << "the checks are in debug builds";
#else
  EXPECT_DEATH((void)Result<std::string>(Status::ok()), "built from an ok Status without a value");
  const Result<std::string> failed = Status::not_found("gone");
  EXPECT_DEATH((void)failed.value(), "value read from a failure");
  EXPECT_DEATH((void)failed->size(), "value read from a failure");
  EXPECT_DEATH((void)*failed, "value read from a failure");
#endif
}

TEST(Result, ReleaseKeepsAnOkStatusWithoutAValueAsAFailure) {
#ifndef NDEBUG
  GTEST_SKIP() << "debug builds stop at the misuse";
#else
  const Result<int> r = Status::ok();
  EXPECT_FALSE(r.is_ok());
  EXPECT_FALSE(r.status().is_ok());
#endif
}

}  // namespace
}  // namespace tovra
