// "Customize fields..." and "Setup columns..." from the main window over real database files,
// with the editors' dialogs answered like a user: the inherit question, the owner edited on No,
// the list's columns after OK, a shared database saved at once, the undo list cleared only on a
// change, and columns hidden in the setup dialog.
#include "shell/customize/customize_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/changes/undo_list.h"
#include "database/items/fields.h"
#include "editors/editor_services_impl.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/services/service_registry.h"
#include "shell/commands/command_test_support.h"

namespace pelorin::shell {
namespace {

using command_testing::ChildFolder;
using command_testing::CommandTest;
using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::SetText;

// Modal answers are queued before Run, because the dialogs open inside Run and nobody is there to
// answer them by hand. Each test then checks that PendingModalAnswers is 0, which shows that every
// dialog it prepared for really came up.
class CustomizeCommandsTest : public CommandTest {
 protected:
  // Reads the captions from the live list control in column order and returns them as a separate
  // vector, so a test can compare a size taken before Run with the list as it stands afterwards.
  std::vector<std::string> ListCaptions() {
    std::vector<std::string> captions;
    for (int i = 0; i < mf_->Ui().RecordList->ColumnCount(); ++i) {
      captions.push_back(mf_->Ui().RecordList->ColumnCaption(i));
    }
    return captions;
  }
  // Answers the next message box with `answer`, keeping its text.
  void AnswerBox(int answer) {
    // The lambda runs later, when a box opens, so it takes the answer by value and reaches boxes_
    // through this. A box without MsgText is still recorded, as an empty text, so boxes_.size()
    // counts every box answered here.
    gui::QueueModalAnswer([this, answer](gui::Form& box) {
      gui::Control* text = box.FindChild("MsgText");
      boxes_.push_back(text != nullptr ? text->Text() : "");
      box.SetModalResult(answer);
    });
  }
  // The customize-fields dialog adds a field of that name and is confirmed.
  static void AddFieldInDialog(const std::string& name) {
    // Two answers are nested: the one for the field dialog is queued only while the outer dialog
    // is running, just before Add... is clicked to open it. The name is copied into both lambdas
    // because the reference parameter may be gone when they run.
    gui::QueueModalAnswer([name](gui::Form& dialog) {
      gui::QueueModalAnswer([name](gui::Form& field) {
        static_cast<gui::Edit*>(field.FindChild("NameEdit"))->SetText(name);
        ASSERT_TRUE(gui::ClickButton(field, "OK"));
      });
      ASSERT_TRUE(gui::ClickButton(dialog, "Add..."));
      ASSERT_TRUE(gui::ClickButton(dialog, "OK"));
    });
  }

  // Must stay declared above slot_, which is built from its address. Members are destroyed in
  // reverse order, so the slot goes first and never outlives the services it points to.
  EditorServicesImpl editors_;
  gui::ServiceSlot<gui::EditorServices> slot_{gui::Services().editors, &editors_};
  std::vector<std::string> boxes_;
};

TEST_F(CustomizeCommandsTest, NoEditsTheOwnersFieldsAndTheListShowsTheNewFieldAtOnce) {
  TPwdBase& team = OpenListed("RJV1.dat", "Team", true);
  TPwdFolder* web = AddFolder(team, "Web");
  AddRecord(*web, {{0, "shop"}});
  team.Save();
  // This edit comes after Save and gives the undo list an entry. The assertion on the next line
  // proves it is there, so the CanUndo check at the end shows that the command cleared it.
  SetText(*static_cast<TPwdPassword*>(web->GetItems()->GetItem(0)), 1, "ann");
  ASSERT_TRUE(team.UndoList().CanUndo());
  FillTree();
  Select(web);
  const size_t columns_before = ListCaptions().size();

  // Queued in the order the user meets them: first the question about inheriting, then the fields
  // dialog.
  AnswerBox(IDNO);
  AddFieldInDialog("Pager");
  Run(Command::kCustomizeFields);

  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("inherits fields structure from its parent (Team)"), std::string::npos);
  EXPECT_FALSE(web->HasOwnFields()) << "No edits the owner's list";
  ASSERT_NE(team.GetFields()->FindByName("Pager"), nullptr);
  const std::vector<std::string> captions = ListCaptions();
  EXPECT_EQ(captions.size(), columns_before + 1);
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Pager"), captions.end());
  // The record added above must still be listed after the columns were rebuilt.
  EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 1);
  EXPECT_FALSE(team.UndoList().CanUndo()) << "field changes cannot be undone";
  EXPECT_FALSE(team.IsLocked());
  // A second TPwdBase on the same database finds the field only if the command has written it out;
  // the test itself does not save after Run.
  EXPECT_NE(OpenOther(team)->GetFields()->FindByName("Pager"), nullptr) << "saved at once";
}

