// Failing results of system services become errors with the system's message.
#include "platform/system/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pelorin {
namespace {

TEST(SystemErrorTest, CheckResultRaisesTheSystemsMessageForAFailureOnly) {
  EXPECT_NO_THROW(CheckResult(0));
  EXPECT_NO_THROW(CheckResult(7));
  try {
    CheckResult(-ENOENT);
    ADD_FAILURE() << "no error raised";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.ErrorNumber(), ENOENT);
    EXPECT_STREQ(e.what(), SystemErrorText(ENOENT).c_str());
  }
}

}  // namespace
}  // namespace pelorin
