// The wizard's windows on the offscreen platform, answered like a user: the ask-once
// questions, forms without inputs, the pages of a fill and of a store, the refusals, and what
// the wizard leaves in the settings.
#include "integration/fill_wizard/fill_wizard.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "database/items/fields.h"
#include "gui/application/gui_thread.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "integration/fill_wizard/fill_wizard_fixture.h"
#include "integration/fill_wizard/fill_wizard_window.h"
#include "integration/integration_state.h"
#include "platform/settings/settings_store.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

using namespace wizard_testing;

// AskOnce answers from the stored setting when that is 0 or 1 and otherwise shows a box; the tick
// in the box decides whether the answer is stored for the next time.
TEST_F(FillWizardTest, AskOnceFollowsItsSetting) {
  struct Case {
    const char* what;
    int stored;
    const char* button;  // nullptr: no box
    bool tick;
    bool answer;
    int stored_after;
  };
  // In the last row nothing is ticked, yet 7 becomes 2: an unknown value is replaced by the one
  // that means asking.
  const Case cases[] = {
      {"1 says yes without asking", 1, nullptr, false, true, 1},
      {"0 says no without asking", 0, nullptr, false, false, 0},
      {"2 asks; yes without the tick keeps asking", 2, "Yes", false, true, 2},
      {"no with the tick stores 0", 2, "No", true, false, 0},
      {"yes with the tick stores 1", 2, "Yes", true, true, 1},
      {"an unknown value asks", 7, "No", false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // boxes_ collects the texts of the boxes shown, so it is emptied to count this case alone.
    boxes_.clear();
    WriteSetting("AutoFormUpdate", c.stored);
    // The answer is arranged before the question because a modal box does not return until it is
    // answered. Where no box is expected, none is arranged.
    if (c.button != nullptr) AnswerBox(c.button, c.tick);
    EXPECT_EQ(AskOnce(AskOnceKind::kUpdate, "Do you want to update form data in %s database?"),
              c.answer);
    if (c.button != nullptr) {
      ASSERT_EQ(boxes_.size(), 1u);
      // AskOnce puts the program's name in the place of %s.
      EXPECT_EQ(boxes_[0], "Do you want to update form data in Pelorin database?");
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
    // The default of -1 is in no row of the table, so a missing key cannot pass for a stored
    // value.
    EXPECT_EQ(ReadSetting("AutoFormUpdate", -1), c.stored_after);
  }
  // Each kind has its own key.
  WriteSetting("AutoFormFill", 0);
  // The two values are opposite: with a shared key both questions would get the same answer. No
  // box is answered here, so neither may ask.
  WriteSetting("AutoFormSave", 1);
  EXPECT_FALSE(AskOnce(AskOnceKind::kFill, "q"));
  EXPECT_TRUE(AskOnce(AskOnceKind::kSave, "q"));
}

TEST_F(FillWizardTest, AFormWithoutInputsEndsTheRequest) {
  auto db = NamedDatabase("Home");
  shell_.databases = {db.get()};
  // The last flag marks an input as skipped. Both inputs have it, so the form counts as having
  // none although it has two.
  FillPage(form_, "https://bank.example/", {{"a", "", false, true}, {"b", "", true, true}});
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet: nothing visible happens" : "the user is told");
    boxes_.clear();
    form_.Quiet = quiet;
    auto host = Prepared(true);
    // Prepared already finds that there is nothing to do. ConfirmFormAction then tells the user,
    // or stays silent when Quiet is set, and returns false either way.
    EXPECT_TRUE(host->Wizard().SkipRequest);
    if (!quiet) AnswerBox("OK");
    EXPECT_FALSE(ConfirmFormAction(host->Wizard()));
    EXPECT_EQ(boxes_, quiet ? std::vector<std::string>{}
                            : std::vector<std::string>{"Form does not contain input fields."});
    EXPECT_FALSE(host->Wizard().WizardForm()->Visible());
    DestroyFillWizardHost(host);
    // DestroyFillWizardHost clears both the caller's pointer and the shared pointer to the current
    // wizard, so neither is left pointing at the destroyed one.
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(IntegrationRunState().CurrentFillWizard, nullptr);
  }
}

TEST_F(FillWizardTest, AQuietRequestTheBrowserMarkedAsksFirst) {
  auto db = NamedDatabase("Home");
  AddRecord(*db, {{0, "Bank"}});
  shell_.databases = {db.get()};
  FillPage(form_, "https://bank.example/", {{"login", "jdoe"}});
  // Quiet silences the message about a form without inputs, but not this question: here there is
  // an input to store, and the answer "No" ends the request.
  form_.Quiet = true;
  auto host = Prepared(false);
  AnswerBox("No");
  EXPECT_FALSE(ConfirmFormAction(host->Wizard()));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Do you want to save form data to Pelorin database?");
  EXPECT_GE(shell_.hides, 1);  // the scene: the program's windows put away first
}

TEST_F(FillWizardTest, FillingThroughThePagesAppliesTheChosenFields) {
  auto db = NamedDatabase("Home");
  // This record comes first in the list and has other values, so filling from the wrong row would
  // show in the form.
  AddRecord(*db, {{0, "Aardvark"}, {1, "aa"}, {8, "first"}});
  TPwdPassword* bank = AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  shell_.databases = {db.get()};
  FillPage(form_, "https://bank.example/",
           {{"login", ""}, {"pw", "", true}, {"note", "untouched"}, {"hidden", "", false, true}});
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  ASSERT_TRUE(ConfirmFormAction(wizard));
  // One drop-down list per input to fill, skipped inputs have none.
  ASSERT_EQ(wizard.FieldCombos().size(), 3u);
  EXPECT_EQ(wizard.FieldCombos()[2].Input->Name, "note");
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    // One database: chosen without asking; no stored form matches, so the record page.
    EXPECT_EQ(wizard.CurrentPage, 2);
    EXPECT_FALSE(w.UpdateExisting().Visible());
    ASSERT_EQ(w.RecordList().RowCount(), 2);
    EXPECT_EQ(w.RecordList().CellText(1, 0), "Bank");
    // The current row and the selection are separate states of the list; both are set, as a click
    // by the user would do.
    w.RecordList().ClearSelection();
    w.RecordList().SetCurrentRow(1);
    w.RecordList().SetSelected(1, true);
    EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Next"));
    EXPECT_EQ(wizard.CurrentPage, 3);
    EXPECT_EQ(w.NextButton().Text(), "Done");
    const std::vector<FillWizardFieldCombo>& combos = wizard.FieldCombos();
    EXPECT_TRUE(combos[0].Combo->Visible());
    // Without stored bindings a password input takes the password field.
    EXPECT_EQ(combos[1].SelectedText(), "Password: ******");
    EXPECT_EQ(combos[0].Combo->ItemText(0), "< Do not fill >");
    combos[0].Combo->SetCurrentIndex(combos[0].Combo->IndexOf("User name: jdoe"));
    // Item 0 leads to Skip being set on the input, and its old value is left alone.
    combos[2].Combo->SetCurrentIndex(0);
    // The user may update the record: the bindings are saved unless unticked.
    EXPECT_TRUE(w.SaveBindings().Checked());
    EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Done"));
  });
  EXPECT_EQ(result, 1);
  // The results are read after the window has closed and before the host is destroyed. Folder is
  // the database itself, which serves as its own root folder, since the record lies at the top
  // level.
  EXPECT_EQ(wizard.Record, bank);
  EXPECT_EQ(wizard.Folder, db.get());
  EXPECT_EQ(wizard.TargetForm, nullptr);
  EXPECT_TRUE(wizard.SaveFieldBindingsChecked());
  EXPECT_EQ(form_.GetItem(0).Value, "jdoe");
  EXPECT_EQ(form_.GetItem(1).Value, "s3cret");
  EXPECT_FALSE(form_.GetItem(1).Skip);
  EXPECT_TRUE(form_.GetItem(2).Skip);  // "< Do not fill >"
  EXPECT_EQ(form_.GetItem(2).Value, "untouched");
  // The bindings as the request stores them: the first item binds nothing.
  TAutoFillFieldsList& stored = bank->AutoFill().Add();
  // Only lists with a chosen field are written, in the order of the inputs: "login" with field 1
  // and "pw" with field 8, while "note" leaves no entry. The choices come from the wizard, so the
  // host must still exist.
  StoreFieldBindings(wizard, stored);
  EXPECT_EQ(stored.Url, "https://bank.example/");
  ASSERT_EQ(stored.Count(), 2);
  EXPECT_EQ(stored.GetItem(0).FormFieldName, "login");
  EXPECT_EQ(stored.GetItem(0).FieldId, 1);
  EXPECT_EQ(stored.GetItem(1).FormFieldName, "pw");
  EXPECT_EQ(stored.GetItem(1).FieldId, 8);
  DestroyFillWizardHost(host);
}

