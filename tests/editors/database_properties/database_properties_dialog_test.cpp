// The database properties dialog on screen: the enabling rules, the first show, OK through its
// checks, and every page rendered.
#include "editors/database_properties/database_properties_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "database/streams/crypt_algorithms.h"
#include "database/users/pwd_users.h"
#include "editors/editors_test_support.h"
#include "editors/fake_shell.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/modal_script.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/database_locations.h"

namespace pelorin {
namespace {

// Fills the dialog as a caller would, with name, password, file, algorithm and three users, and
// then works it through clicks, texts and its own functions. The filling comes before Form->Show,
// because the first show derives the caption and the chosen location from those values. The folder
// list behind the locations is shared by the whole process, so it is replaced for the test and put
// back afterwards. The tests check which controls are enabled, what the buttons fetch from other
// dialogs, and how OK refuses or corrects the input.
class DatabasePropertiesDialogTest : public testing::DialogTest {
 protected:
  void SetUp() override {
    testing::DialogTest::SetUp();
    // Registered before the dialog is created, so the algorithms are known by the time it offers
    // them.
    RegisterDefaultCryptAlgorithms();
    saved_folders_ = DatabaseFolders();
    // The second folder is the one holding the file name set below, so the location list should
    // choose it on the first show.
    DatabaseFolders() = {{"/srv/bases", true}, {"/home/ann/Bases", false}};
    d = ShowDatabaseProperties(nullptr);
    d->NameEdit->SetText("Accounts");
    d->PasswordEdit->SetText("******");
    d->FileNameEdit->SetText("/home/ann/Bases/RJV1.dat");
    d->AlgorithmIds = std::string(1, '\x09');
    // The sequence matters to the tests: row 0 is the default user without rights, row 1 is ann,
    // the one holder of "A", and row 2 is a group.
    TPwdBaseUser* first = d->Users->AddNew();
    first->SetName("Default user");
    first->SetRights("-");
    TPwdBaseUser* ann = d->Users->AddNew();
    ann->SetName("ann");
    ann->SetDescription("Ann Admin");
    ann->SetRights("A");
    TPwdBaseUser* team = d->Users->AddNew();
    team->SetName("Team");
    team->SetKind(kUserKindDatabaseGroup);
    d->CopiesEdit->SetText("5");
    d->SecondsEdit->SetText("300");
  }
  void TearDown() override {
    // The dialog goes first, while the shared folders and what the base fixture set up still
    // exist.
    d.reset();
    DatabaseFolders() = saved_folders_;
    testing::DialogTest::TearDown();
  }
  std::unique_ptr<TDatabasePropertiesDialog> d;
  std::vector<DatabaseFolder> saved_folders_;
};

TEST_F(DatabasePropertiesDialogTest, FirstShowAndTheEnablingRules) {
  // Showing fills in what depends on the values from SetUp, so the checks below would not hold
  // before it.
  d->Form->Show();
  EXPECT_EQ(d->Form->Caption(), "Accounts properties");
  // A user who starts typing types the name.
  EXPECT_EQ(d->Form->ActiveControl(), d->NameEdit);
  EXPECT_EQ(d->LocationList->Text(), "/home/ann/Bases");
  EXPECT_EQ(d->FileNameEdit->Text(), "/home/ann/Bases/RJV1.dat");
  EXPECT_FALSE(d->IsNew);
  // The password was set before the show and counts as unchanged. Entering another one, further
  // down, enables the second field.
  EXPECT_FALSE(d->RetypeEdit->Enabled());
  ASSERT_EQ(d->AlgorithmBoxes.size(), 1u);
  EXPECT_TRUE(d->AlgorithmBoxes[0]->Checked());
  // The click tries to clear the one chosen algorithm, which would leave the database without any.
  d->AlgorithmBoxes[0]->Click();
  EXPECT_TRUE(d->AlgorithmBoxes[0]->Checked());  // the last algorithm stays chosen
  EXPECT_EQ(d->UsersList->RowCount(), 3);
  EXPECT_EQ(d->UsersList->CellText(1, 1), "Ann Admin");
  d->UsersList->SetCurrentRow(0);
  d->UsersList->SetSelected(0, true);
  // Row 0 is the default user, which has to stay. Ann in row 1 can be deleted.
  EXPECT_FALSE(d->DeleteUserButton->Enabled());
  d->UsersList->SetCurrentRow(1);
  d->UsersList->SetSelected(1, true);
  EXPECT_TRUE(d->DeleteUserButton->Enabled());
  EXPECT_TRUE(d->RequireLogonBox->Enabled());

  // The settings of this page depend on each other in steps: the radio button enables the check
  // box, and the check box enables the number of copies and the folder button. Each step is
  // checked before the next click.
  UpdateBackupControls(*d);
  EXPECT_FALSE(d->MakeBackupsBox->Enabled());
  d->OwnBackupRadio->Click();
  EXPECT_TRUE(d->MakeBackupsBox->Enabled());
  EXPECT_FALSE(d->CopiesEdit->Enabled());
  d->MakeBackupsBox->Click();
  EXPECT_TRUE(d->CopiesEdit->Enabled());
  EXPECT_TRUE(d->BrowseBackupButton->Enabled());
  UpdateAutoCloseControls(*d);
  EXPECT_FALSE(d->CloseInactiveBox->Enabled());
  // Two clicks are needed: the override enables the closing box, and that box enables the seconds.
  d->OverrideAutoCloseBox->Click();
  d->CloseInactiveBox->Click();
  EXPECT_TRUE(d->SecondsEdit->Enabled());
  UpdateActionLogControls(*d);
  EXPECT_FALSE(d->SkipMobileLogBox->Enabled());
  d->LogUserActionsBox->Click();
  EXPECT_TRUE(d->LogServerEdit->Enabled());
  EXPECT_TRUE(d->SkipMobileLogBox->Enabled());

  // Another folder proposes a new name there; the initial folder, in another letter case,
  // brings the initial file name back.
  d->PasswordEdit->SetText("x");
  EXPECT_TRUE(d->RetypeEdit->Enabled());
  d->LocationList->SetCurrentIndex(0);
  // rfind with position 0 tests for a prefix. The proposed file name itself is left open, and just
  // its folder is checked.
  EXPECT_EQ(d->FileNameEdit->Text().rfind("/srv/bases/", 0), 0u);
}

TEST_F(DatabasePropertiesDialogTest, ManageLocationsRunsTheOptionsAndListsTheFoldersAnew) {
  // The shell's Options dialog at the locations page, where the user adds a folder and presses
  // OK (or Cancel).
  class OptionsShell : public gui::ShellServices {
   public:
    // The slot member enters this object as the registered shell, so the dialog's button reaches
    // ShowOptions here.
    OptionsShell() : slot_(gui::Services().shell, this) {}
    bool ShowOptions(uint8_t start_page) override {
      // Recorded before the answer is decided, so a cancelled call counts too and the final check
      // sees two calls with page 1.
      pages.push_back(start_page);
      if (!confirm) return false;
      // Changes the shared folder list as the real options would. The fixture's TearDown takes it
      // out again.
      DatabaseFolders().push_back({"/media/usb/Bases", false});
      return true;
    }
    std::vector<int> pages;
    bool confirm = false;

   private:
    gui::ServiceSlot<gui::ShellServices> slot_;
  } shell;
  d->Form->Show();
  ASSERT_EQ(d->LocationList->Count(), 2);
  d->ManageLocationsButton->Click();
  EXPECT_EQ(d->LocationList->Count(), 2);  // Cancel: the list stays
  shell.confirm = true;
  // The same button again, now confirmed: the list goes from two to three entries, with the new
  // folder last.
  d->ManageLocationsButton->Click();
  ASSERT_EQ(d->LocationList->Count(), 3);
  EXPECT_EQ(d->LocationList->ItemText(2), "/media/usb/Bases");
  EXPECT_EQ(d->LocationList->Text(), "/home/ann/Bases");  // the database's own folder stays chosen
  EXPECT_EQ(shell.pages, (std::vector<int>{1, 1}));
}

TEST_F(DatabasePropertiesDialogTest, BrowseMakesTheBackupFolderAndTakesTheChosenOne) {
  // Several levels below the test's root folder, so the button has to create the parent folders as
  // well.
  const std::string start = root_ + "/backups/of/accounts";
  d->BackupFolderEdit->SetText(start);
  std::string asked_title, asked_start;
  // The replaced answer is kept and put back after the click, because the new one refers to local
  // variables of this test and must not outlive them.
  const gui::FolderChooserAnswer previous =
      gui::SetFolderChooserAnswer([&](const std::string& title, const std::string& from) {
        asked_title = title;
        asked_start = from;
        return std::optional<std::string>(root_ + "/chosen");
      });
  d->BrowseBackupButton->Click();
  gui::SetFolderChooserAnswer(previous);
  EXPECT_EQ(asked_title, "Choose folder where backup files will be stored:");
  EXPECT_EQ(asked_start, start);
  EXPECT_TRUE(std::filesystem::is_directory(start));  // made before the chooser opens
  EXPECT_EQ(d->BackupFolderEdit->Text(), root_ + "/chosen");
}

TEST_F(DatabasePropertiesDialogTest, TypingInTheUsersListFindsTheUser) {
  d->Form->Show();
  d->UsersList->SetFocus();
  // Of "Default user", "ann" and "Team" just the last begins with T, so a single key is enough to
  // find it.
  gui::PressKeyOn(*d->UsersList, 'T');
  EXPECT_EQ(d->UsersList->CurrentRow(), 2);  // "Team"
  EXPECT_TRUE(d->UsersList->Selected(2));
}

TEST_F(DatabasePropertiesDialogTest, OkRefusesWithTheMessageAndThePage) {
  d->Form->Show();
  d->RequireLogonBox->SetChecked(true);
  // Takes "A" from its one holder. With logon required no administrator would be left, so OK has
  // to refuse.
  d->Users->GetItem(1)->SetRights("V");
  std::string shown;
  gui::QueueModalAnswer([&](gui::Form& box) {
    shown = box.Caption();
    box.SetModalResult(gui::kModalOk);
  });
  DatabasePropertiesOk(*d);
  // Page 1 holds the users, where the problem can be corrected.
  EXPECT_EQ(d->Pages->CurrentIndex(), 1);
  // Zero means the dialog was not closed by the refused OK.
  EXPECT_EQ(d->Form->ModalResult(), 0);
  EXPECT_EQ(d->Users->GetItem(0)->Rights(), "-");
  // The queued answer was used up, which proves that a message box did open.
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);

