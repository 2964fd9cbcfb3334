// The controls the dialogs are built from: spin and date-time controls, lists, trees, tabs and
// toolbars.
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/date_time_picker.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/progress_bar.h"
#include "gui/controls/tab_control.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/tree_view.h"
#include "gui/controls/up_down.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

// Checks what the dialogs depend on in each control: the value it reports after a change made in
// code or by simulated input, and the events it raises. The spin tests share a form whose edit is
// the spin's buddy, so a position set through one can be read from the other. The other tests
// build their own forms. Where the gui interface does not reach far enough, as with focus, date
// format and the calendar, a test looks up the Qt widgets behind the control. Handlers are set
// just before the actions they count, which keeps the setup out of the expected numbers.
class UpDownTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form_ = gui::NewForm(nullptr, "Spin");
    edit_ = gui::NewEdit(*form_, "");
    // Must come before SetBuddy, which places the arrows by the edit's bounds: the edit runs from
    // 10 to 70 here, and a test expects the arrows to end at 70.
    edit_->SetBounds(10, 10, 60, 21);
    // The three flags make the spin write its position into the edit, sit at the edit's right end,
    // and step on the arrow keys pressed in the edit.
    spin_ = NewUpDown(*form_, up_down::kSetBuddyInt | up_down::kAlignRight | up_down::kArrowKeys);
    spin_->SetBuddy(edit_);
  }
  std::unique_ptr<gui::Form> form_;
  gui::Edit* edit_ = nullptr;
  TUpDown* spin_ = nullptr;
};

TEST_F(UpDownTest, StandsBesideItsBuddyAndShowsThePosition) {
  // No range has been set, so these are the defaults.
  EXPECT_EQ(spin_->Min(), 0);
  EXPECT_EQ(spin_->Max(), 100);
  // Aligned right: the arrows take the right end of the buddy's old place.
  EXPECT_EQ(edit_->Bounds().right, spin_->Bounds().left);
  EXPECT_EQ(spin_->Bounds().right, 70);
  spin_->SetPosition(12);
  EXPECT_EQ(edit_->Text(), "12");
  EXPECT_EQ(spin_->GetPosition(), 12);
  spin_->Step(1);
  EXPECT_EQ(edit_->Text(), "13");
  // The key goes to the edit, not to the spin, and still steps the position from 13 to 12.
  gui::PressKeyOn(*edit_, gui::key::kDown);
  EXPECT_EQ(spin_->GetPosition(), 12);
}

TEST_F(UpDownTest, ABuddyHoldingNoNumberOfTheRangeReportsTheMinimum) {
  spin_->SetMin(4);
  spin_->SetMax(32);
  // Above the range, below it, not a number, empty, and one short of the minimum. Nothing is
  // clamped to the nearer end: 500 reads as 4, not as 32.
  for (const char* text : {"500", "-3", "abc", "", "3"}) {
    // Written straight into the edit, past the spin, so GetPosition has to read the buddy's text
    // when it is called.
    edit_->SetText(text);
    EXPECT_EQ(spin_->GetPosition(), 4) << text;
  }
  edit_->SetText("17");
  EXPECT_EQ(spin_->GetPosition(), 17);
}

// The whole 32-bit range: steps from the shown number, stopping at either end; a buddy that
// shows no number of the range steps from the last position.
TEST_F(UpDownTest, AFullRangeStepsFromTheShownNumberAndStopsAtItsEnds) {
  // The distance between these ends is 4294967295, which no 32-bit int holds, and a step up from
  // the maximum would overflow. The cases at both ends cover this.
  spin_->SetMin(INT32_MIN);
  spin_->SetMax(INT32_MAX);
  EXPECT_EQ(spin_->Min(), INT32_MIN);
  EXPECT_EQ(spin_->Max(), INT32_MAX);
  struct Case {
    const char* shown;
    int delta;
    const char* expected;
  };
  // The cases share one spin, and the order matters for the last: "-" is no number, so the step
  // starts from the position the case before left, -2147483647, and gives -2147483646.
  const Case cases[] = {
      {"100000", 1, "100001"},
      {"100000", -1, "99999"},
      {"2147483647", 1, "2147483647"},
      {"2147483646", 1, "2147483647"},
      {"-2147483648", -1, "-2147483648"},
      {"-2147483648", 1, "-2147483647"},
      {"-", 1, "-2147483646"},
  };
  for (const Case& c : cases) {
    edit_->SetText(c.shown);
    spin_->Step(c.delta);
    EXPECT_EQ(edit_->Text(), c.expected) << c.shown << " " << c.delta;
  }
}

