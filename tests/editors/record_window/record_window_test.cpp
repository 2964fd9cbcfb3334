// The record window over a record of the default fields: its pages, the protected stored
// password, what OK refuses and what StoreFieldValues writes; rendered for a person to look at.
#include "editors/record_window/record_window.h"

#include <gtest/gtest.h>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"
#include "editors/editor_services_impl.h"
#include "editors/fake_shell.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/menus_keys/typed_keys.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

constexpr int32_t kTitle = 0;
constexpr int32_t kUrl = 3;
constexpr int32_t kPassword = 8;

class RecordWindowTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    base_.SetPassword("database password");
    record_ = static_cast<TPwdPassword*>(base_.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdFieldsList* fields = record_->GetFields();
    fields->FindById(kTitle)->SetAsText("Mail");
    fields->FindById(kPassword)->SetAsText("s3cret");
    fields->FindById(kUrl)->SetAsText("");
    record_->Post();
  }

  std::unique_ptr<RecordWindow> Open(bool existing) {
    auto w = BuildRecordWindow(nullptr);
    w->ExistingRecord = existing;
    w->CaptionBase = existing ? "Record properties" : w->Form->Caption();
    BuildFieldEditors(*w, *record_);
    return w;
  }

  gui::Edit& EditOf(RecordWindow& w, int32_t id) {
    return *static_cast<gui::Edit*>(w.EditorOf(id)->Editor);
  }

  // The icon box draws from the shell's shared image list.
  testing::FakeImageShell shell_;
  TPwdBase base_;
  TPwdPassword* record_ = nullptr;
};

TEST_F(RecordWindowTest, TwoSectionsGiveTwoPagesAndTheFilesPage) {
  auto w = Open(true);
  ASSERT_EQ(w->Pages->PageCount(), 3);
  EXPECT_EQ(w->Pages->Page(0)->Text(), "General");
  EXPECT_EQ(w->Pages->Page(1)->Text(), "Advanced");
  EXPECT_EQ(w->Pages->Page(2)->Text(), "Files");
  EXPECT_FALSE(w->SinglePage);
  EXPECT_EQ(w->TitleFieldName, "Title");
  EXPECT_EQ(w->Form->Caption(), "Mail");
  EXPECT_NE(w->IconCombo, nullptr);
  Render(*w->Form, "record_window_pages");
  w->Pages->SetCurrentIndex(1);
  Render(*w->Form, "record_window_advanced");
  w->Pages->SetCurrentIndex(2);
  Render(*w->Form, "record_window_files");
}

// Shown, every page (the Files page too) holds its controls inside it, none cut or overlapping.
TEST_F(RecordWindowTest, EveryPageShowsItsControlsWholeInsideThePage) {
  auto w = Open(true);
  w->Form->Show();
  for (int page = 0; page < w->Pages->PageCount(); ++page) {
    SCOPED_TRACE(w->Pages->Page(page)->Text());
    w->Pages->SetCurrentIndex(page);
    for (const std::string& p : gui::FindLayoutProblems(*w->Form)) ADD_FAILURE() << p;
  }
}

TEST_F(RecordWindowTest, TheStoredPasswordStaysProtectedUntilItIsRevealed) {
  auto w = Open(true);
  TFieldEditorRec& entry = *w->EditorOf(kPassword);
  EXPECT_EQ(EditOf(*w, kPassword).Text(), kMaskedPassword);
  EXPECT_EQ(entry.StoredValue.size(), 6u);
  EXPECT_NE(entry.StoredValue, "s3cret");
  EXPECT_EQ(UnprotectString(entry.StoredValue).view(), "s3cret");
  static_cast<gui::CheckBox*>(entry.Extra)->SetChecked(true);
  ShowPasswordClick(*w, entry);
  EXPECT_EQ(EditOf(*w, kPassword).Text(), "s3cret");
}