  d->Users->GetItem(1)->SetRights("A");
  // With "A" restored OK goes through. Zero copies and empty seconds are not refused; instead OK
  // clears the two boxes that depend on them, as the checks below show.
  d->CopiesEdit->SetText("0");
  d->SecondsEdit->SetText("");
  d->CloseInactiveBox->SetChecked(true);
  d->MakeBackupsBox->SetChecked(true);
  DatabasePropertiesOk(*d);
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalOk);
  EXPECT_FALSE(d->MakeBackupsBox->Checked());
  EXPECT_FALSE(d->CloseInactiveBox->Checked());
  EXPECT_EQ(d->AlgorithmIds, std::string(1, '\x09'));
}

TEST_F(DatabasePropertiesDialogTest, EveryPageRendered) {
  d->Form->Show();
  UpdateActionLogControls(*d);
  UpdateBackupControls(*d);
  UpdateAutoCloseControls(*d);
  // In the sequence of the pages, since the page index picks the name for the picture and the
  // failure text.
  const char* names[] = {"general", "users", "encryption", "parameters", "backup"};
  for (int page = 0; page < 5; ++page) {
    d->Pages->SetCurrentIndex(page);
    Render(*d->Form, std::string("database_properties_") + names[page]);
    for (const std::string& p : gui::FindLayoutProblems(*d->Form)) {
      // Records the failure and goes on, so one run reports the layout problems of all five pages.
      ADD_FAILURE() << names[page] << ": " << p;
    }
  }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The users list's pictures come from the shared image list: the group picture for database
// and operating-system groups, the user picture for the others, and the disabled mark over a
// disabled entry (also the default user once logon is required).
class DatabasePropertiesUserPicturesTest : public testing::DialogTest {};

TEST_F(DatabasePropertiesUserPicturesTest, EachKindHasItsPictureAndADisabledEntryTheMark) {
  // Created before the dialog, which is expected to use this shell's image list, as the comparison
  // with AppImages below confirms.
  testing::FakeImageShell shell;
  // The program's own pictures, so that the rendering shows them.
  gui::ImageList& images = *shell.AppImages();
  images.Replace(gui::kAppImageUser, gui::LoadNamedIcon("user16", 16));
  images.Replace(gui::kAppImageGroup, gui::LoadNamedIcon("users16", 16));
  images.Replace(6, gui::LoadNamedIcon("Disabled16", 16));
  // Ties the overlay number to picture 6, which was loaded just above. Without it the mark would
  // have no picture in the rendering.
  images.SetOverlay(gui::kAppOverlayDisabled, 6);
  RegisterDefaultCryptAlgorithms();
  auto d = ShowDatabaseProperties(nullptr);
  d->NameEdit->SetText("Accounts");
  d->PasswordEdit->SetText("******");
  d->AlgorithmIds = std::string(1, '\x09');
  struct Row {
    const char* name;
    uint8_t kind;
    bool enabled;
    int32_t image;
  };
  // The rows vary kind and state separately: the kind alone decides the picture, so the disabled
  // group still has the group picture, and the state alone decides the overlay.
  const Row rows[] = {{"Default user", kUserKindDatabaseUser, true, gui::kAppImageUser},
                      {"ann", kUserKindDatabaseUser, false, gui::kAppImageUser},
                      {"HOST\\bob", kUserKindWindowsUser, true, gui::kAppImageUser},
                      {"HOST\\staff", kUserKindWindowsGroup, true, gui::kAppImageGroup},
                      {"Team", kUserKindDatabaseGroup, false, gui::kAppImageGroup}};
  for (const Row& row : rows) {
    TPwdBaseUser* user = d->Users->AddNew();
    user->SetName(row.name);
    user->SetKind(row.kind);
    user->SetEnabled(row.enabled);
  }
  d->Form->Show();
  gui::ListView& list = *d->UsersList;
  ASSERT_EQ(list.SmallImages(), shell.AppImages());
  // Calling an empty std::function throws, so the test stops here if a handler is missing.
  ASSERT_TRUE(list.OnGetImage && list.OnGetOverlay);
  for (int i = 0; i < 5; ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(list.OnGetImage(list, i), row.image) << row.name;
    EXPECT_EQ(list.OnGetOverlay(list, i), row.enabled ? 0 : gui::kAppOverlayDisabled) << row.name;
  }
  d->Pages->SetCurrentIndex(1);
  // The default user's own entry is enabled, so its mark comes from the logon box alone. The
  // second click removes it again, which shows that the handler goes by the box's present state.
  d->RequireLogonBox->Click();
  EXPECT_EQ(list.OnGetOverlay(list, 0), gui::kAppOverlayDisabled);
  Render(*d->Form, "database_properties_users_pictures");
  d->RequireLogonBox->Click();
  EXPECT_EQ(list.OnGetOverlay(list, 0), 0);
}

}  // namespace
}  // namespace pelorin