TEST_F(UpDownTest, TheChangingHandlerSeesTheClampedPositionAndCanVeto) {
  spin_->SetMax(10);
  spin_->SetPosition(10);
  std::vector<std::pair<int, int>> seen;
  bool allow = true;
  // Set after SetPosition, so that only the steps are recorded. The handler gets the position
  // before and after the step, and the step is dropped when it leaves ok false.
  spin_->OnChanging = [&](TUpDown&, int from, int to, bool& ok) {
    seen.emplace_back(from, to);
    ok = allow;
  };
  spin_->Step(1);  // at the top: the new position stays 10
  spin_->Step(-1);
  allow = false;
  spin_->Step(-1);  // refused
  // The refused step is still in the list as {9, 8}, since the handler is asked before the
  // position changes; the position itself stays at 9.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{10, 10}, {10, 9}, {9, 8}}));
  EXPECT_EQ(spin_->GetPosition(), 9);
}

TEST_F(UpDownTest, WrapGoesOnAtTheOtherEnd) {
  auto form = gui::NewForm(nullptr, "Wrap");
  // This spin has no buddy, so GetPosition reports the spin's own position. The range is 0 to 3:
  // up from 3 gives 0, and down from 0 gives 3 again.
  TUpDown* spin = NewUpDown(*form, up_down::kWrap);
  spin->SetMax(3);
  spin->SetPosition(3);
  spin->Step(1);
  EXPECT_EQ(spin->GetPosition(), 0);
  spin->Step(-1);
  EXPECT_EQ(spin->GetPosition(), 3);
}

class DateTimePickerTest : public GuiTest {};

TEST_F(DateTimePickerTest, TheNoneBoxKeepsTheLastDateAndEveryChangeIsReported) {
  auto form = gui::NewForm(nullptr, "Expiry");
  TDateTimePicker::Options options;
  options.show_none = true;
  TDateTimePicker* picker = NewDateTimePicker(*form, options);
  picker->SetBounds(10, 10, 186, 21);
  int changes = 0;
  // Changes made from code are reported too, so each setter call below raises the count by one.
  picker->OnChange = [&](gui::Control&) { ++changes; };

  const TDateTime day = EncodeDate(2024, 2, 29);
  picker->SetDateTime(day);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(picker->GetChecked());
  EXPECT_DOUBLE_EQ(picker->GetDateTime(), day);
  // The same date again still reports a change.
  picker->SetDateTime(day);
  EXPECT_EQ(changes, 2);

  picker->SetChecked(false);
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(picker->GetChecked());
  // Unchecked, the picker reads as 0, its value for no date, but keeps the day inside: checking it
  // again brings the day back without another SetDateTime.
  EXPECT_DOUBLE_EQ(picker->GetDateTime(), 0);
  picker->SetChecked(true);
  EXPECT_EQ(changes, 4);
  EXPECT_DOUBLE_EQ(picker->GetDateTime(), day);
  EXPECT_TRUE(picker->Data().Checked);
}