// A click on a column header sorts the record list; the record the user chose stays chosen in
// its new row, so that "Next" fills the form from the record the user sees selected.
TEST_F(FillWizardTest, ASortByAHeaderClickKeepsTheChosenRecord) {
  auto db = NamedDatabase("Home");
  AddRecord(*db, {{0, "Bank"}, {1, "b-user"}, {8, "b-secret"}});
  TPwdPassword* mail = AddRecord(*db, {{0, "Mail"}, {1, "m-user"}, {8, "m-secret"}});
  AddRecord(*db, {{0, "Shop"}, {1, "s-user"}, {8, "s-secret"}});
  shell_.databases = {db.get()};
  FillPage(form_, "https://mail.example/", {{"login", ""}, {"pw", "", true}});
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  ASSERT_TRUE(ConfirmFormAction(wizard));
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    ASSERT_EQ(wizard.CurrentPage, 2);
    gui::ListView& list = w.RecordList();
    ASSERT_EQ(list.RowCount(), 3);
    ASSERT_EQ(list.CellText(1, 0), "Mail");
    list.ClearSelection();
    list.SetCurrentRow(1);
    list.SetSelected(1, true);
    ASSERT_TRUE(list.OnColumnClick);
    // The list opens with the titles in ascending order, so the first click turns it round and the
    // second one restores it.
    for (const char* order : {"down", "up"}) {
      SCOPED_TRACE(order);
      list.OnColumnClick(list, 0);
      const int current = list.CurrentRow();
      ASSERT_GE(current, 0);
      EXPECT_EQ(list.CellText(current, 0), "Mail");
      EXPECT_TRUE(list.Selected(current));
      // The count matters too: a sort that left the old row selected beside the new one would make
      // the choice ambiguous.
      EXPECT_EQ(list.SelectedRows().size(), 1u);
    }
    list.OnColumnClick(list, 0);  // down again: "Mail" stays in the middle row
    ASSERT_EQ(list.CellText(0, 0), "Shop");
    EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Next"));
    EXPECT_EQ(wizard.CurrentPage, 3);
    w.ClickCancel();
  });
  EXPECT_EQ(result, 2);
  // "Next" has already put the choice into Record, and Cancel does not clear it.
  EXPECT_EQ(wizard.Record, mail);
  DestroyFillWizardHost(host);
}

