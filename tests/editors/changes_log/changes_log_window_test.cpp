// The action-log window offscreen: its columns and counts, the commands' rights on its own
// database, the filter dialog's OK, Clear and Cancel and its lists, and deleting the listed
// changes, also after another program saved the database (the list is made again first).
#include "editors/changes_log/changes_log_window.h"

#include <gtest/gtest.h>

#include "editors/changes_log/changes_log_filter.h"
#include "editors/changes_log/changes_log_world.h"
#include "editors/editors_test_support.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/date_time_picker.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/status_bar.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {
namespace {

using testing::DialogTest;

// The shell as the window sees it: locks counted (or refused), a reload that replaces every
// change record by a copy (so that pointers into the old log would dangle) and adds one more.
class FakeLogShell : public gui::ShellServices {
 public:
  explicit FakeLogShell(TPwdBase& base) : base_(base), slot_(gui::Services().shell, this) {}

  const std::vector<std::string>& ActionNames() override { return names_; }
  bool LockDatabase(TPwdBase&, int32_t, bool) override {
    ++locks;
    return grant_lock;
  }
  void UnlockDatabase(TPwdBase&, bool) override { ++unlocks; }
  bool ReloadIfChangedByOthers(TPwdBase&) override {
    if (reload_fails) {
      // As the shell's re-read whose file another program made unreadable.
      base_.Close();
      throw Exception("The password is incorrect.");
    }
    if (!changed_by_others) return false;
    TPwdBaseChangesLog& log = base_.ChangesLog();
    std::vector<std::unique_ptr<TPwdBaseChangeRec>> old = log.Detach(0);
    for (const auto& record : old) {
      auto copy = std::make_unique<TPwdBaseChangeRec>(*record);
      log.Insert(log.Count(), std::move(copy));
    }
    TPwdBaseChangeRec& added = log.Add();
    added.Action = kActionUpdate;
    added.ComputerName = "Other-PC";
    added.SetOldValue("by the other program");
    return true;
  }
  void SaveIfModified(TPwdBase& database) override { saved += database.Modified() ? 1 : 0; }

  bool grant_lock = true;
  bool changed_by_others = false;
  bool reload_fails = false;
  int locks = 0;
  int unlocks = 0;
  int saved = 0;

 private:
  TPwdBase& base_;
  std::vector<std::string> names_{"Insert", "Update", "Delete", "", "Open database", "", "Log on"};
  gui::ServiceSlot<gui::ShellServices> slot_;
};

class ChangesLogWindowTest : public DialogTest {};

TPwdBaseChangeRec& AddChange(TPwdBase& base, const char* computer, uint8_t action) {
  TPwdBaseChangeRec& c = base.ChangesLog().Add();
  c.Action = action;
  c.ComputerName = computer;
  c.Date = 46000 + base.ChangesLog().Count();
  c.SetOldValue(computer);
  return c;
}

std::vector<std::string> Computers(const TPwdBase& base) {
  std::vector<std::string> names;
  TPwdBase& b = const_cast<TPwdBase&>(base);
  for (int32_t i = 0; i < b.ChangesLog().Count(); ++i) {
    names.push_back(b.ChangesLog().GetItem(i).ComputerName);
  }
  return names;
}

TEST_F(ChangesLogWindowTest, ListsColumnsCountsAndRightsOfItsOwnDatabase) {
  ChangesLogWorld w;
  FakeLogShell shell(*w.base);
  w.base->ChangesLog().Clear();
  AddChange(*w.base, "A-PC", kActionInsert);
  AddChange(*w.base, "B-PC", kActionUpdate);
  auto window = BuildChangesLogWindow(nullptr);
  SetChangesLogSource(*window, *w.base, std::nullopt);
  LoadChangesLog(*window);
  // "IP address" stays hidden until the user adds it.
  std::vector<std::string> captions;
  for (int c = 0; c < window->List->ColumnCount(); ++c) {
    captions.push_back(window->List->ColumnCaption(c));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Date", "Action", "User", "Computer", "Field",
                                                "Old value", "New value", "Title"}));
  EXPECT_EQ(window->List->RowCount(), 2);
  EXPECT_EQ(window->Status->FieldText(0), "Count: 2");
  EXPECT_EQ(window->List->CellText(1, 1), "Update");
  EXPECT_EQ(window->List->CellText(0, 3), "A-PC");
  EXPECT_TRUE(window->actDelete->Enabled());
  EXPECT_TRUE(window->actFilter->Enabled());
  // Without "A" on the window's database, nothing can be deleted.
  w.base->Login(w.reader->Guid());
  LoadChangesLog(*window);
  EXPECT_FALSE(window->actDelete->Enabled());
  Render(*window->Form, "changes_log_window");
}

