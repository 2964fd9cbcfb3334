// Printing the action-log window's list: the commands' states, the template's column set taken
// from the list, one band per listed or selected entry with its cells' texts, "Hide passwords",
// the rows' heights, and the action log's veto on printing.
#include "editors/changes_log/changes_log_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/file/log_client_link.h"
#include "editors/changes_log/changes_log_window.h"
#include "editors/changes_log/changes_log_world.h"
#include "editors/editors_test_support.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "support/recording_reports.h"

namespace pelorin {
namespace {

using testing::DialogTest;
using testing::RecordedBand;
using testing::RecordingReports;
using Strings = std::vector<std::string>;

// These tests run the window's Print and Preview commands against a recording report service and
// read back the events and bands it collected. SetUp fills the log with three known changes and
// loads the window. Each test then puts the recorder into the reports slot and refreshes the
// controls, since the commands are disabled without that service. Printing goes through a queued
// answer to the dialog, while the small shell class here supplies the action names and the reports
// folder.
class PrintLogShell : public gui::ShellServices {
 public:
  PrintLogShell() : slot_(gui::Services().shell, this) {}
  const std::vector<std::string>& ActionNames() override { return names_; }
  // The folder comes back in the expected event "templates /reports/ChangesLog".
  std::string ReportsFolder() override { return "/reports/"; }

 private:
  std::vector<std::string> names_{"Insert", "Update", "Delete"};
  gui::ServiceSlot<gui::ShellServices> slot_;
};

// The text of a band's cell for that column.
std::string Cell(const RecordedBand& band, int32_t column) {
  // A cell is found by its tag, the base plus the column number, so the order of the cells in the
  // band does not matter.
  for (const auto& cell : band.cells) {
    if (cell.tag == gui::kValueCellTagBase + column) return cell.text;
  }
  // A marker instead of an empty string, so that a missing cell cannot pass for one with no text.
  return "<no cell>";
}

class ChangesLogPrintTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    window_ = BuildChangesLogWindow(nullptr);
    SetChangesLogSource(*window_, *world_.base, std::nullopt);
    // Emptied first so that the three changes below are the whole list, as rows 0, 1 and 2; the
    // tests select by these numbers.
    world_.base->ChangesLog().Clear();
    world_.Change(world_.mail->Guid(), kPasswordId, "old-pw", "new-pw");
    // A hundred characters are more than the cell's width holds, which gives the wrapping check
    // its one tall row.
    world_.Change(world_.mail->Guid(), kTitleId, std::string(100, 'x'), "Mail");
    world_.Change(world_.bank->Guid(), kTitleId, "B", "Bank");
    LoadChangesLog(*window_);
  }
  void TearDown() override {
    // The hook set by a test captures that test's locals by reference, so it must not outlive the
    // test.
    EngineRunState().LogUserActionProc = nullptr;
    window_.reset();
    DialogTest::TearDown();
  }
  // "Print" with a press of the dialog's Print after `setup`.
  void PrintThroughDialog(const std::function<void(RecordingReports::Dialog&)>& setup) {
    // The answer is queued before Execute, because the dialog runs inside that call and the test
    // gets no other chance to act on it.
    gui::QueueModalAnswer([this, setup](gui::Form& form) {
      if (setup) setup(*reports_.dialog);
      reports_.PrintReport(*reports_.dialog, false);
      form.SetModalResult(gui::kModalOk);
    });
    window_->actPrint->Execute();
  }

  // Declared first and so destroyed last: the window works on this world's base.
  ChangesLogWorld world_;
  PrintLogShell shell_;
  std::unique_ptr<TChangesLogWindow> window_;
  RecordingReports reports_;
};

TEST_F(ChangesLogPrintTest, PrintingIsThereOnlyWithTheReportsAndThePrintAndAdminRights) {
  EXPECT_FALSE(window_->actPrint->Enabled());
  EXPECT_FALSE(window_->actPreview->Enabled());
  gui::ServiceSlot<gui::ReportServices> slot(gui::Services().reports, &reports_);
  // The command states do not follow the slot or the login by themselves here; each change is
  // followed by a refresh before they are checked.
  UpdateChangesLogControls(*window_);
  EXPECT_TRUE(window_->actPrint->Enabled());
  EXPECT_TRUE(window_->actPreview->Enabled());
  // The reader has "V" and "M" but neither "P" nor "A" on the window's database.
  world_.base->Login(world_.reader->Guid());
  UpdateChangesLogControls(*window_);
  EXPECT_FALSE(window_->actPrint->Enabled());
  EXPECT_FALSE(window_->actPreview->Enabled());
}