// The wizard shows over the browser's page, where others may look on: its record list shows a
// password as its drop-down lists do, masked, also to a user who may see passwords; the other
// columns show their values.
TEST_F(FillWizardTest, TheRecordListShowsPasswordsMasked) {
  auto db = NamedDatabase("Home");
  AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  shell_.databases = {db.get()};
  FillPage(form_, "https://bank.example/", {{"login", ""}, {"pw", "", true}});
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  ASSERT_TRUE(ConfirmFormAction(wizard));
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    ASSERT_EQ(wizard.CurrentPage, 2);
    const gui::ListView& list = w.RecordList();
    ASSERT_EQ(list.RowCount(), 1);
    // The cells are looked up by caption, so the test does not depend on the order of the columns.
    std::map<std::string, std::string> cells;
    for (int column = 0; column < list.ColumnCount(); ++column) {
      cells[list.ColumnCaption(column)] = list.CellText(0, column);
    }
    EXPECT_EQ(cells["Title"], "Bank");
    EXPECT_EQ(cells["User name"], "jdoe");
    // operator[] makes an empty entry for a missing key, so the count first makes sure that the
    // column is there at all.
    ASSERT_EQ(cells.count("Password"), 1u);
    EXPECT_EQ(cells["Password"], "******");
    w.ClickCancel();
  });
  EXPECT_EQ(result, 2);
}