TEST_F(DateTimePickerTest, WithoutTheNoneBoxItAlwaysHoldsADate) {
  auto form = gui::NewForm(nullptr, "Range");
  TDateTimePicker::Options options;
  options.long_date = true;
  TDateTimePicker* picker = NewDateTimePicker(*form, options);
  EXPECT_TRUE(picker->GetChecked());
  const TDateTime moment = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  picker->SetDateTime(moment);
  // TDateTime counts in days, so 1e-9 is less than a tenth of a millisecond; the time of day has
  // to survive to the second, not just the date.
  EXPECT_NEAR(picker->GetDateTime(), moment, 1e-9);
}

// Without a date the picker's date part takes no keys: the focus that reaches the picker goes
// to its check box (Space switches the date on), with a date to the date part.
TEST_F(DateTimePickerTest, TheFocusGoesToTheCheckBoxWhileThereIsNoDate) {
  auto form = gui::NewForm(nullptr, "Expiry");
  TDateTimePicker::Options options;
  options.show_none = true;
  TDateTimePicker* picker = NewDateTimePicker(*form, options);
  picker->SetBounds(10, 10, 186, 21);
  auto* edit = picker->Native()->findChild<QDateTimeEdit*>();
  auto* check = picker->Native()->findChild<QCheckBox*>();
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(check, nullptr);
  // Goes off, on and off again, so that the focus target is seen to move in both directions.
  for (const bool holds_date : {false, true, false}) {
    SCOPED_TRACE(holds_date);
    picker->SetChecked(holds_date);
    // The cast gives both branches the common type QWidget*; the two widget pointer types have
    // none of their own for the conditional operator.
    EXPECT_EQ(picker->Native()->focusProxy(), holds_date ? static_cast<QWidget*>(edit) : check);
    EXPECT_EQ(edit->isEnabled(), holds_date);
  }
  // The user's own click on the check box moves it the same way.
  check->click();
  // The loop ended with the date switched off, so the single click switches it on.
  EXPECT_TRUE(picker->GetChecked());
  EXPECT_EQ(picker->Native()->focusProxy(), edit);
}

// A narrow picker (the record window's expiry is 105 pixels wide) still shows its whole date:
// a month name gives way to its number, then the font gets smaller; a wide one keeps the
// locale's short format.
TEST_F(DateTimePickerTest, TheWholeDateShowsInTheFieldsWidth) {
  struct Case {
    const char* locale;
    int width;
    bool keeps_format;
  };
  const Case cases[] = {
      {"C", 105, false},    {"C", 300, true},     {"en_US", 105, true},
      {"de_DE", 105, true}, {"en_GB", 105, true}, {"fr_FR", 105, true},
  };
  // Takes the default locale at the start. The default is process-wide, so it is put back after
  // the loop to keep later tests from inheriting fr_FR.
  const QLocale saved;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.width));
    // Has to precede the form and picker: a changed default does not reach widgets that already
    // exist.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    auto form = gui::NewForm(nullptr, "Expiry");
    form->SetClientSize(400, 100);
    TDateTimePicker::Options options;
    options.show_none = true;
    TDateTimePicker* picker = NewDateTimePicker(*form, options);
    picker->SetBounds(10, 10, c.width, 22);
    // Day and month both have two digits, so the numeric text has its full length, and the 28
    // cannot be confused with a part of 12 or 2026.
    picker->SetDateTime(EncodeDate(2026, 12, 28));
    form->SetVisible(true);
    auto* edit = picker->Native()->findChild<QDateTimeEdit*>();
    ASSERT_NE(edit, nullptr);
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // Measures the text in the font the picker finally chose, which may be smaller than the one it
    // began with, against the line's inner width less 4 pixels.
    EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(line->text()),
              line->contentsRect().width() - 4)
        << line->text().toStdString();
    EXPECT_EQ(edit->displayFormat() == QLocale().dateFormat(QLocale::ShortFormat), c.keeps_format)
        << edit->displayFormat().toStdString();
    // A text that fits because the day was left out would pass the width check; this one catches
    // it.
    EXPECT_TRUE(line->text().contains(QLatin1String("28"))) << line->text().toStdString();
  }
  QLocale::setDefault(saved);
}

