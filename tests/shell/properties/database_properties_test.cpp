// Applying the database properties: moving the file keeps the session's logon, a failed move
// opens the database again from its old place, a refused lock keeps only the move; and the
// dialog itself for a user who may not administer the database.
#include "shell/properties/database_properties.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "editors/editor_services_impl.h"
#include "gui/controls/button.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "platform/system/system_error.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/tree_workspace.h"
#include "shell/properties/apply_database_properties.h"
#include "shell/properties/session_logon.h"
#include "shell/saving/databases_workspace.h"

namespace pelorin::shell {
namespace {

using testing::kTestPassword;
namespace fs = std::filesystem;

class LockRecorder : public TreeWorkspace {
 public:
  std::vector<std::string> calls;
  bool lock_result = true;

  TreeItemRef ItemOfNode(gui::TreeNode&) override { return {}; }
  bool ReloadIfChangedByOthers(TPwdBase&) override {
    calls.push_back("reload");
    return false;
  }
  bool LockDatabase(TPwdBase&, int seconds, bool forced) override {
    calls.push_back("lock " + std::to_string(seconds) + (forced ? " forced" : ""));
    return lock_result;
  }
  void UnlockDatabase(TPwdBase&) override { calls.push_back("unlock"); }
  void SaveIfModified(TPwdBase&) override {}
  void CloseDatabaseAndRefresh(TPwdBase&) override {}
  void RemoveDatabase(TPwdBase&) override {}
  void ClearRecordList() override {}
};

// The choice of a user who changed nothing.
DatabasePropertiesChoice Unchanged(TPwdBase& db) {
  DatabasePropertiesChoice c;
  c.name = db.Name();
  c.file_name = db.FileName();
  c.password = SecureBuffer(kKeptPassword);
  c.crypt_algorithms = db.CryptAlgorithms();
  c.require_logon = db.RequireLogon();
  c.auto_logon = db.AutoLogonWindowsUser();
  c.log_changes = db.LogChanges();
  c.concurrent_write = db.ConcurrentWrite();
  c.description = db.Description();
  c.options = db.Options();
  c.log_user_actions = db.LogUserActions();
  c.log_server = db.LogServer();
  return c;
}

TPwdBaseUser* AddEntry(TPwdBase& db, const std::string& name, uint8_t kind,
                       const std::string& rights) {
  TPwdBaseUser* user = db.Users().AddNew();
  user->SetName(name);
  user->SetKind(kind);
  user->SetRights(rights);
  return user;
}

class DatabasePropertiesTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    old_path_ = Path("RJV1.dat");
    new_path_ = root_ + "/moved/away/RJV1.dat";
    testing::WriteDatabase(old_path_, "Alpha");
    db_.SetFileName(old_path_);
    db_.Open(kTestPassword);
    alice_ = AddEntry(db_, "HOST\\alice", kUserKindWindowsUser, "V")->Guid();
    staff_ = AddEntry(db_, "HOST\\staff", kUserKindWindowsGroup, "I")->Guid();
    admins_ = AddEntry(db_, "HOST\\admins", kUserKindWindowsGroup, "A")->Guid();
    db_.Save();

    steps_.workspace = &workspace_;
    steps_.close_database = [this](TPwdBase& db) {
      calls_.push_back("close");
      db.Close();
      return true;
    };
    steps_.move_file = [this](const std::string& from, const std::string& to) {
      calls_.push_back("move");
      if (move_error_ != 0) throw SystemError(to, move_error_);
      MoveDatabaseFile(from, to);
    };
    steps_.show_reopened = [this](TPwdBase&) { calls_.push_back("shown"); };
    steps_.save_database = [this](TPwdBase& db, BackupChoice) {
      calls_.push_back("save");
      db.Save();
    };
  }
  void TearDown() override {
    db_.Close();
    DiscoveryTest::TearDown();
  }

  // An operating-system account that logged on with its groups, as the logon does it.
  void LogOnAccount(const TGuid& entry, const std::vector<TGuid>& groups, bool append) {
    db_.Login(entry);
    db_.SetLoginName("sid of alice");
    db_.SetSessionGroups(groups, append);
    db_.SetUserName("HOST\\alice");
    db_.SetLoginPassword("alice's password");
  }
  DatabasePropertiesChoice MoveChoice() {
    DatabasePropertiesChoice c = Unchanged(db_);
    c.file_name = new_path_;
    c.move_answer = IDYES;
    return c;
  }