TEST_F(FillWizardTest, StoringANewRecordOffersFieldNamesAndIgnoresTheFirstItem) {
  auto db = NamedDatabase("Home");
  TPwdFolder* web = AddFolder(*db, "Web");
  shell_.databases = {db.get()};
  FillPage(form_, "https://shop.example/login", {{"email", "me@example.org"}, {"pw", "x", true}});
  auto host = Prepared(false);
  FillWizard& wizard = host->Wizard();
  ASSERT_TRUE(ConfirmFormAction(wizard));
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    EXPECT_EQ(wizard.CurrentPage, 2);
    // These are the defaults when storing: a new record is proposed and a folder is asked for, so
    // the record list stays hidden until the user chooses to update.
    EXPECT_TRUE(w.CreateNew().Checked());
    EXPECT_TRUE(w.UpdateExisting().Visible());
    EXPECT_FALSE(w.UpdateExisting().Checked());
    EXPECT_FALSE(w.RecordList().Visible());
    // Top(0) is the database itself, and its only child is the folder "Web".
    gui::TreeNode* root = w.FolderTree().Top(0);
    ASSERT_EQ(root->ChildCount(), 1);
    w.FolderTree().Select(root->Child(0));
    EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Next"));
    ASSERT_EQ(wizard.CurrentPage, 3);
    EXPECT_FALSE(w.SaveBindings().Visible());
    const std::vector<FillWizardFieldCombo>& combos = wizard.FieldCombos();
    EXPECT_EQ(combos[0].Combo->ItemText(0), "< Ignore field >");
    EXPECT_EQ(combos[1].SelectedText(), "Password");
    combos[0].Combo->SetCurrentIndex(combos[0].Combo->IndexOf("User name"));
    // The password input had found its field by itself; item 0 takes that back, and this is what
    // keeps "pw" out of the bindings stored below.
    combos[1].Combo->SetCurrentIndex(0);
    EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Done"));
  });
  EXPECT_EQ(result, 1);
  // The wizard does not create the record: Record stays null and Folder says where the new one
  // belongs. The test adds it further down, as a place for the bindings.
  EXPECT_EQ(wizard.Record, nullptr);
  EXPECT_EQ(wizard.Folder, web);
  // What the request reads: the field name of each chosen list and its input.
  const std::vector<FillWizardFieldCombo>& combos = wizard.FieldCombos();
  EXPECT_TRUE(combos[0].HasField());
  EXPECT_EQ(combos[0].SelectedText(), "User name");
  EXPECT_EQ(combos[0].Input->Value, "me@example.org");
  EXPECT_FALSE(combos[1].HasField());
  TPwdPassword* record = AddRecord(*web, {{0, "Shop"}});
  TAutoFillFieldsList& stored = record->AutoFill().Add();
  StoreFieldBindings(wizard, stored);
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.GetItem(0).FormFieldName, "email");
  DestroyFillWizardHost(host);
}