// The calendar drops down on a click on the arrow; its showing and hiding are the picker's
// drop-down and close-up events, also though the calendar is made only when it first drops down.
TEST_F(DateTimePickerTest, TheCalendarsDropDownAndCloseUpAreReported) {
  auto form = gui::NewForm(nullptr, "Expiry");
  TDateTimePicker::Options options;
  TDateTimePicker* picker = NewDateTimePicker(*form, options);
  picker->SetBounds(10, 10, 186, 21);
  int drops = 0;
  int closes = 0;
  picker->Data().OnDropDown = [&](gui::Control&) { ++drops; };
  picker->Data().OnCloseUp = [&](gui::Control&) { ++closes; };
  form->SetVisible(true);
  auto* edit = picker->Native()->findChild<QDateTimeEdit*>();
  ASSERT_NE(edit, nullptr);
  // The first round makes the calendar and the second uses the existing one; each must report
  // exactly one drop-down and one close-up.
  for (int round = 1; round <= 2; ++round) {
    // Five pixels in from the right edge, at half height, which lies on the drop-down arrow.
    const QPointF arrow(edit->width() - 5, edit->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, arrow, edit->mapToGlobal(arrow), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the counter can be read right after.
    QApplication::sendEvent(edit, &press);
    ASSERT_NE(edit->calendarWidget(), nullptr);
    EXPECT_EQ(drops, round);
    // The calendar sits in a popup window of its own; hiding that window is what closing the
    // calendar amounts to.
    edit->calendarWidget()->window()->hide();
    EXPECT_EQ(closes, round);
  }
}

class ListControlsTest : public GuiTest {};

TEST_F(ListControlsTest, AnOwnerDataListAsksForTheRowsItShows) {
  auto form = gui::NewForm(nullptr, "Records");
  gui::ListView* list = gui::NewListView(*form, gui::ListViewStyle::kReport, true, true);
  list->SetBounds(0, 0, 300, 200);
  list->AddColumn("Title", 120);
  list->AddColumn("User name", 100);
  int asked = 0;
  // The list holds no texts, only a row count; every cell is computed here when asked for.
  list->OnGetText = [&](gui::ListView&, int row, int column) {
    ++asked;
    return (column == 0 ? "Record " : "user") + std::to_string(row);
  };
  list->SetRowCount(1000000);
  EXPECT_EQ(list->RowCount(), 1000000);
  // The last row has never been shown, so its text can only come from the handler.
  EXPECT_EQ(list->CellText(999999, 0), "Record 999999");
  EXPECT_EQ(list->CellText(5, 1), "user5");
  list->SetSelected(3, true);
  list->SetSelected(7, true);
  EXPECT_EQ(list->SelectedRows(), (std::vector<int>{3, 7}));
  EXPECT_EQ(list->SelectedCount(), 2);
  list->SetColumnWidth(1, 80);
  EXPECT_EQ(list->ColumnWidth(1), 80);
  form->Show();
  // Lets the pending paint run, so that asked includes the drawing. The limit of 500 leaves room
  // for painting the visible rows more than once.
  App().ProcessMessages();
  // Drawing a million rows asks only for the visible ones.
  EXPECT_LT(asked, 500);
  Render(*form, "list_view_owner_data");
  form->Hide();
}

TEST_F(ListControlsTest, ItemsCarryTheirDataInListsCombosAndTrees) {
  auto form = gui::NewForm(nullptr, "Lists");
  gui::ComboBox* combo = gui::NewComboBox(*form, false, true);
  combo->Add("Zulu", 26);
  combo->Add("alpha", 1);
  combo->Add("Mike", 13);
  EXPECT_EQ(combo->CurrentIndex(), -1);
  // This list sorts without regard to case: alpha, Mike, Zulu. By character codes "alpha" would
  // come last. The data moves with its item, so index 2 holds Zulu's 26.
  EXPECT_EQ(combo->ItemText(0), "alpha");
  EXPECT_EQ(combo->ItemData(2), 26);
  combo->SetCurrentIndex(1);
  EXPECT_EQ(combo->Text(), "Mike");

  gui::ListBox* box = gui::NewListBox(*form);
  box->Add("one", 1);
  box->Add("two", 2);
  box->SetCurrentIndex(1);
  EXPECT_EQ(box->ItemData(box->CurrentIndex()), 2);

  // Rows appended in one go come behind the rows there, whole.
  gui::ListView* list = gui::NewListView(*form, gui::ListViewStyle::kReport, false, true);
  list->AddColumn("Name", 100);
  list->AddColumn("Size", 60);
  list->AddItem("first", 7);
  std::vector<gui::ListView::Item> rows(2);
  rows[0].texts = {"second", "2 KB"};
  rows[0].data = 8;
  rows[1].texts = {"third", "3 KB"};
  rows[1].data = 9;
  list->AppendItems(std::move(rows));
  // An empty batch is allowed and adds nothing; the count stays at one row plus two.
  list->AppendItems({});
  ASSERT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->CellText(1, 0), "second");
  EXPECT_EQ(list->CellText(2, 1), "3 KB");
  EXPECT_EQ(list->ItemData(0), 7);
  EXPECT_EQ(list->ItemData(2), 9);

  gui::TreeView* tree = gui::NewTreeView(*form);
  gui::TreeNode* base = tree->AddNode(nullptr, "Private", 2, 100);
  gui::TreeNode* folder = tree->AddNode(base, "Mail", 0, 101);
  tree->AddNode(folder, "Old", 0, 102);
  // Counts direct children only: "Old" hangs under "Mail" and is not included.
  EXPECT_EQ(base->ChildCount(), 1);
  EXPECT_EQ(folder->Parent(), base);
  EXPECT_EQ(folder->Data(), 101);
  tree->Select(folder);
  EXPECT_EQ(tree->Selected(), folder);
  bool allow_open = false;
  // Captures allow_open by reference, so changing the variable later changes the answer without a
  // new handler.
  tree->OnExpanding = [&](gui::TreeView&, gui::TreeNode&, bool& allow) { allow = allow_open; };
  folder->SetExpanded(true);
  // The handler refused, so the node stays closed although it was told to expand.
  EXPECT_FALSE(folder->Expanded());
  allow_open = true;
  folder->SetExpanded(true);
  EXPECT_TRUE(folder->Expanded());
  // The folder goes together with its child "Old"; the pointer must not be used after this.
  tree->DeleteNode(folder);
  EXPECT_EQ(base->ChildCount(), 0);
}

