#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/files/trusted_file.h"
#include "platform/program/program_paths.h"
#include "platform/settings/settings_store.h"
#include "support/folder_test.h"

namespace pelorin::testing {

// The unprivileged user that RunAsOtherUser switches to when the tests run as root.
inline constexpr uid_t kOtherUser = 65534;

// Runs `check` in a child process as an unprivileged user (when we are root) and returns its
// exit status (99 when it did not exit normally); root can write any file, so this is how a
// read-only file or folder shows as such.
int RunAsOtherUser(const std::function<int()>& check);

// Every test works in its own folders (see FolderTest), with a policies folder for the machine,
// and trusts the tester's own files like root's.
class PlatformTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(::mkdir((system_ + "/policies").c_str(), 0700), 0);
    // Without root the fixture files are the tester's own; trust them like root's.
    SetTrustedOwnerForTesting(::geteuid());
  }

  void TearDown() override {
    SetTrustedOwnerForTesting(0);
    FolderTest::TearDown();
  }

  static void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0600) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
      ASSERT_TRUE(out.good()) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  // The per-user policy file, the machine file and the user's registry file.
  std::string UserPolicyFile() const;
  std::string MachineFile() const { return system_ + "/machine.reg"; }
  std::string UserRegistryFile() const { return config_ + "/registry.reg"; }
  std::string PortableIni() const { return program_ + "/pelorin.ini"; }
};

}  // namespace pelorin::testing
