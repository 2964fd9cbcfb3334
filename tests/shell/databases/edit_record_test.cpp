// EditRecord over a scripted record window: the modified-flag sequence on OK and on Cancel, the
// values given before the window, dropped file names, the rights gate without the window, the
// refused lock, the edit without a record, and a shared database file written by two database
// objects meanwhile.
#include "shell/databases/edit_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/application/application.h"
#include "gui/controls/button.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/editing/scripted_record_window.h"
#include "shell/program/shell_state.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::NewOpenBase;
using model_testing::TextByName;

// Each test queues the answers of its modal windows first, then calls EditRecord through the Edit
// helper, since the modal windows run inside that call. A scripted window stands in the editor
// service slot and plays the user's typing, while counting callbacks replace the workspace's lock,
// unlock and save. The tests then compare the returned record, the database's modified flag and
// the counters. The shared fixture adds a second database object on the same file, which changes
// that file from within a queued answer, while the first object's edit is still waiting in its
// window.
constexpr int32_t kTitle = 0;
constexpr int32_t kUserName = 1;

class EditRecordTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    RegisterDefaultCryptAlgorithms();
    RecordEditingWorkspace ws = CurrentRecordEditingWorkspace();
    // Refused attempts are counted too. A database without concurrent write gets its lock without
    // LockDatabase being called, so the counters move for private databases as well.
    ws.Lock = [this](TPwdBase& db, int32_t seconds) {
      ++locks_;
      if (refuse_lock_) return false;
      return !db.ConcurrentWrite() || db.LockDatabase(seconds);
    };
    // Mirrors Lock: the call is counted for each database, but only one with concurrent write has
    // a real lock to release.
    ws.Unlock = [this](TPwdBase& db) {
      ++unlocks_;
      if (db.ConcurrentWrite()) db.UnlockDatabase(false);
    };
    ws.SaveWithBackup = [this](TPwdBase& db) {
      ++saves_;
      db.Save();
    };
    // The scope starts from the current workspace with just three callbacks exchanged. It is held
    // by pointer so that TearDown can end it before the base fixture is torn down; as a plain
    // member it would last until the fixture's destructor.
    workspace_ = std::make_unique<RecordEditingScope>(std::move(ws));
  }
  void TearDown() override {
    workspace_.reset();
    OffscreenTest::TearDown();
  }

  TPwdPassword* Edit(EditMode mode, std::string_view values, TPwdFolder* folder,
                     TPwdPassword* record, DialogChoice dialog = DialogChoice::kShowDialog,
                     const std::vector<std::string>* files = nullptr) {
    return EditRecord(mode, values, folder, files, dialog, record, nullptr, nullptr);
  }

  ScriptedRecordWindow window_;
  // Has to stay declared after window_: members are destroyed in reverse order, so the slot that
  // holds the window's address goes before the window itself.
  gui::ServiceSlot<gui::EditorServices> slot_{gui::Services().editors, &window_};
  std::unique_ptr<RecordEditingScope> workspace_;
  // Read through the captured fixture at each lock attempt, so a test can set it after SetUp has
  // installed the callbacks.
  bool refuse_lock_ = false;
  int locks_ = 0;
  int unlocks_ = 0;
  int saves_ = 0;
};