TEST_F(ChangesLogPrintTest, EveryListedOrSelectedEntryIsOneBandOfItsCells) {
  struct Case {
    const char* name;
    // Two or more selected rows open the dialog with "selected only" ticked; a single one does
    // not, and all three entries are printed.
    std::vector<int> selected;
    // This is the setting stored before the dialog opens, while tick_hide is the user's tick
    // inside it; either one masks the password.
    bool hide_passwords;
    bool tick_hide;
    Strings old_values;
    bool selected_only_checked;
  };
  const std::string long_text(100, 'x');
  const std::vector<Case> cases = {
      {"all, passwords shown", {}, false, false, {"old-pw", long_text, "B"}, false},
      {"all, passwords hidden as stored", {}, true, false, {"******", long_text, "B"}, false},
      {"hidden by the user in the dialog", {}, false, true, {"******", long_text, "B"}, false},
      {"two selected", {0, 2}, false, false, {"old-pw", "B"}, true},
      {"one selected: all", {1}, false, false, {"old-pw", long_text, "B"}, false},
  };
  gui::ServiceSlot<gui::ReportServices> slot(gui::Services().reports, &reports_);
  UpdateChangesLogControls(*window_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all cases, so events and bands of the previous case would
    // otherwise be counted again.
    reports_.events.clear();
    reports_.bands.clear();
    window_->HidePasswords = c.hide_passwords;
    window_->List->ClearSelection();
    for (const int row : c.selected) window_->List->SetSelected(row, true);
    bool checked = false;
    bool hide_checked = false;
    std::string hide_caption;
    // The states are read before the tick is set, so hide_checked shows what the dialog opened
    // with. The locals may be captured by reference because the lambda runs before
    // PrintThroughDialog returns.
    PrintThroughDialog([&](RecordingReports::Dialog& d) {
      checked = d.SelectedOnlyCheck().Checked();
      hide_checked = d.CurrentFolderOnlyCheck().Checked();
      hide_caption = d.CurrentFolderOnlyCheck().Text();
      if (c.tick_hide) d.CurrentFolderOnlyCheck().SetChecked(true);
    });
    EXPECT_EQ(checked, c.selected_only_checked);
    EXPECT_EQ(hide_checked, c.hide_passwords);
    EXPECT_EQ(hide_caption, "Hide passwords");
    // A tick made in the dialog is written back to the window, not just used for this print.
    EXPECT_EQ(window_->HidePasswords, c.hide_passwords || c.tick_hide);
    // The columns come in the order of the list, with 6 ahead of 3, and column 7 is not printed.
    Strings expected{"dialog", "templates /reports/ChangesLog", "print", "columns 0,1,2,6,3,4,5,8"};
    // One band for each expected old value: with rows 0 and 2 selected that makes two, for
    // "old-pw" and "B".
    expected.insert(expected.end(), c.old_values.size(), "band");
    expected.push_back("printed");
    EXPECT_EQ(reports_.events, expected);
    Strings old_values;
    for (const RecordedBand& band : reports_.bands) {
      old_values.push_back(Cell(band, kLogColumnOldValue));
      EXPECT_EQ(band.alignment, gui::kBandFullWidth);
      // A text longer than its cell wraps and makes its row taller.
      const bool wraps = Cell(band, kLogColumnOldValue) == long_text;
      EXPECT_EQ(band.height > RecordingReports::kLineHeight + 4, wraps);
    }
    EXPECT_EQ(old_values, c.old_values);
  }
  // The bands left here are those of the last case, which printed all entries, so band 0 is the
  // password change on Mail.
  EXPECT_EQ(Cell(reports_.bands[0], kLogColumnField), "Password");
  EXPECT_EQ(Cell(reports_.bands[0], kLogColumnTitle), "Mail");
  EXPECT_EQ(Cell(reports_.bands[0], kLogColumnAction), "Update");
  // Every template holds the window's columns as one fixed set with stored captions.
  const TzqColListCollection& columns = reports_.prototype_columns;
  EXPECT_EQ(columns.Flags, kColumnsCaptionsStored | kColumnsFixedSet);
  ASSERT_EQ(columns.Count(), 1);
  EXPECT_EQ(columns.GetItem(0)->Flags, kColumnsCaptionsStored | kColumnsFixedSet);
  EXPECT_EQ(columns.GetItem(0)->Count(), window_->Columns.Count());
}

TEST_F(ChangesLogPrintTest, ThePreviewShowsAtOnceAndThePrinterWaitsForTheActionLog) {
  gui::ServiceSlot<gui::ReportServices> slot(gui::Services().reports, &reports_);
  UpdateChangesLogControls(*window_);
  std::vector<int32_t> logged;
  bool answer = false;
  // The hook notes each action it is asked about and returns the answer the test has set, which
  // decides whether printing goes ahead.
  EngineRunState().LogUserActionProc = [&](TPwdBase& db, int32_t action, const TGuid*, int32_t,
                                           const TGuid*, const std::string*, const std::string&) {
    EXPECT_EQ(&db, world_.base.get());
    logged.push_back(action);
    return answer;
  };
  world_.base->SetLogUserActions(true);
  window_->actPreview->Execute();
  // The bands follow at once, with no "printed" at the end, and the hook has not been called.
  EXPECT_EQ(reports_.events, (Strings{"dialog", "templates /reports/ChangesLog", "preview",
                                      "columns 0,1,2,6,3,4,5,8", "band", "band", "band"}));
  EXPECT_TRUE(logged.empty());
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken);
    answer = taken;
    reports_.events.clear();
    PrintThroughDialog(nullptr);
    // Only the last event differs: false from the hook ends in "refused", true in "printed".
    EXPECT_EQ(reports_.events.back(), taken ? "printed" : "refused");
  }
  // Both attempts were put to the hook, the refused one too, and the preview added nothing.
  EXPECT_EQ(logged, (std::vector<int32_t>{kLogActionPrinting, kLogActionPrinting}));
}

}  // namespace
}  // namespace pelorin
