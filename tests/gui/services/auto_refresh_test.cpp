// The lock that holds the automatic refresh of the views.
#include "gui/services/auto_refresh.h"

#include <gtest/gtest.h>

#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class AutoRefreshTest : public GuiTest {};

TEST_F(AutoRefreshTest, AutoRefreshLockNeverGoesBelowZero) {
  ASSERT_EQ(AutoRefreshLock(), 0);
  UnlockAutoRefresh();
  EXPECT_EQ(AutoRefreshLock(), 0);
  LockAutoRefresh();
  LockAutoRefresh();
  UnlockAutoRefresh();
  EXPECT_EQ(AutoRefreshLock(), 1);
  UnlockAutoRefresh();
  EXPECT_EQ(AutoRefreshLock(), 0);
}

}  // namespace
}  // namespace pelorin
