#include "integration/portable_install/install_wizard.h"

#include <gtest/gtest.h>

#include "gui/application/application.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/settings/settings_store.h"
#include "portable_install_test_support.h"

namespace pelorin {
namespace {

class PortableInstallWizardTest : public testing::PortableInstallTest {
 protected:
  std::unique_ptr<DriveSource> Source(bool medium = true) {
    return std::make_unique<testing::FolderDriveSource>(
        std::vector<testing::FolderDriveSource::Drive>{{{"/", "/", false}, true},
                                                       {{device_, "STICK", true}, medium}});
  }
  std::unique_ptr<TInstallWizard> Build(bool medium = true) {
    std::unique_ptr<TInstallWizard> w;
    InstallWizard(w, nullptr, Source(medium));
    return w;
  }
  // An answer for the wizard or a message box, whichever modal run takes it: a box is noted
  // and closed with its first button; the wizard runs until it is done or ends, then "Done"
  // is clicked.
  void QueueInstallAnswer() {
    answer_ = [this](gui::Form& form) {
      if (gui::Control* text = form.FindChild("MsgText")) {
        boxes_.push_back(text->Text());
        auto* button = static_cast<gui::Button*>(form.FindChild("MsgButton1"));
        ASSERT_NE(button, nullptr);
        button->Click();
        return;
      }
      if (gui::ClickButton(form, "Done")) return;
      // Not done yet: look again on the next turn of the run (bounded).
      if (++turns_ < 1000) gui::QueueModalAnswer(answer_);
    };
    gui::QueueModalAnswer(answer_);
  }
  gui::ModalAnswer answer_;
  int turns_ = 0;
  std::vector<std::string> boxes_;
  // Handles what is waiting until the install of the last page has run (bounded).
  static void FinishInstall(TInstallWizard& w) {
    for (int i = 0; i < 1000 && !w.Completed && w.Form->ModalResult() == gui::kModalNone; ++i) {
      App().ProcessMessages();
    }
  }
  struct Buttons {
    bool back;
    bool next;
  };
  static Buttons Shown(TInstallWizard& w) {
    return {w.BackButton->Visible(), w.NextButton->Visible()};
  }
};

TEST_F(PortableInstallWizardTest, ThePagesLeadFromWelcomeToTheInstallWithTheSettingsWritten) {
  LocalDatabase("RJV1.dat", "Home");
  LocalDatabase("RJV2.dat", "Work");
  AppSettings().WriteString("InstWizard", "DataBases", "home");
  std::unique_ptr<TInstallWizard> w = Build();
  EXPECT_EQ(w->Form->Caption(), "Install to removable device Wizard");
  EXPECT_EQ(w->Form->ClientSize().width, 424);
  EXPECT_EQ(w->Form->ClientSize().height, 307);
  gui::QueueModalAnswer([&](gui::Form& form) {
    EXPECT_EQ(w->TitleLabel->Text(), "Welcome to Install to removable device Wizard!");
    Render(form, "install_wizard_1_welcome");
    w->NextButton->Click();
    EXPECT_EQ(w->TitleLabel->Text(), "Please choose a device.");
    // Only the removable drive, selected as the first with a medium.
    ASSERT_EQ(w->DriveCombo->Count(), 1);
    EXPECT_EQ(w->DriveCombo->CurrentIndex(), 0);
    EXPECT_EQ(w->ChosenDrive, device_);
    EXPECT_FALSE(w->ReportsCheck->Enabled());  // no "Reports" beside the program
    EXPECT_FALSE(w->ReportsCheck->Checked());
    Render(form, "install_wizard_2_device");
    w->ShowAllCheck->Click();
    EXPECT_EQ(w->DriveCombo->Count(), 2);
    EXPECT_EQ(w->ChosenDrive, device_);  // the chosen drive stays chosen
    w->InstallToFolderCheck->Click();
    EXPECT_FALSE(w->FolderEdit->Enabled());
    w->InstallToFolderCheck->Click();
    EXPECT_TRUE(w->FolderEdit->Enabled());
    w->FolderEdit->SetText("Portable");
    w->NextButton->Click();
    EXPECT_EQ(w->TitleLabel->Text(), "Please choose databases.");
    ASSERT_EQ(w->DatabaseList->RowCount(), 2);
    EXPECT_TRUE(w->DatabaseList->Checked(0));  // the stored name, compared ignoring case
    EXPECT_FALSE(w->DatabaseList->Checked(1));
    EXPECT_FALSE(w->OfflineBoxShown);  // no database with an account user is open
    Render(form, "install_wizard_3_databases");
    w->BackButton->Click();
    EXPECT_EQ(w->Page, InstallPage::kDevice);
    w->NextButton->Click();
    w->DatabaseList->SetChecked(1, true);
    w->NextButton->Click();
    EXPECT_EQ(w->Page, InstallPage::kProgress);
    EXPECT_EQ(w->ProgressText->Text(),
              "Install in progress.\n\nPlease wait, while needed files are copied...");
    Render(form, "install_wizard_4_progress");
  });
  QueueInstallAnswer();
  EXPECT_EQ(w->Form->ShowModal(), gui::kModalCancel);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  ASSERT_TRUE(w->Completed);
  EXPECT_EQ(w->TitleLabel->Text(), "Install complete.");
  EXPECT_EQ(w->ProgressText->Text(),
            "Pelorin was successfully installed to STICK (" + device_ + ") device.");
  EXPECT_EQ(w->CancelButton->Text(), "Done");
  EXPECT_EQ(w->Form->DefaultButton(), w->CancelButton);
  EXPECT_FALSE(w->NextButton->Visible());
  EXPECT_FALSE(w->BackButton->Visible());
  Render(*w->Form, "install_wizard_5_complete");
  EXPECT_TRUE(FileExists(device_ + "/Portable/RJV1.dat"));
  EXPECT_TRUE(FileExists(device_ + "/Portable/RJV2.dat"));
  EXPECT_TRUE(FileExists(device_ + "/Portable/pelorin"));
  FreeAppSettings();
  const InstallOptions stored = ReadInstallOptions(AppSettings());
  EXPECT_EQ(stored.drive, device_);
  EXPECT_EQ(stored.folder, "Portable");
  EXPECT_TRUE(stored.show_all_devices);
  EXPECT_FALSE(stored.install_reports);
  EXPECT_EQ(stored.databases, (std::vector<std::string>{"Home", "Work"}));
}

TEST_F(PortableInstallWizardTest, ButtonsFollowThePage) {
  LocalDatabase("RJV1.dat", "Home");
  ::mkdir((program_ + "/Reports").c_str(), 0700);
  std::unique_ptr<TInstallWizard> w = Build();
  struct Case {
    InstallPage page;
    bool back;
    bool next;
  };
  for (const Case& c :
       {Case{InstallPage::kWelcome, false, true}, Case{InstallPage::kDevice, true, true},
        Case{InstallPage::kDatabases, true, true}}) {
    w->ShowPage(c.page);
    EXPECT_EQ(Shown(*w).back, c.back);
    EXPECT_EQ(Shown(*w).next, c.next);
  }
  // With "Reports" beside the program the box follows the stored choice.
  EXPECT_TRUE(w->ReportsCheck->Enabled());
  EXPECT_TRUE(w->ReportsCheck->Checked());
}

TEST_F(PortableInstallWizardTest, NextWithoutADriveAsksForOneAndNoDatabasesSkipTheirPage) {
  std::unique_ptr<TInstallWizard> w = Build(false);
  w->Next();
  EXPECT_EQ(w->DriveCombo->CurrentIndex(), -1);  // no medium in the drive
  std::string error;
  testing::AnswerMessageBox(IDOK, &error);
  w->Next();
  EXPECT_EQ(error, "Please choose target device.");
  EXPECT_EQ(w->Page, InstallPage::kDevice);
  w->DriveCombo->SetCurrentIndex(0);
  EXPECT_EQ(w->ChosenDrive, device_);
  w->Next();
  EXPECT_EQ(w->Page, InstallPage::kProgress);  // the database list is empty
  gui::QueueModalAnswer([&](gui::Form&) {
    FinishInstall(*w);
    EXPECT_TRUE(w->Completed);
    w->CancelButton->Click();
  });
  EXPECT_EQ(w->Form->ShowModal(), gui::kModalCancel);
  EXPECT_TRUE(FileExists(device_ + "/Pelorin/Pelorin.ini"));
}

TEST_F(PortableInstallWizardTest, AFailedQuickInstallShowsTheErrorAndEndsWithCancel) {
  // The stored drive is gone: a quick install uses it as it is and fails making the folder.
  AppSettings().WriteString("InstWizard", "Drive", root_ + "/unplugged");
  QueueInstallAnswer();
  RunInstallWizardForm(nullptr, true, Source());
  ASSERT_EQ(boxes_.size(), 1u);
  const std::string error = boxes_[0];
  EXPECT_EQ(error.rfind("Cannot create folder: " + root_ + "/unplugged/Pelorin/", 0), 0u) << error;
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"refresh keep all"}));
  // Nothing is stored of a run that did not complete.
  EXPECT_FALSE(AppSettings().ValueExists("InstWizard", "Folder"));
}

TEST_F(PortableInstallWizardTest, AQuickInstallCopiesWithTheStoredChoicesWithoutThePages) {
  LocalDatabase("RJV1.dat", "Home");
  AppSettings().WriteString("InstWizard", "Drive", device_);
  AppSettings().WriteString("InstWizard", "DataBases", "Home");
  AppSettings().WriteString("InstWizard", "InstToFolder", "0");
  QueueInstallAnswer();
  RunInstallWizardForm(nullptr, true, Source());
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_TRUE(FileExists(device_ + "/RJV1.dat"));
  EXPECT_TRUE(FileExists(device_ + "/Pelorin.ini"));
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"refresh keep all"}));
}

}  // namespace
}  // namespace pelorin