TEST_F(EditRecordTest, ANewRecordIsStoredWithItsStampsAndMarksTheDatabase) {
  auto db = NewOpenBase();
  TPwdFolder* folder = AddFolder(*db, "Mail");
  // Adding the folder is itself a change, so the flag is cleared here; otherwise the later check
  // could not tell that the edit set it.
  db->SetModified(false);
  window_.typed = {{kUserName, "joe"}};
  gui::QueueModalResult(gui::kModalOk);
  // File names may hold line breaks: they arrive as they are.
  const std::vector<std::string> files = {root_ + "/a\nb.txt", root_ + "/c\r\nd.txt"};
  TPwdPassword* record =
      Edit(EditMode::kCreate, "Title=Webmail", folder, nullptr, DialogChoice::kShowDialog, &files);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->State(), isBrowse);
  EXPECT_EQ(TextByName(*record, "Title"), "Webmail");
  EXPECT_EQ(TextByName(*record, "User name"), "joe");
  EXPECT_NE(TextByName(*record, "Created"), "");
  EXPECT_NE(TextByName(*record, "Modified"), "");
  TPwdField* by = record->GetFields()->FindByKind(kKindModifiedBy);
  TFieldBypass bypass(*by);
  // Only the length is checked: 16 bytes plus the login name, so a login name of 5 bytes would
  // need a value of 21.
  EXPECT_EQ(by->GetValueText().size(), 16u + db->LoginName().size());
  EXPECT_TRUE(db->Modified());
  EXPECT_EQ(folder->GetItems()->Count(), 1);
  EXPECT_EQ(window_.files, files);
  // The busy flag has to be up while the window is being built and down again once the edit has
  // returned; leaving it up would outlast this edit.
  EXPECT_TRUE(window_.busy_while_built);
  EXPECT_FALSE(ShellRunState().RecordValuesBusy);
  EXPECT_EQ(window_.stored, 1);
  EXPECT_EQ(window_.merged, 1);
  // One lock and one unlock are expected even for this private database, because the callbacks
  // count before they look at ConcurrentWrite.
  EXPECT_EQ(locks_, 1);
  EXPECT_EQ(unlocks_, 1);
  EXPECT_EQ(saves_, 0) << "a database without concurrent access is saved later";
  EXPECT_EQ(gui::Services().editors->CurrentRecordWindow(), nullptr);
}

TEST_F(EditRecordTest, CancellingANewRecordRemovesItAndRestoresTheFlag) {
  // Both start values are needed: false shows that adding the record leaves no trace in the flag,
  // true shows that cancelling restores the old value and does not simply clear it.
  for (const bool was_modified : {false, true}) {
    SCOPED_TRACE(was_modified);
    auto db = NewOpenBase();
    db->SetModified(was_modified);
    gui::QueueModalResult(gui::kModalCancel);
    EXPECT_EQ(Edit(EditMode::kCreate, "Title=gone", db.get(), nullptr), nullptr);
    EXPECT_EQ(db->GetItems()->Count(), 0);
    // The record has to leave the folder's items and also the database-wide list; an entry left in
    // either would outlive the cancelled record.
    EXPECT_EQ(db->AllRecords().Count(), 0);
    EXPECT_EQ(db->Modified(), was_modified);
  }
}

TEST_F(EditRecordTest, AnEditCountsOnlyWhenAValueChanges) {
  struct Case {
    bool was_modified;
    std::vector<std::pair<int32_t, std::string>> typed;
    bool modified;
    bool stamped;
  };
  // Rows three and four differ only in the typed text. "same" over a stored "same" is no change,
  // so neither flag nor stamp is set, while "changed" sets both. Row two shows that an edit
  // without changes keeps a flag that was already up.
  const Case cases[] = {
      {false, {}, false, false},
      {true, {}, true, false},
      {false, {{kTitle, "same"}}, false, false},
      {false, {{kTitle, "changed"}}, true, true},
  };
  for (const Case& c : cases) {
    auto db = NewOpenBase();
    TPwdPassword* record = AddRecord(*db, {{kTitle, "same"}});
    // Set after AddRecord, so that the flag the edit starts from is the one of the case and not a
    // result of adding the record.
    db->SetModified(c.was_modified);
    window_.typed = c.typed;
    gui::QueueModalResult(gui::kModalOk);
    EXPECT_EQ(Edit(EditMode::kEdit, {}, nullptr, record), record);
    EXPECT_EQ(db->Modified(), c.modified);
    EXPECT_EQ(TextByName(*record, "Modified") != "", c.stamped);
    EXPECT_EQ(record->State(), isBrowse);
  }
}

TEST_F(EditRecordTest, CancellingAnEditPutsTheGivenValuesBack) {
  auto db = NewOpenBase();
  TPwdPassword* record = AddRecord(*db, {{kTitle, "orig"}});
  record->Edit();
  // Gives the record a stored icon of its own, so the cancel has to bring back exactly 4; a mere
  // reset would not pass.
  record->SetIcon(4);
  record->Post();
  gui::QueueModalResult(gui::kModalCancel);
  // The value list carries a field and, under the name @icon@, the icon. Both are applied before
  // the window opens, so Cancel has to undo them although the user typed nothing.
  EXPECT_EQ(Edit(EditMode::kEdit, "Title=new,@icon@=7", nullptr, record), nullptr);
  EXPECT_EQ(TextByName(*record, "Title"), "orig");
  EXPECT_EQ(record->Icon(), 4);
  EXPECT_EQ(record->State(), isBrowse);
}

