// Printing the main window's records: which folders and records become bands in which order,
// under which column layouts, the list and card layouts with their alternating backgrounds, the
// options that print only the list's rows, and the action log's veto on printing.
#include "shell/printing/print_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/file/log_client_link.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"
#include "shell/printing/record_print_walker.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"
#include "support/recording_reports.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using pelorin::testing::RecordedBand;
using pelorin::testing::RecordedCell;
using pelorin::testing::RecordingReports;
using Strings = std::vector<std::string>;

// Prints from the main window into a recording report service and compares the strings it noted:
// events such as "header Mail" or "band", and the values of each band, where a star marks the
// alternate background. SetUp puts the recorder into the service registry and opens a database; a
// test then adds folders, records and users, logs on if it needs to, calls Show to select a folder
// and runs a command. Show depends on the tree handler installed here, and the template is built
// from the fixture's fields at printing time, so a test may change them up to then.
constexpr int32_t kTitle = 0;
constexpr int32_t kUserName = 1;
constexpr int32_t kUrl = 2;
constexpr int32_t kModifiedBy = 9;

class PrintCommandTest : public testing::MainFormTest {
 protected:
  void InstallHandlers(MainFormHandlers& handlers) override {
    // Selecting a tree node has to fill the list and set the current folder, as it does in the
    // program; Show relies on both.
    handlers.TreeSelectionChange = [](TMainForm& mf) {
      ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
    };
    AssignCommands(handlers);
  }
  void SetUp() override {
    MainFormTest::SetUp();
    SetReportsFolder("/reports/");
    slot_ =
        std::make_unique<gui::ServiceSlot<gui::ReportServices>>(gui::Services().reports, &reports_);
    // The lambda reads the fixture's fields when a template is set up, not now. That is why the
    // database may be assigned after it and why a test can change the report type, the colours or
    // the visible columns in its body.
    reports_.template_setup = [this](gui::TReportTemplate& t) {
      t.ReportType = report_type_;
      t.AlternateColors = alternate_;
      // One column set of the root's fields showing the title and the user name.
      TzqColumnsList* set = t.Columns().Add();
      // Makes a column for each field first; the loop then leaves visible only the ids a test asks
      // for. The default ids 0, 1 and 2 appear in the events as "columns 0,1,2".
      set->SyncWithFields(*db_, false);
      for (int32_t i = 0; i < set->Count(); ++i) {
        TzqColumn& column = *set->GetItem(i);
        column.Visible = std::find(visible_.begin(), visible_.end(), column.Id) != visible_.end();
        column.WidthChars = 10;
      }
    };
    db_ = &AddOpenDatabase("Alpha");
  }
  void TearDown() override {
    // A test that failed early may leave answers queued, and they would go to the dialogs of the
    // next test.
    gui::ClearModalAnswers();
    slot_.reset();
    // The log test installs a callback that refers to its own local variables, which are gone by
    // now.
    EngineRunState().LogUserActionProc = nullptr;
    SetReportsFolder("");
    MainFormTest::TearDown();
  }

  // Shows the folder in the tree and its records in the list, with those rows selected.
  void Show(TPwdFolder& folder, const std::vector<int>& selected = {}) {
    ASSERT_TRUE(FillDatabasesTree(*mf_->Ui().Tree, {}));
    mf_->Ui().Tree->Select(FindTreeNode(*mf_->Ui().Tree, &folder));
    ASSERT_EQ(mf_->Workspace().CurrentFolder, &folder);
    for (const int row : selected) mf_->Ui().RecordList->SetSelected(row, true);
  }
  // "Print..." with a press of the dialog's Print after `setup`.
  void PrintThroughDialog(const std::function<void(RecordingReports::Dialog&)>& setup) {
    // Queued before the command, which does not come back until the dialog closes. The setup runs
    // while the dialog is open and its boxes can still be read or ticked; passing nullptr gives an
    // empty function, which is skipped.
    gui::QueueModalAnswer([this, setup](gui::Form& form) {
      if (setup) setup(*reports_.dialog);
      reports_.PrintReport(*reports_.dialog, false);
      form.SetModalResult(gui::kModalOk);
    });
    RunCommand(*mf_, Command::kPrint);
  }
  TPwdBaseUser* AddUser(const std::string& name, const std::string& rights) {
    TPwdBaseUser* user = db_->Users().AddNew();
    user->SetName(name);
    user->SetKind(kUserKindDatabaseUser);
    user->SetRights(rights);
    return user;
  }
  // Inheritance is switched off and the list cleared before the one entry goes in; an entry left
  // over or inherited could still let other users see the item.
  static void OnlyFor(TPwdItem& item, const TPwdBaseUser& user) {
    item.SetInheritPermissions(false);
    item.Permissions()->Clear();
    item.Permissions()->AddNew(user.Guid(), "VM", "");
  }