TEST_F(ListControlsTest, TabsAndToolbarButtons) {
  auto form = gui::NewForm(nullptr, "Tabs");
  form->SetClientSize(300, 200);
  gui::TabControl* tabs = gui::NewTabControl(*form);
  tabs->SetBounds(8, 8, 284, 150);
  gui::TabPage* general = tabs->AddPage("General");
  gui::TabPage* layout = tabs->AddPage("Layout");
  gui::Label* label = gui::NewLabel(*layout, "Report title:");
  label->SetBounds(8, 8, 100, 14);
  EXPECT_EQ(tabs->PageCount(), 2);
  // The label's parent is a page, so finding the form means going up through the page and the tab
  // control.
  EXPECT_EQ(label->ParentForm(), form.get());
  int changes = 0;
  tabs->OnChange = [&](gui::Control&) { ++changes; };
  tabs->SetCurrentIndex(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(general->Text(), "General");

  gui::ToolBar* bar = gui::NewToolBar(*form);
  gui::ImageList* images = gui::NewImageList(*form, 24, 24);
  images->Add(gui::Image::Blank(24, 24, 0xFF3060A0));
  bar->SetImages(images);
  bar->AddButton("Save", 0, "Save database");
  bar->AddSeparator();
  bar->AddButton("Copy", 0, "Copy password", true);
  std::vector<int> clicked;
  bar->OnButtonClick = [&](gui::ToolBar&, int index) { clicked.push_back(index); };
  // Separators take an index as well: Save is 0, the separator 1 and Copy 2.
  bar->SetButtonEnabled(2, false);
  bar->ClickButton(0);
  bar->ClickButton(2);
  // The click on the disabled Copy button never reaches the handler.
  EXPECT_EQ(clicked, (std::vector<int>{0}));
  EXPECT_TRUE(bar->IsSeparator(1));
  EXPECT_TRUE(bar->IsDropDown(2));
  bar->SetButtonWidth(0, 32);
  EXPECT_EQ(bar->ButtonWidth(0), 32);
}

// A dialog with one of each control, as the dialogs build them, to look at.
TEST_F(ListControlsTest, ADialogOfEveryControlRendersWithoutLayoutProblems) {
  auto form = gui::NewForm(nullptr, "Controls");
  form->SetBorderStyle(gui::BorderStyle::kDialog);
  form->SetClientSize(420, 300);
  form->SetFont(gui::FontSpec{"", -11});
  gui::GroupBox* group = gui::NewGroupBox(*form, "Paper orientation");
  group->SetBounds(8, 8, 185, 65);
  gui::RadioButton* portrait = gui::NewRadioButton(*group, "Portrait");
  portrait->SetBounds(12, 20, 150, 17);
  portrait->SetChecked(true);
  // Bounds count from the group's corner, so this button ends at 40 + 17 = 57, inside the group's
  // height of 65.
  gui::NewRadioButton(*group, "Landscape")->SetBounds(12, 40, 150, 17);
  gui::NewLabel(*form, "Report title:")->SetBounds(208, 12, 100, 14);
  gui::Edit* title = gui::NewEdit(*form, "Records");
  title->SetBounds(208, 28, 200, 21);
  title->SetMaxLength(64);
  gui::Edit* length = gui::NewEdit(*form, "");
  length->SetBounds(208, 56, 60, 21);
  length->SetNumbersOnly(true);
  TUpDown* spin = NewUpDown(*form, up_down::kSetBuddyInt | up_down::kAlignRight);
  spin->SetBuddy(length);
  spin->SetPosition(16);
  gui::NewCheckBox(*form, "Alternate colors of rows")->SetBounds(8, 84, 185, 17);
  gui::ComboBox* type = gui::NewComboBox(*form, false);
  type->Add("List of records");
  type->Add("Card (form)");
  type->SetCurrentIndex(0);
  type->SetBounds(208, 84, 200, 21);
  TDateTimePicker::Options options;
  options.show_none = true;
  NewDateTimePicker(*form, options)->SetBounds(208, 112, 200, 21);
  gui::ListView* list = gui::NewListView(*form, gui::ListViewStyle::kReport, false, false);
  list->SetBounds(8, 144, 404, 110);
  list->AddColumn("Name", 180);
  list->AddColumn("Size", 80, gui::TextAlign::kRight);
  const int row = list->AddItem("passport.pdf");
  list->SetItemText(row, 1, "1.50 KB");
  gui::ProgressBar* bar = gui::NewProgressBar(*form);
  bar->SetBounds(8, 112, 185, 16);
  bar->SetPosition(60);
  gui::Button* ok = gui::NewButton(*form, "OK");
  ok->SetBounds(254, 266, 75, 23);
  gui::Button* cancel = gui::NewButton(*form, "Cancel");
  // Ends at 337 + 75 = 412, which leaves 8 pixels to the form's edge at 420, the same gap as
  // between the two buttons.
  cancel->SetBounds(337, 266, 75, 23);
  form->Show();
  App().ProcessMessages();
  // Runs once the form is shown and its events are handled, so the controls have their final
  // places. Each problem is a failure of its own, and one run lists them all.
  for (const std::string& problem : gui::FindLayoutProblems(*form)) {
    ADD_FAILURE() << problem;
  }
  Render(*form, "every_control");
  form->Hide();
}

}  // namespace
}  // namespace pelorin