TEST_F(EditRecordTest, IconsChangedFromTheWindowModifyTheDatabaseEvenOnCancel) {
  auto db = NewOpenBase();
  TPwdPassword* record = AddRecord(*db, {{kTitle, "x"}});
  db->SetModified(false);
  // Cancel drops the changes to the record, but a change to the icons made from the window is not
  // part of the record and stays, so the database must still count as modified.
  window_.icons_changed = true;
  gui::QueueModalResult(gui::kModalCancel);
  EXPECT_EQ(Edit(EditMode::kEdit, {}, nullptr, record), nullptr);
  EXPECT_TRUE(db->Modified());
}

// The program ended the window and the store kept values that would not pass OK's checks, and
// an attachment removed by another user could not be kept: the record is stored with the rest,
// and once the edit has returned (database unlocked, nothing held for the automatic close) a
// warning names them.
TEST_F(EditRecordTest, WhatAStoreCouldNotKeepIsNamedAfterTheEdit) {
  auto db = NewOpenBase();
  TPwdPassword* record = AddRecord(*db, {{kTitle, "orig"}});
  window_.typed = {{kTitle, "changed"}};
  window_.kept = {"Count", "Ratio"};
  window_.lost = {"plan.pdf"};
  std::string shown;
  // Both start at -1, a value the checks below do not accept, so they pass only if the warning box
  // really ran and recorded its values.
  int32_t refresh_lock = -1;
  int unlocks_then = -1;
  gui::QueueModalResult(gui::kModalOk);
  // Second in the queue: the record window takes the OK above, and this answer waits for the
  // warning. It records the state at the moment the box is up.
  gui::QueueModalAnswer([&](gui::Form& box) {
    if (gui::Control* text = box.FindChild("MsgText")) shown = text->Text();
    refresh_lock = AutoRefreshLock();
    unlocks_then = unlocks_;
    box.SetModalResult(1);
  });
  EXPECT_EQ(Edit(EditMode::kEdit, {}, nullptr, record), record);
  EXPECT_EQ(TextByName(*record, "Title"), "changed");
  EXPECT_TRUE(shown.empty()) << "not while the edit runs";
  // The edit has returned and the answer is still unused, so the warning has been put off and not
  // shown inside the call. ProcessMessages then brings it up.
  EXPECT_EQ(gui::PendingModalAnswers(), 1u);
  gui::Application::Current()->ProcessMessages();
  EXPECT_EQ(shown,
            "The record was stored, but these values were not valid and keep their stored "
            "value:\n\nCount\nRatio\n\nThese attached files were removed by another user "
            "meanwhile; their content could not be kept:\n\nplan.pdf");
  // While the warning is up the automatic refresh is no longer held and the one unlock has already
  // happened, so a user who leaves the box open blocks nobody.
  EXPECT_EQ(refresh_lock, 0);
  EXPECT_EQ(unlocks_then, 1);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);

  // A store that kept nothing shows nothing.
  window_.kept.clear();
  window_.lost.clear();
  // Just one result is queued, for the record window; nothing is provided for a warning box,
  // because none may come.
  gui::QueueModalResult(gui::kModalOk);
  EXPECT_EQ(Edit(EditMode::kEdit, {}, nullptr, record), record);
  gui::Application::Current()->ProcessMessages();
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
}

TEST_F(EditRecordTest, ARefusedLockDropsTheChangeAsCancelDoes) {
  auto db = NewOpenBase();
  db->SetModified(false);
  refuse_lock_ = true;
  gui::QueueModalResult(gui::kModalOk);
  EXPECT_EQ(Edit(EditMode::kCreate, "Title=x", db.get(), nullptr), nullptr);
  EXPECT_EQ(db->GetItems()->Count(), 0);
  EXPECT_FALSE(db->Modified());
  // A lock that was never obtained must not be released, even though the attempt itself was
  // counted.
  EXPECT_EQ(unlocks_, 0);
}

