#pragma once

// What the synchronisation tests share: two copies of one database file in two folders, a
// shell that records what it is asked and answers as the test says, and the boxes shown.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/support/model_test_support.h"
#include "gui/controls/button.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/text_time/clock.h"
#include "support/answer_message_box.h"
#include "support/offscreen_test.h"

namespace pelorin::sync_testing {

using pelorin::testing::CloseMessageBoxWithOk;

inline constexpr char kPassword[] = "copy password";

// The shell as the synchronisation sees it: every call noted as "<call> <database name>".
class RecordingShell : public gui::ShellServices {
 public:
  std::vector<std::string> calls;
  bool lock_local = true;
  bool lock_remote = true;
  // The remote copy's file: tells the two copies apart when they have the same name.
  std::string remote_file;
  // OpenDatabase opens with this password when set (the user typed it), else it is cancelled.
  std::string typed_password;
  bool logon_result = false;
  bool fail_remote_save = false;

  std::string Which(const TPwdBase& db) const {
    return db.FileName() == remote_file ? "remote" : "local";
  }
  // Runs just before the remote copy is locked: another program's doing meanwhile.
  std::function<void()> before_remote_lock;

  bool LockDatabase(TPwdBase& db, int32_t seconds, bool) override {
    calls.push_back("lock " + Which(db) + " " + std::to_string(seconds));
    if (Which(db) == "remote" && before_remote_lock) before_remote_lock();
    return Which(db) == "remote" ? lock_remote : lock_local;
  }
  void UnlockDatabase(TPwdBase& db, bool) override { calls.push_back("unlock " + Which(db)); }
  bool ReloadIfChangedByOthers(TPwdBase& db) override {
    calls.push_back("reload " + Which(db));
    return false;
  }
  void SaveIfModified(TPwdBase& db) override { calls.push_back("save if modified " + Which(db)); }
  void SaveDatabase(TPwdBase& db, bool with_backup) override {
    calls.push_back(std::string("save ") + Which(db) + (with_backup ? " with backup" : ""));
    if (fail_remote_save) throw Exception("The disk is full.");
    db.Save();
  }
  bool OpenDatabase(TPwdBase& db, std::string_view password, bool need_write,
                    std::string_view) override {
    calls.push_back("open " + Which(db) + " '" + std::string(password) + "'" +
                    (need_write ? " for writing" : ""));
    const std::string use = password.empty() ? typed_password : std::string(password);
    if (use.empty()) return false;
    db.Open(use);
    return true;
  }
  bool LoginDialog(TPwdBase& db) override {
    calls.push_back("logon " + Which(db));
    return logon_result;
  }
  bool SelectDatabaseNode(TPwdBase& db) override {
    calls.push_back("select " + Which(db));
    return true;
  }
  void RefreshTreeSelection() override { calls.push_back("refresh"); }
};

// The titles of a database's records, sorted.
inline std::vector<std::string> Titles(TPwdBase& db) {
  std::vector<std::string> titles;
  for (TPwdItem* item : db.AllRecords().Items()) {
    titles.push_back(model_testing::Text(*static_cast<TPwdPassword*>(item), 0));
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

class SyncTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterDefaultCryptAlgorithms();
    local_folder_ = root_ + "/local";
    remote_folder_ = root_ + "/remote";
    ASSERT_EQ(::mkdir(local_folder_.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(remote_folder_.c_str(), 0700), 0);
    local_file_ = local_folder_ + "/team.pwd";
    remote_file_ = remote_folder_ + "/team.pwd";
    shell_.remote_file = remote_file_;
    previous_unanswered_ = gui::SetUnansweredModalHandler([](gui::Form& form) {
      gui::Control* text = form.FindChild("MsgText");
      ADD_FAILURE() << "unexpected " << form.Caption() << ": "
                    << (text != nullptr ? text->Text() : std::string());
      form.SetModalResult(gui::kModalCancel);
    });
  }
  void TearDown() override {
    gui::SetUnansweredModalHandler(std::move(previous_unanswered_));
    OffscreenTest::TearDown();
  }

  // One database "Team" with the record "common", copied into both folders; `prepare` may add
  // users and settings before it is written.
  template <class F>
  void MakeCopies(F prepare) {
    TPwdBase db;
    db.SetFileName(local_file_);
    db.SetPassword(kPassword);
    db.SetName("Team");
    model_testing::AddRecord(db, {{0, "common"}});
    prepare(db);
    db.Save();
    db.Close();
    std::filesystem::copy_file(local_file_, remote_file_);
  }
  void MakeCopies() {
    MakeCopies([](TPwdBase&) {});
  }

  // Opens a copy with `password`, adds a record with the title and saves it.
  static void AddToFile(const std::string& file, const std::string& title,
                        const std::string& password = kPassword) {
    TPwdBase db(TPwdBase::ForFile{});
    db.SetFileName(file);
    db.Open(password);
    model_testing::AddRecord(db, {{0, title}});
    db.Save();
    db.Close();
  }
  static std::vector<std::string> TitlesInFile(const std::string& file,
                                               const std::string& password = kPassword) {
    TPwdBase db(TPwdBase::ForFile{});
    db.SetFileName(file);
    db.Open(password);
    return Titles(db);
  }
  std::unique_ptr<TPwdBase> OpenLocal() {
    auto db = std::make_unique<TPwdBase>(TPwdBase::ForFile{});
    db->SetFileName(local_file_);
    db->Open(kPassword);
    return db;
  }
  std::unique_ptr<TPwdBase> ClosedRemote() {
    auto db = std::make_unique<TPwdBase>(TPwdBase::ForFile{});
    db->SetFileName(remote_file_);
    return db;
  }

  // Waits after a wrong password pass at once.
  ManualClock clock_{1000, std::chrono::system_clock::now()};
  ScopedClockOverride clock_scope_{clock_};
  RecordingShell shell_;
  gui::ServiceSlot<gui::ShellServices> shell_slot_{gui::Services().shell, &shell_};
  std::string local_folder_, remote_folder_, local_file_, remote_file_;
  gui::ModalAnswer previous_unanswered_;
};

}  // namespace pelorin::sync_testing
