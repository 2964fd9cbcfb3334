// A column set bound to a record list on the offscreen platform: the view is built from the
// set, the user drags headers and resizes columns, the set takes that back, is stored and
// builds the same view again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/application/application.h"
#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"
#include "platform/settings/settings_store.h"

namespace pelorin {
namespace {

using gui::ListView;

class ColumnListViewTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    testing::GuiTest::SetUp();
    form_ = gui::NewForm(nullptr, "Records");
    form_->SetClientSize(640, 300);
    view_ = gui::NewListView(*form_, gui::ListViewStyle::kReport, true, true);
    view_->SetAlign(gui::Align::kClient);
    view_->SetColumnsMovable(true);
    view_->OnGetText = [](ListView&, int row, int column) {
      return "r" + std::to_string(row) + "c" + std::to_string(column);
    };
    view_->SetRowCount(5);
    form_->Show();
    gui::Application::Current()->ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    testing::GuiTest::TearDown();
  }

  // Captions of the view's columns in the order they are displayed.
  std::vector<std::string> Displayed() const {
    std::vector<std::string> out;
    for (int logical : view_->ColumnOrder()) out.push_back(view_->ColumnCaption(logical));
    return out;
  }
  std::vector<int> DisplayedWidths() const {
    std::vector<int> out;
    for (int logical : view_->ColumnOrder()) out.push_back(view_->ColumnWidth(logical));
    return out;
  }
  static std::vector<std::string> Names(const TzqColumnsList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i)->Name);
    return out;
  }
  int ZeroWidth() const { return view_->TextExtent("0").width; }
  int CharWidth() const {
    return std::max(1, (view_->TextExtent("abcdefghijklmnopqrstuvwxyz").width + 13) / 26);
  }

  std::unique_ptr<gui::Form> form_;
  ListView* view_ = nullptr;
};

// Columns A to F with widths 60, 70, ...; the hidden ones are named in lower case.
void FillLetters(TzqColumnsList& list, const std::string& letters) {
  int32_t width = 60;
  for (char letter : letters) {
    TzqColumn* column = list.Add(std::string(1, letter));
    column->Caption = column->Name;
    column->Id = letter;
    column->Width = width;
    column->WidthChars = 9;
    column->Visible = letter >= 'A' && letter <= 'Z';
    width += 10;
  }
}

TEST_F(ColumnListViewTest, ViewShowsTheVisibleColumns) {
  TzqColumnsList list;
  FillLetters(list, "AbCD");
  list.GetItem(2)->Width = 0;
  list.GetItem(2)->WidthChars = 10;
  list.BuildListViewColumns(*view_);
  EXPECT_EQ(Displayed(), (std::vector<std::string>{"A", "C", "D"}));
  ASSERT_GT(ZeroWidth(), 0);
  EXPECT_EQ(list.GetItem(2)->Width, 10 * ZeroWidth());  // stored in the column
  EXPECT_EQ(DisplayedWidths(), (std::vector<int>{60, 10 * ZeroWidth(), 90}));
  EXPECT_EQ(list.ViewMap, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(list.GetViewColumn(1), list.GetItem(2));
  EXPECT_EQ(list.GetViewColumn(3), nullptr);
  EXPECT_EQ(list.GetViewColumn(-1), nullptr);
  EXPECT_EQ(view_->CellText(2, 1), "r2c1");

  // Building again replaces the columns, also after the user reordered them.
  view_->SetColumnOrder({2, 0, 1});
  list.GetItem(1)->Visible = true;
  list.BuildListViewColumns(*view_);
  EXPECT_EQ(Displayed(), (std::vector<std::string>{"A", "b", "C", "D"}));
  EXPECT_EQ(list.ViewMap, (std::vector<int32_t>{0, 1, 2, 3}));

  // Damaged numbers make no overflow.
  TzqColumnsList wide;
  wide.AddField("W", 1, 2147483647);
  wide.BuildListViewColumns(*view_);
  EXPECT_EQ(wide.GetItem(0)->Width, 2147483647);
  EXPECT_EQ(view_->ColumnCount(), 1);
}

TEST_F(ColumnListViewTest, WidthsComeBackFromTheView) {
  TzqColumnsList list;
  FillLetters(list, "AbC");
  list.BuildListViewColumns(*view_);
  view_->SetColumnWidth(1, 123);  // C
  list.ReadFromListView(*view_);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "b", "C"}));
  EXPECT_EQ(list.GetItem(2)->Width, 123);
  EXPECT_EQ(list.GetItem(2)->WidthChars, 123 / CharWidth() + 1);
  EXPECT_EQ(list.GetItem(0)->Width, 60);
  EXPECT_EQ(list.GetItem(0)->WidthChars, 60 / CharWidth() + 1);
  // The hidden column keeps what it had.
  EXPECT_EQ(list.GetItem(1)->Width, 70);
  EXPECT_EQ(list.GetItem(1)->WidthChars, 9);
  EXPECT_EQ(list.GetItem(0)->State, 0);
}