  TPwdBase db_;
  std::string old_path_, new_path_;
  TGuid alice_{}, staff_{}, admins_{};
  LockRecorder workspace_;
  PropertiesSteps steps_;
  std::vector<std::string> calls_;
  int move_error_ = 0;
};

TEST_F(DatabasePropertiesTest, AMoveKeepsTheLogonOfAnAccountSession) {
  struct Case {
    const char* what;
    bool group_session;  // a group entry whose groups alone give the rights
  };
  for (const Case& c : {Case{"account with groups", false}, Case{"group session", true}}) {
    SCOPED_TRACE(c.what);
    if (c.group_session) {
      LogOnAccount(staff_, {staff_, admins_}, false);
    } else {
      LogOnAccount(alice_, {admins_}, true);
    }
    const std::vector<TGuid> guids = db_.SessionGuids();
    const std::string rights = db_.SessionRights();
    ASSERT_TRUE(db_.HasRight("A", true));

    ApplyDatabaseProperties(db_, MoveChoice(), true, steps_);
    EXPECT_EQ(calls_, (std::vector<std::string>{"close", "move", "shown"}));
    EXPECT_TRUE(fs::exists(new_path_));
    EXPECT_FALSE(fs::exists(old_path_));
    EXPECT_EQ(db_.FileName(), new_path_);
    ASSERT_TRUE(db_.IsOpen());
    EXPECT_EQ(db_.SessionGuids(), guids);
    EXPECT_EQ(db_.SessionRights(), rights);
    EXPECT_EQ(db_.UserName(), "HOST\\alice");
    EXPECT_EQ(db_.LoginName(), "sid of alice");
    EXPECT_EQ(db_.GetLoginPassword().view(), "alice's password");

    // Later changes are the account's.
    const int32_t before = db_.ChangesLog().Count();
    model_testing::AddFolder(db_, std::string("After move ") + c.what);
    ASSERT_GT(db_.ChangesLog().Count(), before);
    const TPwdBaseChangeRec& change = db_.ChangesLog().GetItem(db_.ChangesLog().Count() - 1);
    EXPECT_EQ(change.UserGuid, guids.front());
    EXPECT_EQ(change.UserName, "sid of alice");

    // Back for the next case.
    calls_.clear();
    db_.Save();
    std::swap(old_path_, new_path_);
  }
}

TEST_F(DatabasePropertiesTest, AFailedMoveOpensFromTheOldPlaceAndAppliesNothing) {
  LogOnAccount(alice_, {admins_}, true);
  const std::vector<TGuid> guids = db_.SessionGuids();
  move_error_ = EACCES;
  DatabasePropertiesChoice choice = MoveChoice();
  choice.name = "Renamed";
  choice.description = "changed";
  EXPECT_THROW(ApplyDatabaseProperties(db_, choice, true, steps_), SystemError);
  EXPECT_EQ(calls_, (std::vector<std::string>{"close", "move", "shown"}));
  EXPECT_TRUE(fs::exists(old_path_));
  EXPECT_FALSE(fs::exists(new_path_));
  EXPECT_EQ(db_.FileName(), old_path_);
  ASSERT_TRUE(db_.IsOpen());
  EXPECT_EQ(db_.SessionGuids(), guids);
  EXPECT_EQ(db_.Name(), "Alpha");
  EXPECT_EQ(db_.Description(), "");
  EXPECT_TRUE(workspace_.calls.empty()) << "no lock after a failed move";
}

TEST_F(DatabasePropertiesTest, ARefusedLockKeepsOnlyTheMove) {
  workspace_.lock_result = false;
  DatabasePropertiesChoice choice = MoveChoice();
  choice.name = "Renamed";
  choice.concurrent_write = true;
  ApplyDatabaseProperties(db_, choice, true, steps_);
  EXPECT_TRUE(fs::exists(new_path_));
  EXPECT_EQ(db_.FileName(), new_path_);
  ASSERT_TRUE(db_.IsOpen());
  EXPECT_EQ(db_.Name(), "Alpha");
  EXPECT_FALSE(db_.ConcurrentWrite());
  EXPECT_FALSE(db_.Modified());
  // Switching to concurrent write access forces the lock.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"lock 10 forced"}));
}

