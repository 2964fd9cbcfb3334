#pragma once

// What the saving tests share: a database folder with a backup folder beside it, the program's
// options back at their defaults, and message boxes answered by button with their text kept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "shell/databases/backup_copies.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/program/app_globals.h"
#include "shell/program/app_options.h"
#include "support/answer_message_box.h"

namespace pelorin::shell::testing {

using pelorin::testing::AnswerMessageBox;

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline uint32_t FileMode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class SavingTest : public DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    AppOptions() = TAppOptions{};
    backups_ = root_ + "/backup";
    saved_backup_folder_ = BackupFolder();
    SetBackupFolder(backups_);
    BackupFiles() = DefaultBackupFileOps();
  }
  void TearDown() override {
    BackupFiles() = DefaultBackupFileOps();
    SetBackupFolder(saved_backup_folder_);
    AppOptions() = TAppOptions{};
    DiscoveryTest::TearDown();
  }

  // A database written once to `name` in the database folder, open.
  std::unique_ptr<TPwdBase> NewSavedBase(const std::string& name) {
    auto db = std::make_unique<TPwdBase>();
    db->SetFileName(Path(name));
    db->SetPassword(kTestPassword);
    db->SetName(name);
    db->Save();
    return db;
  }

  std::string backups_;
  std::string saved_backup_folder_;
};

}  // namespace pelorin::shell::testing
