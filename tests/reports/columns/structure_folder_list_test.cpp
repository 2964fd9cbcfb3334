// The list of folder structures shared by the template editor and the export, over a database
// made through the engine: which folders it offers with which owner folder, the start-folder-only
// scope, what the editor shows, and the sets that are dropped untouched.
#include "reports/columns/structure_folder_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../export/export_test_world.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "gui/columns/column_model.h"
#include "gui/columns/columns_editor.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/list_view.h"
#include "gui/forms/form.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

using export_testing::ExportWorld;

class StructureFolderListTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    if (HasFatalFailure()) return;
    world_ = std::make_unique<ExportWorld>();
    form_ = gui::NewForm(nullptr, "host");
    folders_.List = gui::NewComboBox(*form_, false);
    editor_ = BuildColumnsEditor(*form_);
    folders_.List->OnChange = [this](gui::Control&) { ShowChosenStructure(folders_, *editor_); };
  }
  void TearDown() override {
    if (folders_.List != nullptr) folders_.List->OnChange = nullptr;
    form_.reset();
    editor_.reset();
    world_.reset();
    OffscreenTest::TearDown();
  }

  void Fill(TPwdFolder& start, TStructureScope scope = TStructureScope::kAllStructures) {
    FillStructureFolderList(folders_, start, sets_, *editor_, scope);
  }

  std::unique_ptr<ExportWorld> world_;
  std::unique_ptr<gui::Form> form_;
  std::unique_ptr<TColumnsEditor> editor_;
  TStructureFolderList folders_;
  TzqColListCollection sets_;
};

TEST_F(StructureFolderListTest, OffersEachStructureWithTheFolderOwningItsFields) {
  struct Case {
    const char* name;
    TPwdFolder* start;
    TStructureScope scope;
    std::vector<std::string> texts;
    std::vector<const TPwdFolder*> owners;
  };
  ExportWorld& w = *world_;
  const Case cases[] = {
      {"database",
       w.base.get(),
       TStructureScope::kAllStructures,
       {"\\", "\\A\\A1"},
       {w.base.get(), w.a1}},
      // A start folder that inherits its fields is offered with the folder that owns them.
      {"inheriting start",
       w.a,
       TStructureScope::kAllStructures,
       {"\\A", "\\A\\A1"},
       {w.base.get(), w.a1}},
      {"start only", w.a, TStructureScope::kStartFolderOnly, {"\\A"}, {w.base.get()}},
      {"own fields", w.a1, TStructureScope::kAllStructures, {"\\A\\A1"}, {w.a1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(*c.start, c.scope);
    ASSERT_EQ(folders_.List->Count(), static_cast<int>(c.texts.size()));
    ASSERT_EQ(folders_.Entries.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(folders_.List->ItemText(static_cast<int>(i)), c.texts[i]);
      EXPECT_EQ(folders_.Entries[i].Owner, c.owners[i]);
      // The owner is the folder whose own list the engine hands out as its fields.
      ASSERT_TRUE(c.owners[i]->HasOwnFields());
      EXPECT_EQ(c.owners[i]->OwnFields()->OwnerFolder(), c.owners[i]);
    }
    EXPECT_EQ(folders_.List->CurrentIndex(), 0);
    EXPECT_EQ(folders_.CurrentList, folders_.Entries.front().Columns);
  }
}

TEST_F(StructureFolderListTest, TheEditorShowsTheChosenSetAndItsChangesGoBack) {
  Fill(*world_->base);
  gui::ListView& list = *editor_->List;
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.CellText(0, 0), "Title");
  list.SetChecked(1, false);  // Login hidden in the root's set
  folders_.List->SetCurrentIndex(1);
  ASSERT_EQ(folders_.CurrentList, folders_.Entries[1].Columns);
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.CellText(0, 0), "Name");
  EXPECT_TRUE(folders_.Entries[0].Columns->Modified);
  EXPECT_FALSE(folders_.Entries[1].Columns->Modified);

  // A disabled list takes the editor's contents back but shows no other set.
  folders_.List->SetEnabled(false);
  folders_.List->SetCurrentIndex(0);
  EXPECT_EQ(folders_.CurrentList, folders_.Entries[1].Columns);
  EXPECT_EQ(list.CellText(0, 0), "Name");
}

TEST_F(StructureFolderListTest, SetsMadeForStructuresOnlyLookedAtAreDropped) {
  Fill(*world_->base);
  ASSERT_EQ(sets_.Count(), 2);
  editor_->List->SetChecked(0, false);
  folders_.List->SetCurrentIndex(1);  // the root's set goes back changed
  TzqColumnsList* kept = folders_.Entries[0].Columns;
  folders_.List->OnChange = nullptr;
  folders_.CurrentList = nullptr;
  DropUntouchedSets(sets_);
  ASSERT_EQ(sets_.Count(), 1);
  EXPECT_EQ(sets_.GetItem(0), kept);
  // A refill finds the kept set again and makes a new one only for the untouched structure.
  folders_.List->OnChange = [this](gui::Control&) { ShowChosenStructure(folders_, *editor_); };
  Fill(*world_->base);
  EXPECT_EQ(folders_.Entries[0].Columns, kept);
  EXPECT_EQ(sets_.Count(), 2);
}

}  // namespace
}  // namespace pelorin
