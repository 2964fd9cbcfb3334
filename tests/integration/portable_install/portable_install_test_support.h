#pragma once

// What the tests of the install to a removable device share: database files written through
// the engine, a shell and a synchronisation that record what the install asks of them, a drive
// source over folders of the test, and answers for message boxes.

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/portable_install/drive_list.h"
#include "support/answer_message_box.h"
#include "support/offscreen_test.h"

namespace pelorin::testing {

inline const std::string kInstallTestPassword = "device password";

// A database file with a name (and the object that wrote it, closed).
inline void WriteTestDatabase(const std::string& path, const std::string& name) {
  TPwdBase base;
  base.SetFileName(path);
  base.SetPassword(kInstallTestPassword);
  base.SetName(name);
  base.Save();
  base.Close();
}

inline uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The shell as the install sees it: the databases of the list, opening with the test password,
// saves and refreshes counted, and a scripted answer of the offline user's password dialog.
class InstallShell : public gui::ShellServices {
 public:
  InstallShell() : slot_(gui::Services().shell, this) {}

  std::vector<TPwdBase*> DatabaseList() override { return databases; }
  bool OpenDatabase(TPwdBase& database, std::string_view password, bool need_write,
                    std::string_view prompt) override {
    calls.push_back("open");
    EXPECT_TRUE(password.empty());
    EXPECT_FALSE(need_write);
    prompts.emplace_back(prompt);
    if (fail_open.count(database.Name()) != 0) return false;
    if (!database.IsOpen()) database.Open(kInstallTestPassword);
    return true;
  }
  void SaveDatabase(TPwdBase& database, bool with_backup) override {
    calls.push_back(with_backup ? "save with backup" : "save");
    database.Save();
  }
  void RefreshTree(bool keep_list_selection, bool only_if_changed) override {
    calls.push_back(std::string("refresh ") + (keep_list_selection ? "keep" : "-") +
                    (only_if_changed ? " changed" : " all"));
  }
  std::optional<SecureBuffer> AskNewUserPassword(const std::string& caption,
                                                 const std::string& user_name) override {
    calls.push_back("ask password: " + caption + ": " + user_name);
    if (!offline_password.has_value()) return std::nullopt;
    return SecureBuffer(*offline_password);
  }

  std::vector<TPwdBase*> databases;
  std::set<std::string> fail_open;  // names of the databases that do not open
  std::optional<std::string> offline_password;
  std::vector<std::string> calls;
  std::vector<std::string> prompts;

 private:
  gui::ServiceSlot<gui::ShellServices> slot_;
};

// The synchronisation: records its calls and answers as told.
class InstallSync : public gui::IntegrationServices {
 public:
  InstallSync() : slot_(gui::Services().integration, this) {}

  bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, SyncDirection direction,
                            SyncReport report) override {
    calls.push_back(local.Name() + " with " + remote.FileName() +
                    (direction == SyncDirection::kLocalOnly ? " local" : "") +
                    (report == SyncReport::kSilent ? " silent" : ""));
    const bool succeeds = fail.count(local.Name()) == 0;
    if (succeeds && modifies) local.SetModified(true);
    return succeeds;
  }

  std::set<std::string> fail;  // names of the databases whose synchronisation fails
  bool modifies = false;
  std::vector<std::string> calls;

 private:
  gui::ServiceSlot<gui::IntegrationServices> slot_;
};

// Drives over folders of the test: each given with its name, removable flag and medium.
class FolderDriveSource : public DriveSource {
 public:
  struct Drive {
    DriveEntry entry;
    bool medium = true;
  };
  explicit FolderDriveSource(std::vector<Drive> drives) : drives_(std::move(drives)) {}
  std::vector<DriveEntry> Drives() override {
    std::vector<DriveEntry> entries;
    for (const Drive& d : drives_) entries.push_back(d.entry);
    return entries;
  }
  bool MediumPresent(const DriveEntry& drive) override {
    for (const Drive& d : drives_) {
      if (d.entry.mount_point == drive.mount_point) return d.medium;
    }
    return false;
  }

 private:
  std::vector<Drive> drives_;
};

// The fixture: a program folder with the launcher and its program file, a "device" folder and
// a folder of local databases.
class PortableInstallTest : public OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterDefaultCryptAlgorithms();
    device_ = root_ + "/device";
    bases_ = root_ + "/bases";
    ASSERT_EQ(::mkdir(device_.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(bases_.c_str(), 0700), 0);
    WriteFile(program_ + "/pelorin", "launcher");
    WriteFile(program_ + "/pelorin.bin", "program");
    ::chmod((program_ + "/pelorin").c_str(), 0755);
    ::chmod((program_ + "/pelorin.bin").c_str(), 0755);
  }
  void TearDown() override {
    for (auto& db : owned_) db->Close();
    owned_.clear();
    OffscreenTest::TearDown();
  }

  // A local database (closed, as the list holds it) named `name` in file `file`.
  TPwdBase& LocalDatabase(const std::string& file, const std::string& name) {
    WriteTestDatabase(bases_ + "/" + file, name);
    auto db = std::make_unique<TPwdBase>(TPwdBase::ForFile{});
    db->SetFileName(bases_ + "/" + file);
    db->LoadFromFile();
    owned_.push_back(std::move(db));
    shell_.databases.push_back(owned_.back().get());
    return *owned_.back();
  }

  std::string device_, bases_;
  InstallShell shell_;
  InstallSync sync_;
  std::vector<std::unique_ptr<TPwdBase>> owned_;
};

}  // namespace pelorin::testing
