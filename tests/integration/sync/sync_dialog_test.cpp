// The dialog that picks the other copy: what it lists and preselects, what it remembers, and
// that OK synchronises with the chosen copy.
#include "integration/sync/sync_dialog.h"

#include "gui/application/application.h"
#include "gui/application/timer.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_box.h"
#include "gui/dialogs/folder_chooser.h"
#include "integration/sync/sync_test_support.h"
#include "platform/settings/settings_store.h"
#include "platform/system/guid.h"

namespace pelorin::sync_testing {
namespace {

class SyncDialogTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    if (HasFatalFailure()) return;
    MakeCopies();
    local_ = OpenLocal();
    dialog_ = SyncDialog(nullptr);
    dialog_->Local = local_.get();
  }
  void TearDown() override {
    gui::SetFolderChooserAnswer(nullptr);
    dialog_.reset();
    SyncTest::TearDown();
  }

  // Shows the dialog and lets it take its step after showing.
  void Show() {
    dialog_->Form->SetVisible(true);
    App().ProcessMessages();
  }
  void StoreSetting(const std::string& value) {
    SettingsGroup settings(true);
    AppSettings().WriteString(kSyncSection, GuidToString(local_->Guid()), value);
  }
  std::string StoredSetting() {
    SettingsGroup settings(false);
    return AppSettings().ReadString(kSyncSection, GuidToString(local_->Guid()), "<none>");
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < dialog_->DatabaseList->Count(); ++i) {
      entries.push_back(dialog_->DatabaseList->ItemText(i));
    }
    return entries;
  }
  std::string SelectedFile() const {
    const int index = dialog_->DatabaseList->CurrentIndex();
    if (index < 0) return "<none>";
    return reinterpret_cast<TPwdBase*>(dialog_->DatabaseList->ItemData(index))->FileName();
  }
  // A database of another name in the remote folder.
  void AddOtherDatabase(const std::string& name) {
    TPwdBase db;
    db.SetFileName(remote_folder_ + "/" + name + ".pwd");
    db.SetPassword(kPassword);
    db.SetName(name);
    db.Save();
  }

  std::unique_ptr<TPwdBase> local_;
  std::unique_ptr<TSyncDialog> dialog_;
};

TEST_F(SyncDialogTest, TheCaptionNamesTheLocalDatabaseAndNothingIsListedWithoutAStoredFolder) {
  Show();
  EXPECT_EQ(dialog_->Form->Caption(), "Synchronize Team");
  EXPECT_EQ(dialog_->FolderEdit->Text(), "");
  EXPECT_EQ(Entries(), std::vector<std::string>{"There are no databases in selected folder."});
  EXPECT_FALSE(dialog_->DatabaseList->Enabled());
  EXPECT_FALSE(dialog_->OkButton->Enabled());
  EXPECT_FALSE(dialog_->SyncLocalChanges->Checked());
  Render(*dialog_->Form, "sync_dialog_empty");
}

TEST_F(SyncDialogTest, AFolderListsItsDatabasesAndPreselectsTheCopyNotTheLocalFile) {
  // The local folder holds the local file; another copy and a file that is no database join it.
  std::filesystem::copy_file(local_file_, local_folder_ + "/a-copy.pwd");
  WriteFile(local_folder_ + "/notes.txt", "no database");
  StoreSetting(local_folder_ + ",");
  Show();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Team", "Team"}));
  EXPECT_EQ(SelectedFile(), local_folder_ + "/a-copy.pwd");
  EXPECT_TRUE(dialog_->OkButton->Enabled());

  // Only the local file: listed, not preselected.
  std::filesystem::remove(local_folder_ + "/a-copy.pwd");
  LoadSyncDatabaseList(*dialog_);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Team"});
  EXPECT_EQ(SelectedFile(), "<none>");
  EXPECT_FALSE(dialog_->OkButton->Enabled());
  dialog_->DatabaseList->SetCurrentIndex(0);
  EXPECT_TRUE(dialog_->OkButton->Enabled());
}