// The expected results are computed from the row. Only the added field gives the folder its own
// list and clears the undo list, while an earlier modified mark has to survive a plain OK.
TEST_F(CustomizeCommandsTest, YesGivesTheFolderItsOwnFieldsOnlyWhenTheDialogChangedThem) {
  struct Row {
    const char* what;
    bool add;
    bool earlier;
  };
  // Numbers the database, RJV1.dat with Home1, then RJV2.dat with Home2 and so on, so no row works
  // on the file of the row before.
  int file = 0;
  for (const Row& row :
       {Row{"OK unchanged, was unmodified", false, false},
        Row{"OK unchanged, was modified", false, true}, Row{"a field added", true, false}}) {
    SCOPED_TRACE(row.what);
    ++file;
    TPwdBase& home =
        OpenListed("RJV" + std::to_string(file) + ".dat", "Home" + std::to_string(file));
    TPwdFolder* web = AddFolder(home, "Web");
    AddRecord(*web, {{0, "shop"}});
    SetText(*static_cast<TPwdPassword*>(web->GetItems()->GetItem(0)), 1, "ann");
    // Set after the folder, record and text are in place, so that the mark left by this setup does
    // not decide the result.
    home.SetModified(row.earlier);
    FillTree();
    Select(web);

    AnswerBox(IDYES);
    if (row.add) {
      AddFieldInDialog("Pager");
    } else {
      gui::QueueModalResult(gui::kModalOk);
    }
    Run(Command::kCustomizeFields);

    EXPECT_EQ(gui::PendingModalAnswers(), 0u);
    EXPECT_EQ(web->HasOwnFields(), row.add);
    // Row by row this expects false, true, true: the second row keeps its earlier mark and the
    // third gets one from the added field.
    EXPECT_EQ(home.Modified(), row.earlier || row.add);
    EXPECT_EQ(home.UndoList().CanUndo(), !row.add);
    EXPECT_EQ(home.GetFields()->FindByName("Pager"), nullptr) << "the owner keeps its fields";
    if (row.add) {
      EXPECT_NE(web->GetFields()->FindByName("Pager"), nullptr);
      EXPECT_EQ(ListCaptions().back(), "Pager");
    }
  }
}

// The first run queues a single answer because Cancel on the question must end the command before
// the dialog opens. The second run says Yes and cancels the dialog itself. Two recorded boxes mean
// one question per run.
TEST_F(CustomizeCommandsTest, CancelOnTheQuestionOrTheDialogChangesNothing) {
  TPwdBase& home = OpenListed("RJV1.dat", "Home");
  TPwdFolder* web = AddFolder(home, "Web");
  home.SetModified(false);
  FillTree();
  Select(web);

  AnswerBox(IDCANCEL);
  Run(Command::kCustomizeFields);
  AnswerBox(IDYES);
  gui::QueueModalResult(gui::kModalCancel);
  Run(Command::kCustomizeFields);

  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_FALSE(web->HasOwnFields());
  EXPECT_FALSE(home.Modified());
}

TEST_F(CustomizeCommandsTest,
       AFolderThatAnotherProgramDeletedMeanwhileIsReportedAndTheLockReleased) {
  TPwdBase& team = OpenListed("RJV1.dat", "Team", true);
  TPwdFolder* web = AddFolder(team, "Web");
  // With fields of its own the folder raises no inherit question, so the fields dialog is the
  // first thing to open and takes the answer queued below.
  web->CreateOwnFields(1);
  team.Save();
  FillTree();
  Select(web);

  gui::QueueModalAnswer([this, &team](gui::Form& dialog) {
    // While the dialog is up another program deletes the folder and saves.
    std::unique_ptr<TPwdBase> other = OpenOther(team);
    // The second instance takes the lock, deletes, saves and unlocks before OK is clicked, so the
    // command finds the changed file when it goes on to apply the dialog.
    ASSERT_TRUE(other->LockDatabase(1));
    TPwdItemsList& items = *other->GetItems();
    for (int32_t i = 0; i < items.Count(); ++i) {
      auto* folder = dynamic_cast<TPwdFolder*>(items.GetItem(i));
      if (folder != nullptr && folder->Name() == "Web") items.Delete(i);
    }
    other->Save();
    other->UnlockDatabase(true);
    // Queued before the click, so the answer is ready when the message appears.
    AnswerBox(IDOK);
    ASSERT_TRUE(gui::ClickButton(dialog, "OK"));
  });
  Run(Command::kCustomizeFields);

  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  // Comparing the whole vector checks the exact text and also that no other box was shown.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Folder was deleted by other user."}));
  EXPECT_FALSE(team.IsLocked());
  EXPECT_EQ(ChildFolder(team, "Web"), nullptr);
}

TEST_F(CustomizeCommandsTest, SetupColumnsHidesAColumnInTheListAndTheFieldsOfASharedDatabase) {
  TPwdBase& team = OpenListed("RJV1.dat", "Team", true);
  TPwdFolder* web = AddFolder(team, "Web");
  team.Save();
  FillTree();
  Select(web);
  ASSERT_EQ(ListCaptions().front(), "Title");
  const size_t before = ListCaptions().size();

  gui::QueueModalAnswer([](gui::Form& form) {
    auto* list = static_cast<gui::ListView*>(form.FindChild("ColumnsList"));
    ASSERT_NE(list, nullptr);
    // Unticks the first row of the dialog. The checks after Run show that this row stands for
    // Title, the caption that was asserted to be first in the list.
    list->SetChecked(0, false);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  Run(Command::kSetupColumns);

  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  // The change is checked at three levels: the captions on screen, the field of the open database,
  // and the field as a second instance reads it.
  EXPECT_EQ(ListCaptions().size(), before - 1);
  EXPECT_NE(ListCaptions().front(), "Title");
  EXPECT_FALSE(team.GetFields()->FindByName("Title")->Visible());
  EXPECT_FALSE(OpenOther(team)->GetFields()->FindByName("Title")->Visible()) << "saved at once";
  EXPECT_FALSE(team.IsLocked());
}

}  // namespace
}  // namespace pelorin::shell