  RecordingReports reports_;
  std::unique_ptr<gui::ServiceSlot<gui::ReportServices>> slot_;
  TPwdBase* db_ = nullptr;
  uint8_t report_type_ = gui::kReportTypeList;
  std::vector<int32_t> visible_{kTitle, kUserName, kUrl};
  bool alternate_ = true;
};

TEST_F(PrintCommandTest, TheWholeDatabasePrintsFolderByFolderUnderTheirFieldOwners) {
  TPwdBaseUser* admin = AddUser("admin", "A");
  TPwdBaseUser* user = AddUser("user", "PVM");
  AddRecord(*db_, {{kTitle, "root"}});
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  AddRecord(*mail, {{kTitle, "b-mail"}, {kUserName, "bob"}});
  AddRecord(*mail, {{kTitle, "a-mail"}, {kUserName, "ann"}});
  // The printing user may not see this record, so Mail gives two bands and not three.
  OnlyFor(*AddRecord(*mail, {{kTitle, "hidden record"}}), *admin);
  TPwdFolder* deep = AddFolder(*mail, "Deep");
  AddRecord(*deep, {{kTitle, "deep"}});
  // Fields of its own: printed by the walk under a layout and header of its own, after the
  // folders of the root's fields although its name sorts first.
  TPwdFolder* bank = AddFolder(*db_, "Bank");
  bank->CreateOwnFields(1);
  AddRecord(*bank, {{kTitle, "account"}, {kUserName, "me"}});
  TPwdFolder* secret = AddFolder(*db_, "Secret");
  // Fields of its own would give this folder a column set and a header too; as the user may not
  // see it, neither may turn up in the events.
  secret->CreateOwnFields(1);
  AddRecord(*secret, {{kTitle, "not for the user"}});
  OnlyFor(*secret, *admin);
  db_->Login(user->Guid());
  // Deep is selected, yet the whole database is expected: without a choice in the dialog the
  // selected folder does not limit the printing.
  Show(*deep);

  PrintThroughDialog(nullptr);
  // The root's own record comes first and has no header. A subfolder's header gives its path, and
  // Bank's different fields start a second column set.
  EXPECT_EQ(reports_.events,
            (Strings{"dialog", "templates /reports/Passwords", "print", "columns 0,1,2", "band",
                     "header Mail", "band", "band", "header Mail\\Deep", "band",
                     "columns 0,1,2 space", "header Bank", "band", "printed"}));
  // Sorted by the title (the first visible column); rows alternate across folders.
  EXPECT_EQ(reports_.BandValues(),
            (Strings{"root||", "*a-mail|*ann|*", "b-mail|bob|", "*deep|*|*", "account|me|"}));
  for (const RecordedBand& band : reports_.bands) {
    EXPECT_EQ(band.alignment, gui::kBandFullWidth);
    EXPECT_EQ(band.height, RecordingReports::kLineHeight);
  }
  // The list shows the selected folder's records again.
  EXPECT_EQ(db_->Records().Count(), 1);
  // Bank is the last folder whose records were printed.
  EXPECT_EQ(ShellRunState().PrintFilterFolder, bank);
}