TEST_F(EditRecordTest, AnEditWithoutRecordAndWithoutSelectedRowDoesNothing) {
  EXPECT_EQ(Edit(EditMode::kEdit, "Title=x", nullptr, nullptr), nullptr);
  // No modal result is queued either: the call has to give up before it builds a window.
  EXPECT_EQ(window_.built, 0);
}

TEST_F(EditRecordTest, WithoutTheWindowTheRightsStillGate) {
  struct Case {
    EditMode mode;
    const char* rights;
    bool stored;
  };
  // Each mode is tried with the one letter it needs and with a set that lacks just that letter:
  // creating passes with "I" and fails with "UV", editing passes with "U" and fails with "IV".
  const Case cases[] = {{EditMode::kCreate, "I", true},
                        {EditMode::kCreate, "UV", false},
                        {EditMode::kEdit, "U", true},
                        {EditMode::kEdit, "IV", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    auto db = NewOpenBase();
    TPwdPassword* existing = AddRecord(*db, {{kTitle, "old"}});
    TPwdBaseUser* user = db->Users().AddNew();
    user->SetName("user");
    user->SetKind(kUserKindDatabaseUser);
    user->SetRights(c.rights);
    // The record is added before the login, so the limited rights of this user apply to the edit
    // under test and not to the preparation.
    db->Login(user->Guid());
    db->SetModified(false);
    if (!c.stored) gui::QueueModalResult(gui::kModalOk);  // "Access denied."
    TPwdPassword* result =
        Edit(c.mode, "Title=new", db.get(), c.mode == EditMode::kEdit ? existing : nullptr,
             DialogChoice::kNoDialog);
    EXPECT_EQ(result != nullptr, c.stored);
    // One record exists from the start, so 2 means a stored creation; an edit or a refusal leaves
    // 1.
    EXPECT_EQ(db->AllRecords().Count(), c.stored && c.mode == EditMode::kCreate ? 2 : 1);
    EXPECT_EQ(TextByName(*existing, "Title"),
              c.stored && c.mode == EditMode::kEdit ? "new" : "old");
    EXPECT_EQ(db->Modified(), c.stored);
  }
}

// Two database objects on one shared file, as two programs would hold it.
class EditRecordSharedTest : public EditRecordTest {
 protected:
  void SetUp() override {
    EditRecordTest::SetUp();
    path_ = root_ + "/shared.dat";
    // The last argument turns concurrent write on, which makes the fixture's Lock and Unlock
    // callbacks take and release the real lock.
    testing::WriteDatabase(path_, "Shared", true);
    Open(mine_);
    TPwdFolder* folder = AddFolder(mine_, "Mail");
    AddRecord(*folder, {{kTitle, "first"}});
    mine_.Save();
    // Opened only after mine_ has saved, so both objects start from the same folder and record.
    Open(theirs_);
  }
  void TearDown() override {
    mine_.Close();
    theirs_.Close();
    EditRecordTest::TearDown();
  }
  void Open(TPwdBase& db) {
    db.SetFileName(path_);
    db.Open(testing::kTestPassword);
  }
  // Relies on SetUp having put the "Mail" folder first in the database. Call it again after an
  // edit and don't keep the result, since reading the file again can replace the folder object.
  static TPwdFolder* Folder(TPwdBase& db) {
    return static_cast<TPwdFolder*>(db.GetItems()->GetItem(0));
  }
  // Gives null when no record has the title, which the tests use to check whether a record arrived
  // at all.
  static TPwdPassword* RecordIn(TPwdFolder& folder, const std::string& title) {
    for (TPwdItem* item : folder.GetItems()->Items()) {
      auto* record = static_cast<TPwdPassword*>(item);
      if (!item->IsFolder() && TextByName(*record, "Title") == title) return record;
    }
    return nullptr;
  }
  // What the file holds, read by a third object.
  std::vector<std::string> TitlesInFile() {
    TPwdBase check;
    check.SetFileName(path_);
    check.Open(testing::kTestPassword);
    std::vector<std::string> titles;
    // Each item is taken as a record, so this holds only as long as the tests put no sub-folder
    // into "Mail". The titles come in the order of the file.
    for (TPwdItem* item : Folder(check)->GetItems()->Items()) {
      titles.push_back(TextByName(*static_cast<TPwdPassword*>(item), "Title"));
    }
    check.Close();
    return titles;
  }
  // While the window is open the other program adds a record and saves.
  void TheyAddMeanwhile(const std::string& title) {
    // The title is captured by value because the answer runs later, inside the modal window of the
    // edit, when this function has long returned.
    gui::QueueModalAnswer([this, title](gui::Form& form) {
      ASSERT_TRUE(theirs_.LockDatabase(1));
      AddRecord(*Folder(theirs_), {{kTitle, title}});
      theirs_.Save();
      // The lock has to be free again before the window closes with OK, because the edit then
      // takes its own lock on the same file to store.
      theirs_.UnlockDatabase(false);
      form.SetModalResult(gui::kModalOk);
    });
  }

  std::string path_;
  TPwdBase mine_;
  TPwdBase theirs_;
};

TEST_F(EditRecordSharedTest, AnEditAfterAnotherSaveWorksOnTheReReadRecord) {
  TPwdPassword* record = RecordIn(*Folder(mine_), "first");
  window_.typed = {{kUserName, "mine"}};
  TheyAddMeanwhile("theirs");
  TPwdPassword* result = Edit(EditMode::kEdit, "Account=acc", nullptr, record);
  ASSERT_NE(result, nullptr);
  EXPECT_NE(RecordIn(*Folder(mine_), "theirs"), nullptr) << "the file was not read again";
  // Compared with a fresh lookup: after the file has been read again, the pointer passed in must
  // not be used any more, only the returned one.
  EXPECT_EQ(result, RecordIn(*Folder(mine_), "first"));
  EXPECT_EQ(window_.rebound, 1);
  EXPECT_EQ(TextByName(*result, "User name"), "mine");
  // The value given before the window and the one typed in it both have to be carried over to the
  // re-read record.
  EXPECT_EQ(TextByName(*result, "Account"), "acc");
  EXPECT_EQ(saves_, 1);
  EXPECT_FALSE(mine_.IsLocked());
  EXPECT_EQ(TitlesInFile(), (std::vector<std::string>{"first", "theirs"}));
}

TEST_F(EditRecordSharedTest, ANewRecordIsMadeAgainInTheReReadFolder) {
  window_.typed = {{kUserName, "u"}};
  TheyAddMeanwhile("theirs");
  TPwdPassword* result = Edit(EditMode::kCreate, "Title=mine", Folder(mine_), nullptr);
  ASSERT_NE(result, nullptr);
  // Folder(mine_) is looked up after the edit, so this checks that the parent is the re-read
  // folder and not the one passed in.
  EXPECT_EQ(result->GetParent(), Folder(mine_));
  EXPECT_EQ(TextByName(*result, "User name"), "u");
  EXPECT_EQ(mine_.AllRecords().Count(), 3);
  // "mine" comes last because the other program's record is read in first and the new one is then
  // added behind it.
  EXPECT_EQ(TitlesInFile(), (std::vector<std::string>{"first", "theirs", "mine"}));
}

TEST_F(EditRecordSharedTest, ARecordDeletedMeanwhileIsReportedAndNothingIsSaved) {
  TPwdPassword* record = RecordIn(*Folder(mine_), "first");
  std::string error;
  gui::QueueModalAnswer([this](gui::Form& form) {
    ASSERT_TRUE(theirs_.LockDatabase(1));
    // Removes the only record of the folder, which is why the file has no titles at the end.
    Folder(theirs_)->GetItems()->Delete(0);
    theirs_.Save();
    theirs_.UnlockDatabase(false);
    form.SetModalResult(gui::kModalOk);
  });
  // The second answer serves the error box that follows the record window; the two must be queued
  // in this order.
  gui::QueueModalAnswer([&error](gui::Form& box) {
    error = AllTexts(box);
    box.SetModalResult(gui::kModalOk);
  });
  EXPECT_EQ(Edit(EditMode::kEdit, {}, nullptr, record), nullptr);
  EXPECT_NE(error.find("Record was deleted by other user."), std::string::npos) << error;
  EXPECT_EQ(saves_, 0);
  // The failure is found after the lock was taken, so that path has to release it as well.
  EXPECT_FALSE(mine_.IsLocked());
  EXPECT_TRUE(TitlesInFile().empty());
}

}  // namespace
}  // namespace pelorin::shell
