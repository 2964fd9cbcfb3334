// The folder dialog, the font-change confirmation and the folder list of the Options dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "editors/options/add_folder_dialog.h"
#include "editors/options/font_change_confirm_dialog.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/message_box.h"
#include "options_test_support.h"
#include "platform/settings/interface_font.h"
#include "platform/text_time/text.h"

namespace pelorin {
namespace {

using gui::Form;

class FolderDialogsTest : public testing::OptionsDialogTest {};

TEST_F(FolderDialogsTest, AddFolderAcceptsExistingOrConfirmedPathsAsTyped) {
  std::filesystem::create_directory(program_ + "/Bases");
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> answers;  // buttons of the boxes, in order
    int result;
    size_t boxes;
  };
  const Case cases[] = {
      {"an existing %APP% folder, no question", "%APP%/Bases", {}, gui::kModalOk, 0},
      {"a missing folder, answered Yes", root_ + "/nowhere", {"Yes"}, gui::kModalOk, 1},
      {"a missing folder, answered No", root_ + "/nowhere", {"No"}, gui::kModalNone, 1},
      {"an empty path", "", {"OK"}, gui::kModalNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.events.clear();
    auto d = AddFolderDialog(nullptr);
    EXPECT_EQ(d->Form->Caption(), "Add folder");
    EXPECT_EQ(d->Form->HelpContext(), 107);
    d->SetPath(c.path);
    for (const std::string& button : c.answers) AnswerBox(button);
    d->Form->Show();
    d->OkButton->Click();
    EXPECT_EQ(d->Form->ModalResult(), c.result);
    EXPECT_EQ(log.events.size(), c.boxes);
    EXPECT_EQ(d->Path(), c.path);
  }
  EXPECT_NE(log.events.front().find("Please enter path."), std::string::npos);
}

TEST_F(FolderDialogsTest, BrowseReplacesThePathWithTheChosenFolder) {
  std::string asked_start;
  auto previous =
      gui::SetFolderChooserAnswer([&](const std::string& title, const std::string& start) {
        EXPECT_EQ(title, "Choose folder:");
        asked_start = start;
        return std::optional<std::string>(root_ + "/chosen");
      });
  auto d = AddFolderDialog(nullptr);
  d->SetPath("%APP%");
  d->BrowseButton->Click();
  gui::SetFolderChooserAnswer(previous);
  EXPECT_EQ(asked_start, program_);
  EXPECT_EQ(d->Path(), root_ + "/chosen");
}

TEST_F(FolderDialogsTest, FontConfirmationAnswers) {
  for (const char* button : {"Yes", "No"}) {
    auto d = FontChangeConfirmDialog(nullptr);
    d->SetSampleFont("Serif");
    EXPECT_EQ(d->SampleLabel->Font().name, "Serif");
    EXPECT_EQ(d->SampleGroup->Text(), " Sample text ");
    gui::QueueModalAnswer([button](Form& f) { EXPECT_TRUE(gui::ClickButton(f, button)); });
    EXPECT_EQ(d->Form->ShowModal(), std::string(button) == "Yes" ? IDYES : IDNO);
  }
}

TEST_F(FolderDialogsTest, FolderListEditing) {
  DatabaseFolders() = {{"/policy/one", true}, {data_ + "/Bases", false}};
  auto d = Open();
  // A policy folder cannot be edited or removed.
  d->FolderList->SetCurrentIndex(0);
  EXPECT_FALSE(d->EditFolderButton->Enabled());
  EXPECT_FALSE(d->RemoveFolderButton->Enabled());

  // Adding a listed folder in other case with a trailing separator only selects it.
  d->FolderList->SetCurrentIndex(0);
  gui::QueueModalAnswer([&](Form& f) {
    static_cast<gui::Edit*>(f.FindChild("PathEdit"))->SetText(data_ + "/BASES/");
    std::filesystem::create_directories(data_ + "/BASES");
    gui::ClickButton(f, "OK");
  });
  EditDatabaseFolder(*d, false);
  EXPECT_EQ(d->FolderList->Count(), 2);
  EXPECT_EQ(d->FolderList->CurrentIndex(), 1);
  EXPECT_FALSE(d->DatabasesChanged);

  // Editing the user's folder keeps its flag.
  gui::QueueModalAnswer([&](Form& f) {
    EXPECT_EQ(f.Caption(), "Edit folder");
    EXPECT_EQ(static_cast<gui::Edit*>(f.FindChild("PathEdit"))->Text(), data_ + "/Bases");
    static_cast<gui::Edit*>(f.FindChild("PathEdit"))->SetText(root_);
    gui::ClickButton(f, "OK");
  });
  EditDatabaseFolder(*d, true);
  EXPECT_EQ(d->FolderList->ItemText(1), root_);
  EXPECT_EQ(d->FolderList->ItemData(1), 0);
  EXPECT_TRUE(d->DatabasesChanged);

  // Removing asks; the item before takes the selection when the last one goes.
  AnswerBox("Yes");
  RemoveDatabaseFolder(*d);
  EXPECT_EQ(d->FolderList->Count(), 1);
  EXPECT_EQ(d->FolderList->CurrentIndex(), 0);
  EXPECT_NE(log.events.back().find("remove folder '" + root_ + "'"), std::string::npos);

  // Restoring keeps the policy folders, adds the default once, resets the template.
  d->TemplateEdit->SetText("X*.dat");
  AnswerBox("Yes");
  RestoreDefaultDatabaseFolder(*d);
  ASSERT_EQ(d->FolderList->Count(), 2);
  EXPECT_EQ(d->FolderList->ItemText(0), "/policy/one");
  EXPECT_EQ(d->FolderList->ItemText(1), DefaultDatabasesFolder());
  EXPECT_EQ(d->TemplateEdit->Text(), "RJV*.dat");

  // Cancel after all this: DatabasesChanged stays for the caller to ignore.
  d->CancelButton->Click();
  EXPECT_TRUE(d->DatabasesChanged);
}

TEST_F(FolderDialogsTest, PasswordLengthAdvice) {
  auto d = Open();
  d->MinPasswordEdit->SetText("7");
  EXPECT_NE(d->PasswordAdviceLabel->Text().find("WARNING"), std::string::npos);
  EXPECT_TRUE(d->PasswordAdviceLabel->Font().bold);
  d->MinPasswordEdit->SetText("8");
  EXPECT_EQ(d->PasswordAdviceLabel->Text(),
            "Use passwords 8 or more characters in length to protect your databases.");
  EXPECT_FALSE(d->PasswordAdviceLabel->Font().bold);
  d->MinPasswordEdit->SetText("3");
  d->MinPasswordEdit->OnLeave(*d->MinPasswordEdit);
  EXPECT_EQ(d->MinPasswordEdit->Text(), "5");
}

TEST_F(FolderDialogsTest, LanguageAndFontListsFillOnFirstFocus) {
  InterfaceFontRunState().UiFontName = "";
  Ini("[Options]\nUiFont=dejavu sans\n");
  auto d = Open();
  EXPECT_EQ(d->FontCombo->Count(), 1);
  EXPECT_EQ(d->LanguageCombo->Count(), 1);
  FillFontList(*d);
  EXPECT_TRUE(d->FontsLoaded);
  EXPECT_GE(d->FontCombo->Count(), 1);
  // The configured font stays chosen, installed or not, in whatever letter case.
  EXPECT_TRUE(SameText(d->FontCombo->Text(), "dejavu sans")) << d->FontCombo->Text();
  FillLanguageList(*d);
  EXPECT_TRUE(d->LanguagesLoaded);
  // Without a language change nothing asks for a restart.
  EXPECT_FALSE(d->LanguageChanged());
  // Looking at both lists changes nothing: OK asks nothing and ends.
  SaveOptions(*d);
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalOk);
  EXPECT_TRUE(log.events.empty() || log.events.front() == "ApplySettings");
}

}  // namespace
}  // namespace pelorin