TEST_F(SyncDialogTest, TheStoredSettingFillsTheFolderAndSelectsTheNamedDatabase) {
  AddOtherDatabase("Archive");
  std::filesystem::remove(remote_file_);
  struct Case {
    std::string stored;
    std::string selected;
  };
  const Case cases[] = {
      {remote_folder_ + ",Archive", remote_folder_ + "/Archive.pwd"},
      // Without a comma the whole value is the folder, and no name selects anything.
      {remote_folder_, "<none>"},
      {remote_folder_ + ",Gone", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    StoreSetting(c.stored);
    LoadSyncSetting(*dialog_);
    EXPECT_EQ(dialog_->FolderEdit->Text(), remote_folder_);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Archive"});
    EXPECT_EQ(SelectedFile(), c.selected);
  }
}

// The stored value is folder + "," + name, and either may hold commas: the folder comes back
// whole and the database is selected.
TEST_F(SyncDialogTest, AStoredFolderWithCommasComesBackWhole) {
  const std::string folder = root_ + "/backup, 2024, shared";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  std::filesystem::copy_file(local_file_, folder + "/team.pwd");
  struct Case {
    std::string stored;
    std::string folder;
    std::string selected;
  };
  const Case cases[] = {
      {folder + ",Team", folder, folder + "/team.pwd"},
      // A name that is not there leaves the copy of the local database preselected.
      {folder + ",Gone, or not", folder, folder + "/team.pwd"},
      {remote_folder_ + ",Team, or not", remote_folder_, remote_file_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    StoreSetting(c.stored);
    LoadSyncSetting(*dialog_);
    EXPECT_EQ(dialog_->FolderEdit->Text(), c.folder);
    EXPECT_EQ(SelectedFile(), c.selected);
  }
}

TEST_F(SyncDialogTest, BrowsingOrTypingAFolderLoadsItsList) {
  std::string asked;
  gui::SetFolderChooserAnswer(
      [&](const std::string& title, const std::string&) -> std::optional<std::string> {
        asked = title;
        return remote_folder_;
      });
  dialog_->BrowseButton->Click();
  EXPECT_EQ(asked, "Select remote database folder:");
  EXPECT_EQ(dialog_->FolderEdit->Text(), remote_folder_);
  EXPECT_EQ(SelectedFile(), remote_file_);

  // Typing waits for the timer; its tick loads the list of the typed folder.
  dialog_->FolderEdit->SetText(local_folder_ + "/none");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Team"});
  EXPECT_TRUE(dialog_->ReloadTimer->Enabled());
  dialog_->ReloadTimer->OnTimer(*dialog_->ReloadTimer);
  EXPECT_FALSE(dialog_->ReloadTimer->Enabled());
  EXPECT_EQ(Entries(), std::vector<std::string>{"There are no databases in selected folder."});
}

TEST_F(SyncDialogTest, OkStoresTheChoiceAndSynchronisesAsTheCheckBoxSays) {
  AddToFile(remote_file_, "on the road");
  model_testing::AddRecord(*local_, {{0, "at home"}});
  for (const bool both_ways : {false, true}) {
    SCOPED_TRACE(both_ways);
    shell_.calls.clear();
    dialog_->FolderEdit->SetText(remote_folder_);
    LoadSyncDatabaseList(*dialog_);
    dialog_->SyncLocalChanges->SetChecked(both_ways);
    std::string report;
    CloseMessageBoxWithOk(&report);
    dialog_->OkButton->Click();
    EXPECT_EQ(dialog_->Form->ModalResult(), gui::kModalOk);
    EXPECT_EQ(StoredSetting(), remote_folder_ + ",Team");
    EXPECT_NE(report.find("Local database 'Team' has been synchronized."), std::string::npos);
    EXPECT_EQ(report.find("Remote database") != std::string::npos, both_ways);
    EXPECT_EQ(std::count(shell_.calls.begin(), shell_.calls.end(), "lock remote 10"),
              both_ways ? 1 : 0);
  }
  dialog_.reset();
  EXPECT_EQ(TitlesInFile(remote_file_),
            (std::vector<std::string>{"at home", "common", "on the road"}));
}

}  // namespace
}  // namespace pelorin::sync_testing
