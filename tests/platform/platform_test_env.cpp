/*
 * Names the current user's policy file inside the policies folder SetUp creates.
 */
#include "platform_test_env.h"

#include "platform/config_dirs.h"

namespace pelorin::testing {

std::string PlatformTest::UserPolicyFile() const {
  return system_ + "/policies/" + CurrentUserName() + ".reg";
}

}  // namespace pelorin::testing