TEST_F(FillWizardTest, CancelEndsWithTwoAndTheSettingsKeepTheSizeButNoDatabase) {
  auto db = NamedDatabase("Home");
  auto other = NamedDatabase("Work");
  shell_.databases = {db.get(), other.get()};
  FillPage(form_, "https://bank.example/", {{"login", ""}});
  // Cancel has to be the first pass: "Done" stores "Work" as the last database, and a cancelled
  // pass after it would find that name instead of the default "-".
  for (const int button : {gui::kModalCancel, gui::kModalOk}) {
    SCOPED_TRACE(button == gui::kModalOk ? "done" : "cancelled");
    auto host = Prepared(false);
    FillWizard& wizard = host->Wizard();
    wizard.SeveralDatabases = true;  // as when both databases had matches
    const int result = Run(wizard, [&](FillWizardWindow& w) {
      EXPECT_EQ(wizard.CurrentPage, 0);
      EXPECT_TRUE(w.WizardForm().Visible());
      EXPECT_FALSE(w.BackButton().Enabled());
      // The second database is taken, so the stored name cannot come from the first one being
      // selected by default.
      w.DatabaseTree().Select(w.DatabaseTree().Top(1));
      if (button == gui::kModalCancel) {
        gui::ClickButton(w.WizardForm(), "Cancel");
        return;
      }
      gui::ClickButton(w.WizardForm(), "Next");  // no matches: the folder page
      EXPECT_TRUE(w.BackButton().Enabled());
      gui::ClickButton(w.WizardForm(), "Next");
      gui::ClickButton(w.WizardForm(), "Done");
    });
    EXPECT_EQ(result, button);
    DestroyFillWizardHost(host);
    SettingsGroup group(false);
    EXPECT_EQ(AppSettings().ReadString("", "LastAutoFillDatabase", "-"),
              button == gui::kModalOk ? "Work" : "-");
    // The default of 0 fails both checks, so the size must have been stored, after Cancel as well
    // as after "Done".
    EXPECT_GE(AppSettings().ReadInteger("", "FillWizardWidth", 0), 300);
    EXPECT_GE(AppSettings().ReadInteger("", "FillWizardHeight", 0), 260);
  }
}

TEST_F(FillWizardTest, TheDatabasePageRefusesWhatCannotBeUsed) {
  auto open_db = NamedDatabase("Shared");
  open_db->SetReadOnly(true);
  auto closed = NamedDatabase("Closed");
  closed->SetPassword("");
  shell_.databases = {open_db.get(), closed.get()};
  shell_.open_succeeds = false;
  FillPage(form_, "https://bank.example/", {{"login", ""}});
  auto host = Prepared(false);
  FillWizard& wizard = host->Wizard();
  // One answer is enough: the read-only database brings up a box, while the failed opening of the
  // other one adds no message of the wizard's own.
  AnswerBox("OK");
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    // Read-only: used by others (the session's rights allow writing).
    w.DatabaseTree().Select(w.DatabaseTree().Top(0));
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 0);
    // A closed database that does not open keeps the page.
    w.DatabaseTree().Select(w.DatabaseTree().Top(1));
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 0);
    gui::ClickButton(w.WizardForm(), "Cancel");
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(boxes_, (std::vector<std::string>{
                        "Database 'Shared' is currently used by others. It is marked as 'Read "
                        "only'.\nYou cannot save data into this database."}));
  // Only the closed database was passed to the shell for opening; the read-only one was refused
  // without that. Write access is asked for because this request stores data.
  ASSERT_EQ(shell_.opened.size(), 1u);
  EXPECT_EQ(shell_.opened[0], closed.get());
  EXPECT_TRUE(shell_.last_need_write);
  EXPECT_EQ(shell_.last_prompt, "Saving form data to Pelorin.\r\n");
  DestroyFillWizardHost(host);
}

TEST_F(FillWizardTest, StoringIntoAFolderNeedsTheRightToInsert) {
  auto db = NamedDatabase("Home");
  AddFolder(*db, "Web");
  // This log-on lacks the right to insert. The wizard still reaches page 2, and the refusal comes
  // from "Next", which keeps the page.
  LogOnWithRights(*db, "U");
  shell_.databases = {db.get()};
  FillPage(form_, "https://bank.example/", {{"login", ""}});
  auto host = Prepared(false);
  FillWizard& wizard = host->Wizard();
  AnswerBox("OK");
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    EXPECT_EQ(wizard.CurrentPage, 2);
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 2);
    gui::ClickButton(w.WizardForm(), "Cancel");
  });
  EXPECT_EQ(result, 2);
  // The message names the root folder, which is the target as long as the user has chosen no
  // other; "Web" plays no part.
  EXPECT_EQ(
      boxes_,
      (std::vector<std::string>{"You do not have permission to save data into folder 'Home'."}));
  DestroyFillWizardHost(host);
}