TEST_F(ChangesLogWindowTest, TheFilterDialogTakesClearsAndKeepsItsValues) {
  ChangesLogWorld w;
  FakeLogShell shell(*w.base);
  auto window = BuildChangesLogWindow(nullptr);
  SetChangesLogSource(*window, *w.base, std::nullopt);
  TChangesLogFilter& filter = *window->Filter;
  // OK takes the controls' state.
  gui::QueueModalAnswer([&filter](gui::Form& form) {
    filter.DateFromBox->SetChecked(true);
    filter.DateFromBox->SetDateTime(EncodeDate(2026, 1, 2) + 0.7);
    filter.UserBox->SetCurrentIndex(2);
    filter.ActionBox->SetCurrentIndex(2);
    filter.ComputerEdit->SetText("  office  ");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  ASSERT_TRUE(FilterChangesLog(*window));
  EXPECT_EQ(filter.Values.DateFrom, EncodeDate(2026, 1, 2));
  EXPECT_EQ(filter.Values.DateTo, 0);
  EXPECT_EQ(filter.Values.UserIndex, 2);
  EXPECT_EQ(filter.Values.UserGuid, w.base->Users().GetItem(1)->Guid());
  EXPECT_EQ(filter.Values.ActionIndex, 2);
  EXPECT_EQ(filter.Values.Action, kActionUpdate);
  EXPECT_EQ(filter.Values.Computer, "office");
  // A database that does not log to the server offers the three local actions only.
  EXPECT_EQ(filter.ActionBox->Count(), 4);
  // Cancel after changes keeps the filter in force.
  gui::QueueModalAnswer([&filter](gui::Form& form) {
    filter.UserBox->SetCurrentIndex(0);
    ASSERT_TRUE(gui::ClickButton(form, "Cancel"));
  });
  EXPECT_FALSE(FilterChangesLog(*window));
  EXPECT_EQ(filter.Values.UserIndex, 2);
  // Clear, then OK, removes every condition (the dialog stays open after Clear).
  gui::QueueModalAnswer([&filter](gui::Form& form) {
    EXPECT_TRUE(filter.DateFromBox->GetChecked());
    EXPECT_EQ(filter.UserBox->CurrentIndex(), 2);
    ASSERT_TRUE(gui::ClickButton(form, "Clear"));
    EXPECT_TRUE(form.Visible());
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  ASSERT_TRUE(FilterChangesLog(*window));
  EXPECT_EQ(filter.Values.DateFrom, 0);
  EXPECT_EQ(filter.Values.UserIndex, 0);
  EXPECT_EQ(filter.Values.ActionIndex, 0);
  EXPECT_EQ(filter.Values.Computer, "");
  // A database that logs to the server also offers the server's named actions.
  ChangesLogWorld other;
  other.base->SetLogUserActions(true);
  FillChangesLogFilterLists(filter, *other.base, shell.ActionNames());
  std::vector<std::string> actions;
  for (int i = 0; i < filter.ActionBox->Count(); ++i)
    actions.push_back(filter.ActionBox->ItemText(i));
  EXPECT_EQ(actions, (std::vector<std::string>{"", "Insert", "Update", "Delete", "Open database",
                                               "Log on"}));
  EXPECT_EQ(filter.ActionValues, (std::vector<uint8_t>{0, 0, 1, 2, 12, 14}));
}

TEST_F(ChangesLogWindowTest, DeletingRemovesTheListedChangesAlsoAfterAReload) {
  struct Row {
    const char* what;
    bool grant_lock;
    bool changed_by_others;
    std::vector<std::string> left;
    int saved;
  };
  const std::vector<Row> rows = {
      {"plain", true, false, {"Office-2"}, 1},
      {"lock refused: nothing goes", false, false, {"Office-1", "Home", "Office-2"}, 0},
      // The other program's change is listed anew (it matches the filter) and goes too.
      {"after a reload", true, true, {"Office-2"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChangesLogWorld w;
    FakeLogShell shell(*w.base);
    shell.grant_lock = row.grant_lock;
    shell.changed_by_others = row.changed_by_others;
    w.base->ChangesLog().Clear();
    AddChange(*w.base, "Office-1", kActionUpdate);
    AddChange(*w.base, "Home", kActionUpdate);
    AddChange(*w.base, "Office-2", kActionDelete);
    w.base->SetModified(false);
    auto window = BuildChangesLogWindow(nullptr);
    SetChangesLogSource(*window, *w.base, std::nullopt);
    window->Filter->Values.ActionIndex = 2;
    window->Filter->Values.Action = kActionUpdate;
    LoadChangesLog(*window);
    ASSERT_EQ(window->List->RowCount(), 2);
    gui::QueueModalResult(IDYES);
    DeleteListedChanges(*window);
    EXPECT_EQ(Computers(*w.base), row.left);
    EXPECT_EQ(shell.locks, 1);
    EXPECT_EQ(shell.unlocks, row.grant_lock ? 1 : 0);
    EXPECT_EQ(shell.saved, row.saved);
    EXPECT_EQ(window->List->RowCount(), row.grant_lock ? 0 : 2);
  }
}

TEST_F(ChangesLogWindowTest, AReloadThatClosedTheDatabaseEmptiesTheList) {
  ChangesLogWorld w;
  FakeLogShell shell(*w.base);
  shell.reload_fails = true;
  w.base->ChangesLog().Clear();
  AddChange(*w.base, "Office-1", kActionUpdate);
  AddChange(*w.base, "Home", kActionUpdate);
  auto window = BuildChangesLogWindow(nullptr);
  SetChangesLogSource(*window, *w.base, std::nullopt);
  LoadChangesLog(*window);
  ASSERT_EQ(window->List->RowCount(), 2);
  gui::QueueModalResult(IDYES);
  EXPECT_THROW(DeleteListedChanges(*window), Exception);
  EXPECT_FALSE(w.base->IsOpen());
  EXPECT_EQ(shell.unlocks, 1);
  // The listed changes were the freed log's: none is left to paint.
  EXPECT_TRUE(window->Content->Entries().empty());
  EXPECT_EQ(window->List->RowCount(), 0);
  EXPECT_EQ(window->Status->FieldText(0), "Count: 0");
}

}  // namespace
}  // namespace pelorin