TEST_F(DatabasePropertiesTest, AMoveNeverReplacesAFileAtTheNewPlace) {
  fs::create_directories(fs::path(new_path_).parent_path());
  pelorin::testing::OffscreenTest::WriteFile(new_path_, "someone else's file");
  steps_.move_file = MoveDatabaseFile;
  EXPECT_THROW(ApplyDatabaseProperties(db_, MoveChoice(), true, steps_), SystemError);
  EXPECT_EQ(ReadFile(new_path_), "someone else's file");
  EXPECT_EQ(db_.FileName(), old_path_);
  EXPECT_TRUE(db_.IsOpen());
}

TEST_F(DatabasePropertiesTest, ChangesAreAppliedUnderTheLockAndTheLogonIsRefreshed) {
  DatabasePropertiesChoice choice = Unchanged(db_);
  choice.name = "Renamed";
  choice.description = "  trimmed  ";
  choice.log_server = "logs.invalid";
  auto users = std::make_unique<TPwdBaseUsersList>(nullptr);
  users->Assign(db_.Users());
  EXPECT_FALSE(UsersDiffer(*users, db_.Users()));
  users->FindByGuid(alice_)->SetRights("VI");
  EXPECT_TRUE(UsersDiffer(*users, db_.Users()));
  choice.users = users.get();
  ApplyDatabaseProperties(db_, choice, true, steps_);
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"lock 10", "reload", "unlock"}));
  EXPECT_EQ(db_.Name(), "Renamed");
  EXPECT_EQ(db_.Description(), "trimmed");
  EXPECT_EQ(db_.Users().FindByGuid(alice_)->Rights(), "VI");
  // A changed log server is saved at once.
  EXPECT_EQ(calls_, (std::vector<std::string>{"save"}));
  EXPECT_FALSE(UsersDiffer(*users, db_.Users()));
}

// With the program's workspace: the lock taken for the change ends with it, whichever way the
// change turns "Concurrent write access", and no lock file stays beside the database.
TEST_F(DatabasePropertiesTest, TheLockEndsByTheStateItWasTakenIn) {
  struct Case {
    const char* what;
    bool shared_before;
    bool shared_after;
  };
  const Case cases[] = {
      {"switched off", true, false},
      {"switched on", false, true},
      {"kept on", true, true},
      {"kept off", false, false},
  };
  PropertiesSteps steps = DefaultPropertiesSteps();
  steps.workspace = &ProgramWorkspace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_.SetConcurrentWrite(c.shared_before);
    db_.Save();
    DatabasePropertiesChoice choice = Unchanged(db_);
    choice.concurrent_write = c.shared_after;
    ApplyDatabaseProperties(db_, choice, true, steps);
    EXPECT_EQ(db_.ConcurrentWrite(), c.shared_after);
    EXPECT_FALSE(db_.IsLocked());
    EXPECT_EQ(db_.LockCount(), 0);
    EXPECT_FALSE(fs::exists(old_path_ + ".lock"));
    EXPECT_FALSE(db_.Modified() && c.shared_after) << "a shared database is saved at once";
  }
}

TEST_F(DatabasePropertiesTest, AUserWithoutAdministrationSeesTheDialogReadOnly) {
  EditorServicesImpl editors;
  gui::EditorServices* saved = gui::Services().editors;
  gui::Services().editors = &editors;
  db_.Login(alice_);  // rights "V" only
  ASSERT_FALSE(db_.HasRight("A", true));
  bool ok_enabled = true;
  gui::QueueModalAnswer([&](gui::Form& form) {
    ok_enabled = gui::ClickButton(form, "OK");
    form.SetModalResult(gui::kModalOk);
  });
  EXPECT_TRUE(DatabaseProperties(db_, 3));
  EXPECT_FALSE(ok_enabled) << "OK is disabled";
  EXPECT_FALSE(db_.Modified());
  gui::Services().editors = saved;
}

}  // namespace
}  // namespace pelorin::shell