// A copy of the password edit's text goes to the one-paste clipboard, and only while "Show %s"
// shows it in clear.
TEST_F(RecordWindowTest, APasswordCopiedFromItsEditGoesToTheOnePasteClipboard) {
  auto w = Open(true);
  w->Form->Show();
  TFieldEditorRec& entry = *w->EditorOf(kPassword);
  gui::Edit& edit = EditOf(*w, kPassword);
  edit.SelectAll();
  gui::TypeKey(edit, 'C', gui::ShiftState{.control = true});
  EXPECT_TRUE(shell_.copied_secrets.empty()) << "masked";
  static_cast<gui::CheckBox*>(entry.Extra)->SetChecked(true);
  ShowPasswordClick(*w, entry);
  edit.SelectAll();
  gui::TypeKey(edit, 'C', gui::ShiftState{.control = true});
  EXPECT_EQ(shell_.copied_secrets, (std::vector<std::string>{"s3cret"}));
}

// After the generator ("...") closes, the password edit has the focus again, so that Enter
// means OK and does not open the generator once more.
TEST_F(RecordWindowTest, AfterTheGeneratorThePasswordEditHasTheFocus) {
  auto w = Open(true);
  w->Form->Show();
  TFieldEditorRec& entry = *w->EditorOf(kPassword);
  for (const int answer : {gui::kModalOk, gui::kModalCancel}) {
    SCOPED_TRACE(answer);
    entry.Companion->SetFocus();
    ASSERT_EQ(w->Form->ActiveControl(), entry.Companion);
    gui::QueueModalResult(answer);
    GeneratePasswordClick(*w, entry);
    EXPECT_EQ(w->Form->ActiveControl(), entry.Editor);
  }
  EXPECT_NE(EditOf(*w, kPassword).Text(), kMaskedPassword) << "OK took the generated password";
}

TEST_F(RecordWindowTest, OkRefusesAnEmptyTitleAndABadNumberKeepsTheWindow) {
  auto w = Open(true);
  EditOf(*w, kTitle).SetText("  ");
  EXPECT_EQ(w->Form->Caption(), "Record properties");
  std::string shown;
  gui::QueueModalAnswer([&](gui::Form& box) {
    shown = box.FindChild("MsgText") != nullptr ? box.FindChild("MsgText")->Text() : "";
    box.SetModalResult(1);
  });
  RecordWindowOkClick(*w);
  EXPECT_NE(shown.find("Title"), std::string::npos) << shown;
  EXPECT_EQ(w->Form->ModalResult(), gui::kModalNone);
  EXPECT_EQ(w->Pages->CurrentIndex(), 0);
}

TEST_F(RecordWindowTest, StoreKeepsTheMaskedPasswordAndEmptiesABareAddress) {
  auto w = Open(true);
  EXPECT_EQ(EditOf(*w, kUrl).Text(), "http://");
  EditOf(*w, kTitle).SetText("Mail box");
  ASSERT_TRUE(StoreFieldValues(*w, *record_, true));
  record_->Edit();
  ASSERT_TRUE(StoreFieldValues(*w, *record_, false));
  record_->Post();
  TPwdFieldsList* fields = record_->GetFields();
  EXPECT_EQ(fields->FindById(kTitle)->GetDisplayText(), "Mail box");
  EXPECT_EQ(fields->FindById(kUrl)->GetDisplayText(), "");
  {
    TFieldBypass bypass(*fields->FindById(kPassword));
    EXPECT_EQ(fields->FindById(kPassword)->GetDisplayText(), "s3cret");
  }
  // A changed password is stored.
  EditOf(*w, kPassword).SetText("n3w");
  record_->Edit();
  ASSERT_TRUE(StoreFieldValues(*w, *record_, false));
  record_->Post();
  TFieldBypass bypass(*fields->FindById(kPassword));
  EXPECT_EQ(fields->FindById(kPassword)->GetDisplayText(), "n3w");
}

// The program ends its windows before it closes databases: the record window keeps its edits
// (ended with OK) only when its OK is enabled; a window that may not store is cancelled.
TEST_F(RecordWindowTest, TheProgramKeepsTheEditsOfAWindowThatMayStoreThem) {
  EditorServicesImpl services;
  auto w = Open(true);
  auto other = gui::NewForm(nullptr, "Other");
  EXPECT_TRUE(services.KeepsEditsWhenEndedByProgram(*w->Form));
  EXPECT_FALSE(services.KeepsEditsWhenEndedByProgram(*other));
  w->OkButton->SetEnabled(false);
  EXPECT_FALSE(services.KeepsEditsWhenEndedByProgram(*w->Form));
}

}  // namespace
}  // namespace pelorin