TEST_F(ColumnListViewTest, DraggedOrderComesBackAroundHiddenColumns) {
  struct Case {
    const char* what;
    std::string letters;
    std::vector<int> order;  // view columns in display order
    std::string result;
  };
  const std::vector<Case> cases = {
      {"two neighbours exchanged", "AbCD", {1, 0, 2}, "CbAD"},
      {"the first dragged to the end", "ABCD", {1, 2, 3, 0}, "BCDA"},
      {"the last dragged to the front", "ABCD", {3, 0, 1, 2}, "DABC"},
      {"the last dragged to the front past hidden ones", "AbCdEf", {2, 0, 1}, "EbAdCf"},
      {"a middle one dragged left", "ABCDE", {0, 3, 1, 2, 4}, "ADBCE"},
      {"reversed", "aBCDEg", {3, 2, 1, 0}, "aEDCBg"},
      {"unchanged", "AbC", {0, 1}, "AbC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TzqColumnsList list;
    FillLetters(list, c.letters);
    list.BuildListViewColumns(*view_);
    view_->SetColumnOrder(c.order);
    list.ReadFromListView(*view_);
    std::string result;
    for (const std::string& name : Names(list)) result += name;
    EXPECT_EQ(result, c.result);
    // Every column keeps its own width; the moved ones are marked.
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TzqColumn& column = *list.GetItem(i);
      EXPECT_EQ(column.Width, 60 + 10 * static_cast<int>(c.letters.find(column.Name[0])));
      EXPECT_EQ(column.State, c.letters[static_cast<size_t>(i)] == column.Name[0] ? 0 : 1);
    }
  }
}

TEST_F(ColumnListViewTest, ViewWithFewerColumnsLeavesTheRest) {
  TzqColumnsList list;
  FillLetters(list, "ABC");
  list.BuildListViewColumns(*view_);
  view_->DeleteColumn(2);
  view_->SetColumnOrder({1, 0});
  view_->SetColumnWidth(0, 99);
  list.ReadFromListView(*view_);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(list.GetItem(1)->Width, 99);
  EXPECT_EQ(list.GetItem(2)->Width, 80);
}

TEST_F(ColumnListViewTest, UsersLayoutSurvivesTheSettingsStore) {
  // The change-log window's way: a fixed set, its stored layout, the view; the user drags and
  // resizes; the set is read back, saved, and a new window shows the same.
  auto make = [] {
    auto list = std::make_unique<TzqColumnsList>();
    list->Flags = kColumnsCaptionsStored | kColumnsFixedSet;
    FillLetters(*list, "ABcD");
    return list;
  };
  auto list = make();
  list->Ini = &AppSettings();
  list->BuildListViewColumns(*view_);
  view_->SetColumnOrder({2, 0, 1});  // D A B
  view_->SetColumnWidth(0, 111);     // A
  list->ReadFromListView(*view_);
  {
    SettingsGroup group(true);
    ASSERT_TRUE(group.IsOpen());
    list->SaveToIni("ChangesLogList");
  }
  const std::vector<std::string> shown = Displayed();
  const std::vector<int> widths = DisplayedWidths();
  EXPECT_EQ(shown, (std::vector<std::string>{"D", "A", "B"}));

  FreeAppSettings();
  auto again = make();
  again->Ini = &AppSettings();
  {
    SettingsGroup group(false);
    ASSERT_TRUE(again->LoadFromIni("ChangesLogList"));
  }
  EXPECT_EQ(Names(*again), (std::vector<std::string>{"D", "A", "c", "B"}));
  again->BuildListViewColumns(*view_);
  EXPECT_EQ(Displayed(), shown);
  EXPECT_EQ(DisplayedWidths(), widths);
  EXPECT_EQ(DisplayedWidths()[1], 111);
  Render(*form_, "column_model_list_view");
}

}  // namespace
}  // namespace pelorin