TEST_F(PrintCommandTest, ACardStacksTheFieldsAndAlternatesPerField) {
  report_type_ = 1;
  // A fourth column, so that a card holds one frame and four pairs of caption and value, nine
  // cells in all.
  visible_.push_back(kModifiedBy);
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  // Made before anybody logged on: no name in "Modified by".
  AddRecord(*mail, {{kTitle, "second"}, {kUrl, "example.org"}});
  TPwdBaseUser* ann = AddUser("ann", "A");
  db_->Login(ann->Guid());
  TPwdPassword* first =
      AddRecord(*mail, {{kTitle, "first"}, {kUserName, "a name long enough for two lines"}});
  // As an edit stores it: the user's GUID, then the logon's account name.
  const std::string mark(reinterpret_cast<const char*>(ann->Guid().bytes.data()), 16);
  first->Edit();
  first->GetFields()->FindById(kModifiedBy)->WriteValue(mark.data(), mark.size());
  first->Post();
  Show(*mail);
  RunCommand(*mf_, Command::kQuickPrint);

  ASSERT_EQ(reports_.bands.size(), 2u);
  // The flag starts off for every card and flips per field.
  EXPECT_EQ(reports_.BandValues(),
            (Strings{"first|*a name long enough for two lines||*ann", "second|*|example.org|*"}));
  // Cells stack from 8 without gaps; each caption takes its value's top, height and colour;
  // an empty value keeps one line ("Wy" is measured for it).
  constexpr int kLine = RecordingReports::kLineHeight;
  const std::vector<RecordedCell>& cells = reports_.bands[0].cells;
  ASSERT_EQ(cells.size(), 9u);  // the frame, then caption and value per column
  // The user name takes two lines, so the third field starts three lines below the margin of 8.
  // The fourth is not in these arrays; the height of the band covers it.
  const int tops[] = {8, 8 + kLine, 8 + 3 * kLine};
  const int heights[] = {kLine, 2 * kLine, kLine};
  for (int field = 0; field < 3; ++field) {
    SCOPED_TRACE(field);
    // Cell 0 is the frame, so field 2, for example, has its caption in cell 5 and its value in
    // cell 6.
    const RecordedCell& caption = cells[static_cast<size_t>(1 + 2 * field)];
    const RecordedCell& value = cells[static_cast<size_t>(2 + 2 * field)];
    EXPECT_EQ(value.top, tops[field]);
    EXPECT_EQ(value.height, heights[field]);
    EXPECT_EQ(caption.top, value.top);
    EXPECT_EQ(caption.height, value.height);
    EXPECT_EQ(caption.color, value.color);
  }
  // The four fields take 1 + 2 + 1 + 1 lines, with 8 above and 8 below.
  EXPECT_EQ(reports_.bands[0].height, 8 + 5 * kLine + 8);
  // The third text measured belongs to the third column, the URL, which is empty in the first
  // card.
  EXPECT_EQ(reports_.measured[2], "Wy");
}