TEST_F(FillWizardTest, EnterGoesOnAndEscapeCancels) {
  auto home = NamedDatabase("Home");
  auto work = NamedDatabase("Work");
  shell_.databases = {home.get(), work.get()};
  FillPage(form_, "https://bank.example/", {{"login", ""}, {"pw", "", true}});
  auto host = Prepared(false);
  FillWizard& wizard = host->Wizard();
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    EXPECT_EQ(wizard.CurrentPage, 0);
    // Enter in a tree works like "Next": it leads from page 0 to page 2, as no stored form
    // matches.
    gui::PressKeyOn(w.DatabaseTree(), gui::key::kReturn);
    EXPECT_EQ(wizard.CurrentPage, 2);
    gui::PressKeyOn(w.FolderTree(), gui::key::kReturn);
    ASSERT_EQ(wizard.CurrentPage, 3);
    // Tab cycles from the last drop-down list to "Next" and from "Cancel" to the first list.
    const std::vector<FillWizardFieldCombo>& combos = wizard.FieldCombos();
    combos[1].Combo->SetFocus();
    gui::PressKeyOn(*combos[1].Combo, gui::key::kTab);
    EXPECT_TRUE(w.NextButton().Focused());
    w.CancelButton().SetFocus();
    gui::PressKeyOn(w.CancelButton(), gui::key::kTab);
    EXPECT_TRUE(combos[0].Combo->Focused());
    // On a list that is not open, Escape cancels the whole wizard.
    gui::PressKeyOn(*combos[0].Combo, gui::key::kEscape);
  });
  EXPECT_EQ(result, 2);
  DestroyFillWizardHost(host);
}

// The drop-down lists stand on the overlay and the buttons in the wizard window, two separate
// forms. Tab has to run through both as one ring and take the activation along with the focus.
TEST_F(FillWizardTest, TabCrossesBetweenTheOverlayAndTheWizardWindow) {
  auto home = NamedDatabase("Home");
  auto work = NamedDatabase("Work");
  shell_.databases = {home.get(), work.get()};
  FillPage(form_, "https://bank.example/", {{"login", ""}, {"pw", "", true}});
  auto host = Prepared(false);
  FillWizard& wizard = host->Wizard();
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    // On the database page the overlay hands the activation back to the wizard window.
    ASSERT_EQ(wizard.CurrentPage, 0);
    w.Overlay().BringToFront();
    // The change of activation is handled through messages, so they are processed before the
    // check.
    App().ProcessMessages();
    EXPECT_TRUE(w.WizardForm().IsActive());
    gui::PressKeyOn(w.DatabaseTree(), gui::key::kReturn);
    // The folder page would pass itself (only the root to store into); the user is quicker.
    gui::PressKeyOn(w.FolderTree(), gui::key::kReturn);
    ASSERT_EQ(wizard.CurrentPage, 3);
    // The page's own pass, still queued, does not finish the wizard.
    App().ProcessMessages();
    // 0 means that the wizard is still undecided. On page 3 "Next" has become "Done", so a late
    // pass that pressed it again would have ended the wizard with 1.
    EXPECT_EQ(wizard.Result, 0);
    const std::vector<FillWizardFieldCombo>& combos = wizard.FieldCombos();
    struct Step {
      const char* what;
      gui::Control* from;
      gui::Control* to;
    };
    // The second and the last step cross from one form to the other; the rest stay within one.
    const Step steps[] = {
        {"from the first list to the next one", combos[0].Combo, combos[1].Combo},
        {"from the last list over to \"Next\"", combos[1].Combo, &w.NextButton()},
        {"from \"Back\" to \"Next\"", &w.BackButton(), &w.NextButton()},
        {"from \"Next\" to \"Cancel\"", &w.NextButton(), &w.CancelButton()},
        {"from \"Cancel\" back to the first list", &w.CancelButton(), combos[0].Combo},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      // Each step brings its own starting window to the front, so it does not depend on where the
      // step before it ended.
      step.from->ParentForm()->BringToFront();
      step.from->SetFocus();
      gui::PressKeyOn(*step.from, gui::key::kTab);
      App().ProcessMessages();
      EXPECT_TRUE(step.to->Focused());
      // The focus moved into the other window too: that window is the active one.
      EXPECT_TRUE(step.to->ParentForm()->IsActive());
    }
    gui::PressKeyOn(w.CancelButton(), gui::key::kEscape);
  });
  EXPECT_EQ(result, 2);
  DestroyFillWizardHost(host);
}

}  // namespace
}  // namespace pelorin