TEST_F(PrintCommandTest, TheListsRowsPrintUnderTheSelectedFoldersColumns) {
  struct Case {
    const char* name;
    std::vector<int> selected;
    Command command;
    // The tick is what the user does in the dialog; the next two fields are the state in which the
    // box is found before that.
    bool tick_selected_only;
    bool selected_only_enabled;
    bool selected_only_checked;
    Strings events;
    Strings values;
  };
  const Strings start{"dialog", "templates /reports/Passwords"};
  auto with = [&start](Strings more) {
    Strings all = start;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // With no row selected the box is disabled, with one it is enabled but unticked, and with two it
  // is ticked from the start. Rows taken from the list print without a folder header, so "header
  // Mail" shows that the whole database was printed. The preview has a row selected and still
  // shows all three.
  const std::vector<Case> cases = {
      {"two of three selected: only those",
       {0, 2},
       Command::kPrint,
       false,
       true,
       true,
       with({"print", "columns 0,1,2", "band", "band", "printed"}),
       {"a||", "*c|*|*"}},
      {"one selected and ticked by the user",
       {1},
       Command::kPrint,
       true,
       true,
       false,
       with({"print", "columns 0,1,2", "band", "printed"}),
       {"b||"}},
      {"one selected, not ticked: the whole database",
       {1},
       Command::kPrint,
       false,
       true,
       false,
       with({"print", "columns 0,1,2", "header Mail", "band", "band", "band", "printed"}),
       {"a||", "*b|*|*", "c||"}},
      {"quick print: every row",
       {},
       Command::kQuickPrint,
       false,
       false,
       false,
       with({"print", "columns 0,1,2", "band", "band", "band", "printed"}),
       {"a||", "*b|*|*", "c||"}},
      {"quick preview: every row, nothing printed",
       {1},
       Command::kPrintPreview,
       false,
       true,
       false,
       with({"preview", "columns 0,1,2", "band", "band", "band"}),
       {"a||", "*b|*|*", "c||"}},
  };
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  // Added out of order on purpose: the list shows a, b, c, so rows 0 and 2 are a and c.
  for (const char* title : {"c", "a", "b"}) AddRecord(*mail, {{kTitle, title}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder keeps adding to its lists, and the selection of the last case would otherwise
    // count in this one.
    reports_.events.clear();
    reports_.bands.clear();
    mf_->Ui().RecordList->ClearSelection();
    Show(*mail, c.selected);
    bool enabled = false;
    bool checked = false;
    auto look = [&](RecordingReports::Dialog& d) {
      // The state is read before the tick, which would hide whether the box was ticked at the
      // opening.
      enabled = d.SelectedOnlyCheck().Enabled();
      checked = d.SelectedOnlyCheck().Checked();
      if (c.tick_selected_only) d.SelectedOnlyCheck().SetChecked(true);
    };
    if (c.command == Command::kPrint) {
      PrintThroughDialog(look);
    } else {
      // Quick print and preview wait for no button, so the same look goes in through the
      // recorder's hook. It is removed right after the command because it refers to variables of
      // this pass.
      reports_.on_print = look;
      RunCommand(*mf_, c.command);
      reports_.on_print = nullptr;
    }
    EXPECT_EQ(enabled, c.selected_only_enabled);
    EXPECT_EQ(checked, c.selected_only_checked);
    EXPECT_EQ(reports_.events, c.events);
    EXPECT_EQ(reports_.BandValues(), c.values);
  }
}

TEST_F(PrintCommandTest, EachRecordOnANewPageAndWithoutAlternatingColours) {
  // Without alternation no value may carry a star, not even in the second band.
  alternate_ = false;
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  for (const char* title : {"a", "b", "c"}) AddRecord(*mail, {{kTitle, title}});
  Show(*mail);
  PrintThroughDialog([](RecordingReports::Dialog& d) {
    d.CurrentFolderOnlyCheck().SetChecked(true);
    d.NewPageCheck().SetChecked(true);
  });
  // Three records give two page events: a new page stands between records, not before the first or
  // after the last. Limited to the current folder, the bands have no header.
  EXPECT_EQ(reports_.events,
            (Strings{"dialog", "templates /reports/Passwords", "print", "columns 0,1,2", "band",
                     "page", "band", "page", "band", "printed"}));
  EXPECT_EQ(reports_.BandValues(), (Strings{"a||", "b||", "c||"}));
}

TEST_F(PrintCommandTest, PrintingGoesOnOnlyWhenTheActionLogTookIt) {
  struct Call {
    int32_t action;
    bool item;
    int32_t field;
    bool user;
    bool sid;
    std::string details;
  };
  std::vector<Call> calls;
  bool answer = false;
  // The callback gives whatever the variable holds at the time of the call, so each case sets its
  // answer before running the command.
  EngineRunState().LogUserActionProc = [&](TPwdBase& db, int32_t action, const TGuid* item,
                                           int32_t field, const TGuid* user, const std::string* sid,
                                           const std::string& details) {
    EXPECT_EQ(&db, db_);
    calls.push_back({action, item != nullptr, field, user != nullptr, sid != nullptr, details});
    return answer;
  };
  db_->SetLogUserActions(true);
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  AddRecord(*mail, {{kTitle, "a"}});
  Show(*mail);
  struct Case {
    Command command;
    bool answer;
    const char* outcome;
    size_t logged;
  };
  // The preview does not ask the log at all, so it goes through although the answer would be no.
  const Case cases[] = {{Command::kQuickPrint, false, "refused", 1},
                        {Command::kQuickPrint, true, "printed", 1},
                        {Command::kPrintPreview, false, "preview", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    reports_.events.clear();
    // Drops whatever was logged while preparing, so that the count below is that of the command
    // alone.
    calls.clear();
    answer = c.answer;
    RunCommand(*mf_, c.command);
    // A preview ends with its last band, so for it the outcome only names the case in the trace.
    EXPECT_EQ(reports_.events.back(), c.command == Command::kPrintPreview ? "band" : c.outcome);
    ASSERT_EQ(calls.size(), c.logged);
    for (const Call& call : calls) {
      EXPECT_EQ(call.action, kLogActionPrinting);
      // The entry is about the printing as a whole: it names no item, and the field is -1.
      EXPECT_FALSE(call.item);
      EXPECT_EQ(call.field, -1);
      EXPECT_FALSE(call.user);  // the logged-on user
      EXPECT_FALSE(call.sid);   // the database's logon identity
      EXPECT_EQ(call.details, "");
    }
  }
}

TEST_F(PrintCommandTest, NothingWithoutThePrintRightAndTheMissingServiceIsSaid) {
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  AddRecord(*mail, {{kTitle, "a"}});
  AddUser("admin", "A");
  // These rights lack the "P" that the printing user of the first test has. The command must then
  // stop before the report service hears of it, so not even "dialog" is noted.
  TPwdBaseUser* viewer = AddUser("viewer", "VM");
  db_->Login(viewer->Guid());
  Show(*mail);
  RunCommand(*mf_, Command::kQuickPrint);
  EXPECT_TRUE(reports_.events.empty());

  db_->Login(db_->Users().GetItem(0)->Guid());
  // The recorder's slot is given up before the empty one is set, so the two do not overlap.
  // TearDown resets the pointer again, which does nothing when it is already null.
  slot_.reset();
  gui::ServiceSlot<gui::ReportServices> none(gui::Services().reports, nullptr);
  // The failure line is reached only if the command returns normally; a missing service has to end
  // it with an exception that names the service.
  try {
    RunCommand(*mf_, Command::kQuickPrint);
    ADD_FAILURE() << "printing without the reports went on";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The service 'ShowPrintDialog' is not available.");
  }
}

}  // namespace
}  // namespace pelorin::shell
