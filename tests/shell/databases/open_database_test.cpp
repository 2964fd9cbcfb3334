// Opening a database: the password tries, the caller's one-time password, the logon and the
// write access after it, the tree node of the opened database, and every failure leaving the
// database closed.
#include "shell/databases/open_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "logclient/action_log_client.h"
#include "platform/files/file_share.h"
#include "platform/text_time/clock.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/opening_handlers.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/opening/opening_logon.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using testing::kTestPassword;

// Collects what the queued modal answers saw. Each password dialog adds one entry to `captions`
// and one to `messages`, so index 0 in both is the first dialog, while `boxes` holds the texts of
// message boxes only. The answers keep a reference to this object, so a test resets it by
// assigning `{}` in place.
struct Shown {
  int dialogs = 0;
  std::vector<std::string> captions;
  std::vector<std::string> messages;
  std::vector<std::string> boxes;
};

// The password dialog's answer: types `password` and confirms (nullptr: Cancel).
void AnswerPassword(Shown& shown, const char* password) {
  // The answer runs later, when the dialog opens, so both `shown` and the text behind `password`
  // must still exist then. Answers are used up in the order they were queued.
  gui::QueueModalAnswer([&shown, password](gui::Form& form) {
    ++shown.dialogs;
    shown.captions.push_back(form.Caption());
    // A dialog without the label adds an empty string, which keeps `messages` aligned with
    // `captions`.
    shown.messages.push_back(form.FindChild("MessageLabel") != nullptr
                                 ? form.FindChild("MessageLabel")->Text()
                                 : std::string());
    if (password == nullptr) {
      form.SetModalResult(gui::kModalCancel);
      return;
    }
    auto* edit = static_cast<gui::Edit*>(form.FindChild("PasswordEdit"));
    // A failed ASSERT returns from this lambda only; the test itself goes on and reports the
    // failure.
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Text(), "") << "the box starts empty on every pass";
    gui::TypeText(*edit, password);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
}

// An error or warning box: its text is noted and it is closed.
void AnswerBox(Shown& shown) {
  gui::QueueModalAnswer([&shown](gui::Form& box) {
    shown.boxes.push_back(box.FindChild("MsgText")->Text());
    box.SetModalResult(1);
  });
}

// A shell whose custom icons fail to load.
class FailingIcons : public gui::ShellServices {
 public:
  // The text of this exception is what the test later expects, word for word, in the error box.
  void LoadCustomIcons() override { throw std::runtime_error("The icons are damaged."); }
};

// Runs the real opening code with its outer parts replaced: both logon calls are counters, time
// comes from a manual clock, and every modal run needs an answer queued beforehand. `Listed` gives
// the database object to open, and `Tree` adds a main window for the tests that look at nodes.
class OpenDatabaseTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    // Saved before the two calls below are replaced, because they are shared by the whole process
    // and TearDown must put them back.
    saved_logon_ = OpeningLogonCalls();
    // Goes through `login_` at call time, so a test can change the outcome after SetUp has run.
    // The automatic logon below refuses every time, which leaves the result to this dialog or to
    // the first user.
    OpeningLogonCalls().login_dialog = [this](TPwdBase& db, bool log_action) {
      ++logon_calls_;
      EXPECT_TRUE(log_action);
      return login_(db);
    };
    OpeningLogonCalls().auto_login = [this](TPwdBase&) {
      ++auto_calls_;
      return false;
    };
    // A dialog that nobody expected fails the test and is cancelled. Tests rely on this: where no
    // answer is queued, any dialog or box counts as a failure, even without an explicit check.
    gui::SetUnansweredModalHandler([](gui::Form& form) {
      ADD_FAILURE() << "unexpected modal run: " << form.Caption();
      form.SetModalResult(gui::kModalCancel);
    });
  }
  void TearDown() override {
    // Checked after every test: however the open ended, by success, cancel or exception, the
    // opening flags must be cleared and the refresh lock and wait cursor back at zero.
    EXPECT_FALSE(OpeningDatabase());
    EXPECT_FALSE(LogClientSettings().LoggingDatabaseOpen);
    EXPECT_EQ(AutoRefreshLock(), 0);
    EXPECT_EQ(WaitLevel(), 0);
    gui::SetUnansweredModalHandler(nullptr);
    // Test bodies install lambdas here that refer to their own local variables, so none may remain
    // once the test is over.
    EngineRunState().LogUserActionProc = nullptr;
    // Only tests that called `Tree` have a window. The tree is emptied while the applet and the
    // handlers still exist, and the global handlers are replaced last.
    if (mf_ != nullptr) {
      mf_->Ui().Tree->Clear();
      applet_.reset();
      Handlers() = MainFormHandlers{};
    }
    // The replacements capture `this`; left in place, they would point to a destroyed fixture in
    // the next test.
    OpeningLogonCalls() = saved_logon_;
    DiscoveryTest::TearDown();
  }

  // A database file "name" in the folder, with two folders and a record, made by `configure`.
  void WriteBase(const std::string& file, const std::string& name,
                 const std::function<void(TPwdBase&)>& configure = {}) {
    // The file is written through a separate object that is closed again, so the database under
    // test has to read everything from disk.
    TPwdBase base;
    base.SetFileName(Path(file));
    base.SetPassword(kTestPassword);
    base.SetName(name);
    TPwdFolder* mail = AddFolder(base, "Mail");
    AddFolder(base, "Bank");
    AddRecord(*mail, {{0, "webmail"}});
    // Runs before the save, so what it sets ends up in the file. The default is an empty function,
    // which must not be called.
    if (configure) configure(base);
    base.Save();
    base.Close();
  }
  // Scans again but keeps the listed objects, because some tests hold the reference from one call
  // while they call it for a second database.
  TPwdBase& Listed(const std::string& name) {
    (void)RefreshDatabases({.keep_list = true, .changed_only = false, .keep_loaded = false});
    for (const auto& d : DatabaseList()) {
      if (d->Name() == name) return *d;
    }
    ADD_FAILURE() << "not listed: " << name;
    return *DatabaseList().front();
  }
  // The main window with its tree filled and the node of `db` selected.
  gui::TreeView& Tree(TPwdBase& db) {
    // The handlers are set up before the form is created and the tree filled, so the selection at
    // the end already runs through them. Databases must be listed before this call to get a node.
    Handlers() = MainFormHandlers{};
    Handlers().TreeSelectionChange = [](TMainForm& mf) {
      ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
    };
    InstallOpeningHandlers(Handlers());
    AssignCommands(Handlers());
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
    (void)FillDatabasesTree(*mf_->Ui().Tree, {});
    mf_->Ui().Tree->Select(FindTreeNode(*mf_->Ui().Tree, &db));
    return *mf_->Ui().Tree;
  }
  // Gives the captions in display order. The folders are written as "Mail", "Bank" but expected as
  // "Bank", "Mail", so comparing the whole list checks the sorting too.
  static std::vector<std::string> Children(gui::TreeNode& node) {
    std::vector<std::string> names;
    for (int i = 0; i < node.ChildCount(); ++i) names.push_back(node.Child(i)->Text());
    return names;
  }

  // Must be declared before the override that refers to it: members are destroyed in reverse
  // order, so the override ends while the clock still exists.
  ManualClock clock_;
  ScopedClockOverride use_clock_{clock_};
  OpeningLogon saved_logon_;
  // Accepts without logging any user on. Tests about users or refusals put their own function
  // here.
  std::function<bool(TPwdBase&)> login_ = [](TPwdBase&) { return true; };
  int logon_calls_ = 0;
  int auto_calls_ = 0;
  std::unique_ptr<TApplet> applet_;
  // Stays null until `Tree` is called, which is how TearDown knows whether there is a window to
  // take down.
  TMainForm* mf_ = nullptr;
  Shown shown_;
};

// No answer is queued, so a password dialog would fail the test; the counter shows that the logon
// is skipped as well.
TEST_F(OpenDatabaseTest, AnOpenDatabaseNeedsNoDialog) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  db.Open(kTestPassword);
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, {}, false, {}));
  EXPECT_EQ(logon_calls_, 0);
}

TEST_F(OpenDatabaseTest, AWrongPasswordCostsATryAndTheThirdEndsIt) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  // Each failed try runs two modals, the password dialog and then the error box, so the answers
  // are queued in that alternating order.
  for (int i = 0; i < 3; ++i) {
    AnswerPassword(shown_, "wrong");
    AnswerBox(shown_);
  }
  EXPECT_FALSE(OpenDatabase(db, nullptr, true, {}, false, {}));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(shown_.dialogs, 3);
  // Three equal texts: the last failed try is reported like the first two, and only then does the
  // call give up.
  EXPECT_EQ(shown_.boxes, std::vector<std::string>(3, "The password is incorrect."));
  // The engine's delay ran on the test's clock.
  EXPECT_GT(clock_.SleptMilliseconds(), 0u);
  // No main window: the caption says which program asks.
  EXPECT_EQ(shown_.captions[0], "Pelorin: Enter password");
  EXPECT_EQ(shown_.messages[0], "Please, enter password to open 'Home' database.");

  // Two wrong ones, then the right one.
  shown_ = {};
  AnswerPassword(shown_, "wrong");
  AnswerBox(shown_);
  AnswerPassword(shown_, "wronger");
  AnswerBox(shown_);
  AnswerPassword(shown_, kTestPassword.c_str());
  // The tries are counted per call: after three failures in the call before, two wrong passwords
  // are still allowed here. The last argument is the caller's reason, which appears on a second
  // line below the usual question.
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, {}, false, "Needed for the synchronisation."));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(shown_.dialogs, 3);
  EXPECT_EQ(shown_.messages[0],
            "Please, enter password to open 'Home' database.\r\nNeeded for the synchronisation.");
  EXPECT_EQ(logon_calls_, 0);  // no logon asked for
}

TEST_F(OpenDatabaseTest, CancelEndsWithoutAMessage) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  // Only the dialog gets an answer. An error box after the cancel would reach the handler for
  // unexpected modals.
  AnswerPassword(shown_, nullptr);
  EXPECT_FALSE(OpenDatabase(db, nullptr, true, {}, false, {}));
  EXPECT_TRUE(shown_.boxes.empty());
}

TEST_F(OpenDatabaseTest, TheCallersPasswordIsTriedOnceWithoutTheDialog) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  // One box and no password dialog are queued: a wrong password from the caller is reported once
  // and ends the call, without falling back to asking the user.
  AnswerBox(shown_);
  EXPECT_FALSE(OpenDatabase(db, nullptr, true, "wrong", false, {}));
  EXPECT_EQ(shown_.dialogs, 0);
  EXPECT_EQ(shown_.boxes, std::vector<std::string>{"The password is incorrect."});

  // The failed try leaves the object usable, so the same database opens with the right password.
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  EXPECT_EQ(shown_.dialogs, 0);
}

TEST_F(OpenDatabaseTest, ARefusedLogonClosesAndAsksAgainWithoutReusingTheCallersPassword) {
  // With both settings on, a pass opens the file, tries the automatic logon, then runs the logon
  // dialog.
  WriteBase("RJV1.dat", "Home", [](TPwdBase& base) {
    base.SetRequireLogon(true);
    base.SetAutoLogonWindowsUser(true);
  });
  TPwdBase& db = Listed("Home");
  std::vector<bool> open_at_logon;
  int refusals = 1;
  login_ = [&](TPwdBase& d) {
    open_at_logon.push_back(d.IsOpen());
    // Starts at 1: the first call compares 1 and refuses, leaving 0; the second compares 0 and
    // accepts.
    return refusals-- <= 0;
  };
  AnswerPassword(shown_, kTestPassword.c_str());
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  EXPECT_EQ(shown_.dialogs, 1);  // the caller's password went in first, then the dialog
  EXPECT_EQ(logon_calls_, 2);
  EXPECT_EQ(auto_calls_, 2);  // the automatic logon is tried first on every pass
  // Recorded inside the logon: the engine has already opened the database when the user is asked,
  // on both passes. This is why a refusal has to close it.
  EXPECT_EQ(open_at_logon, (std::vector<bool>{true, true}));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(shown_.boxes.empty());

  // Refused, then cancelled: closed.
  db.Close();
  shown_ = {};
  login_ = [](TPwdBase&) { return false; };
  // The caller's password opens the file without a dialog, the logon is refused, and the dialog of
  // the second pass is cancelled. One answer is therefore enough.
  AnswerPassword(shown_, nullptr);
  EXPECT_FALSE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(OpenDatabaseTest, WithoutRequiredLogonAFailedAutomaticLogonKeepsTheFirstUser) {
  // Only the automatic logon is set. Its refusal neither closes the database nor brings up the
  // logon dialog.
  WriteBase("RJV1.dat", "Home", [](TPwdBase& base) { base.SetAutoLogonWindowsUser(true); });
  TPwdBase& db = Listed("Home");
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  EXPECT_EQ(auto_calls_, 1);
  EXPECT_EQ(logon_calls_, 0);
  EXPECT_TRUE(db.IsFirstUser());
}

// Every failure after the engine opened the database (its icons, the tree, the action log)
// closes it again: it never stays open as its first user while the result is false.
TEST_F(OpenDatabaseTest, AThrowAfterTheEngineOpenedLeavesTheDatabaseClosed) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  gui::TreeView& tree = Tree(db);
  // The same node is checked after every fault, so a failed open has to leave this node in the
  // tree and only take its children away.
  gui::TreeNode* node = FindTreeNode(tree, &db);
  ASSERT_NE(node, nullptr);

  // `arm` installs the failure just before the open, and `message` is the text the error box must
  // show for it.
  struct Fault {
    const char* name;
    std::function<void()> arm;
    const char* message;
  };
  // Declared before the slot that points to it, so the slot is gone first when the test ends
  // early.
  FailingIcons icons;
  std::unique_ptr<gui::ServiceSlot<gui::ShellServices>> icon_slot;
  const Fault faults[] = {
      {"icons",
       [&] {
         icon_slot =
             std::make_unique<gui::ServiceSlot<gui::ShellServices>>(gui::Services().shell, &icons);
       },
       "The icons are damaged."},
      {"tree",
       [&] {
         // `std::exchange` returns the old flag and clears it, so only the first call throws.
         // Undoing the failed open can change the selection and run this handler again, and that
         // must not fail a second time.
         Handlers().TreeSelectionChange = [armed = true](TMainForm& mf) mutable {
           ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
           if (std::exchange(armed, false)) throw std::runtime_error("The tree failed.");
         };
       },
       "The tree failed."},
      {"action log",
       [&] {
         db.SetLogUserActions(true);  // read from the file at the open
         EngineRunState().LogUserActionProc = [](TPwdBase&, int32_t, const TGuid*, int32_t,
                                                 const TGuid*, const std::string*,
                                                 const std::string&) -> bool {
           // Both flags must be set while the report is made. TearDown checks that the exception
           // did not leave them set.
           EXPECT_TRUE(OpeningDatabase());
           EXPECT_TRUE(LogClientSettings().LoggingDatabaseOpen);
           throw std::runtime_error("The log server went away.");
         };
       },
       "The log server went away."},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // The open reads the logging setting from the file, so the file is written again with it
    // switched on. This fault stands last, so the others run without logging.
    if (std::string(fault.name) == "action log") {
      WriteBase("RJV1.dat", "Home", [](TPwdBase& base) { base.SetLogUserActions(true); });
    }
    fault.arm();
    shown_ = {};
    // Only the error box is answered. An exception ends the call, unlike a refused logon, which
    // would bring up the password dialog for another pass.
    AnswerBox(shown_);
    EXPECT_FALSE(OpenDatabase(db, &tree, true, kTestPassword, false, {}));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(OpeningDatabase());
    EXPECT_EQ(shown_.boxes, std::vector<std::string>{fault.message});
    // The node shows the closed database again, with nothing of its freed folders.
    EXPECT_EQ(node->ChildCount(), 0);
    EXPECT_EQ(node->Image(), kClosedDatabaseImage);
    EXPECT_EQ(node->Text(), "Home");
    EXPECT_EQ(mf_->Workspace().CurrentFolder, nullptr);
    EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 0);
    // Each fault is removed before the next is armed; otherwise the damaged icons would fail first
    // and hide the later messages.
    icon_slot.reset();
    Handlers().TreeSelectionChange = [](TMainForm& mf) {
      ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
    };
    EngineRunState().LogUserActionProc = nullptr;
  }
}

// A failure after the tree showed the opened database folds its node up again, wherever the
// selection went meanwhile: the node shows the closed database without its folders, and takes
// the selection when it stood on the node or below it.
TEST_F(OpenDatabaseTest, AFailureAfterTheTreeShowedTheDatabaseLeavesItsNodeClosed) {
  // Adds "Old" below "Mail", so that one case can select a node two levels below the database.
  WriteBase("RJV1.dat", "Home",
            [](TPwdBase& base) { AddFolder(*model_testing::ChildFolder(base, "Mail"), "Old"); });
  WriteBase("RJV2.dat", "Work");
  TPwdBase& db = Listed("Home");
  TPwdBase& work = Listed("Work");
  gui::TreeView& tree = Tree(db);
  gui::TreeNode* node = FindTreeNode(tree, &db);
  gui::TreeNode* work_node = FindTreeNode(tree, &work);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(work_node, nullptr);
  // Searches by name, so the cases do not depend on the sort order. A missing name fails the test
  // but still returns a valid node, which lets nested calls go on without a null check.
  auto child = [](gui::TreeNode& parent, const std::string& name) -> gui::TreeNode* {
    for (int i = 0; i < parent.ChildCount(); ++i) {
      if (parent.Child(i)->Text() == name) return parent.Child(i);
    }
    ADD_FAILURE() << "no node " << name;
    return &parent;
  };
  // `select` is a function because the folder nodes exist only after the open has shown them.
  // `selected_after` can be a plain pointer, as the database nodes are there throughout.
  struct Case {
    const char* selected_at_failure;
    std::function<gui::TreeNode*()> select;
    gui::TreeNode* selected_after;
  };
  const Case cases[] = {
      {"the database", [&] { return node; }, node},
      {"a folder", [&] { return child(*node, "Bank"); }, node},
      {"a folder in a folder", [&] { return child(*child(*node, "Mail"), "Old"); }, node},
      {"another database", [&] { return work_node; }, work_node},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected_at_failure);
    Handlers().TreeSelectionChange = [](TMainForm& mf) {
      ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
    };
    // Done with the harmless handler in place, so this selection does not use up the single
    // failure armed below.
    tree.Select(node);
    // The selection handler that runs once the folders are shown moves the selection, then
    // fails.
    Handlers().TreeSelectionChange = [&c, armed = true](TMainForm& mf) mutable {
      ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
      // The flag is cleared before the selection moves. `Select` can enter this same handler
      // again, and that inner call then only shows the new folder; the exception comes from the
      // outer call.
      if (std::exchange(armed, false)) {
        mf.Ui().Tree->Select(c.select());
        throw std::runtime_error("The tree failed.");
      }
    };
    shown_ = {};
    AnswerBox(shown_);
    EXPECT_FALSE(OpenDatabase(db, &tree, true, kTestPassword, false, {}));
    EXPECT_EQ(shown_.boxes, std::vector<std::string>{"The tree failed."});
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(node->Text(), "Home");
    EXPECT_EQ(node->ChildCount(), 0);
    EXPECT_FALSE(node->Expanded());
    EXPECT_EQ(node->Image(), kClosedDatabaseImage);
    // In the first three cases the selection stood on the node or below it and ends on the node.
    // In the fourth it stays on "Work", because folding "Home" must not pull it back.
    EXPECT_EQ(tree.Selected(), c.selected_after);
    EXPECT_EQ(work_node->Text(), "Work");
    // Holds for the fourth case too: "Work" was never opened, so it has no folder or records to
    // show either.
    EXPECT_EQ(mf_->Workspace().CurrentFolder, nullptr);
    EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 0);
  }
}

TEST_F(OpenDatabaseTest, ARefusedActionLogReportClosesAndAsksAgain) {
  WriteBase("RJV1.dat", "Home", [](TPwdBase& base) { base.SetLogUserActions(true); });
  TPwdBase& db = Listed("Home");
  std::vector<int32_t> actions;
  EngineRunState().LogUserActionProc = [&](TPwdBase& d, int32_t action, const TGuid* item,
                                           int32_t field, const TGuid* user, const std::string* sid,
                                           const std::string&) {
    EXPECT_TRUE(OpeningDatabase());
    EXPECT_TRUE(d.IsOpen());
    // The report concerns the database as a whole, so it carries no item, user or sid, and -1 as
    // the field.
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(field, -1);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(sid, nullptr);
    actions.push_back(action);
    // The action is added first, so the size is 1 on the first call, which refuses, and 2 on the
    // second, which accepts.
    return actions.size() > 1;
  };
  AnswerPassword(shown_, kTestPassword.c_str());
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  // The same action is reported once per pass. The refused pass used the caller's password, so
  // only the second one needed the dialog.
  EXPECT_EQ(actions, (std::vector<int32_t>{kLogActionDatabaseOpened, kLogActionDatabaseOpened}));
  EXPECT_EQ(shown_.dialogs, 1);
  EXPECT_TRUE(shown_.boxes.empty());
}

TEST_F(OpenDatabaseTest, TheOpenedDatabaseShowsItsFoldersAndItsRecords) {
  WriteBase("RJV1.dat", "Home");
  WriteBase("RJV2.dat", "Work");
  TPwdBase& db = Listed("Home");
  gui::TreeView& tree = Tree(db);
  gui::TreeNode* node = FindTreeNode(tree, &db);
  AnswerPassword(shown_, kTestPassword.c_str());
  // The main window is not shown in this test: its caption is prefixed as well.
  EXPECT_TRUE(OpenDatabase(db, &tree, true, {}, false, {}));
  EXPECT_EQ(node->Image(), kOpenDatabaseImage);
  // The folders appear as part of the open itself; the test never expands or selects the node
  // again.
  EXPECT_EQ(Children(*node), (std::vector<std::string>{"Bank", "Mail"}));
  EXPECT_EQ(node->Text(), "Home");
  EXPECT_EQ(tree.Selected(), node);
  EXPECT_EQ(mf_->Workspace().CurrentDatabase, &db);
  EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 0);  // no records in the root
  // Index 1 is "Mail", after "Bank" in the sorted list, and it holds the one record that
  // `WriteBase` adds.
  tree.Select(node->Child(1));
  EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 1);
  EXPECT_EQ(GetListItemText(*mf_, 0, 0), "webmail");
}

// The title names the user who logged on once the database is shown, and no user for another
// database shown then.
TEST_F(OpenDatabaseTest, TheTitleNamesTheUserLoggedOnToTheDatabaseShown) {
  WriteBase("RJV1.dat", "Home", [](TPwdBase& base) {
    base.SetRequireLogon(true);
    TPwdBaseUser* alice = base.Users().AddNew();
    alice->SetName("alice");
    alice->SetRights("V");
  });
  WriteBase("RJV2.dat", "Work");
  TPwdBase& db = Listed("Home");
  gui::TreeView& tree = Tree(db);
  // The callback uses the window of this test, so it is taken out again at the end, before
  // TearDown destroys that window.
  mf_->Workspace().UpdateTitle = [this] { UpdateWindowTitle(*mf_); };
  // Really logs the user on, unlike the default, because the title takes its name from the
  // session.
  login_ = [](TPwdBase& d) {
    d.Login(d.Users().FindByName("alice")->Guid());
    return true;
  };
  AnswerPassword(shown_, kTestPassword.c_str());
  EXPECT_TRUE(OpenDatabase(db, &tree, true, {}, false, {}));
  EXPECT_EQ(mf_->Ui().Form->Caption(), "Pelorin - alice");
  tree.Select(FindTreeNode(tree, &Listed("Work")));
  EXPECT_EQ(mf_->Ui().Form->Caption(), "Pelorin");
  mf_->Workspace().UpdateTitle = nullptr;
}

TEST_F(OpenDatabaseTest, ExpandingAClosedDatabaseNodeOpensItAndAFailureFoldsItAgain) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  gui::TreeView& tree = Tree(db);
  // Without a selection beforehand, the check below proves that expanding the node also selects
  // it.
  tree.Select(nullptr);
  gui::TreeNode* node = FindTreeNode(tree, &db);
  AnswerPassword(shown_, nullptr);
  // The dialog runs inside this call. When it returns, the cancelled open has already folded the
  // node again.
  node->SetExpanded(true);
  EXPECT_EQ(shown_.dialogs, 1);
  EXPECT_EQ(tree.Selected(), node);
  EXPECT_FALSE(node->Expanded());
  EXPECT_FALSE(db.IsOpen());

  // With the main window shown the caption has no prefix.
  mf_->Ui().Form->Show();
  AnswerPassword(shown_, kTestPassword.c_str());
  node->SetExpanded(true);
  // `shown_` was not reset in between, so the list holds both dialogs: the first with the window
  // hidden, the second with it shown.
  EXPECT_EQ(shown_.captions,
            (std::vector<std::string>{"Pelorin: Enter password", "Enter password"}));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(node->Expanded());
  EXPECT_EQ(Children(*node), (std::vector<std::string>{"Bank", "Mail"}));

  // "Open" and the start-up link do nothing more for an open database.
  RunCommand(*mf_, Command::kOpen);
  // Still the two dialogs from above; the command finds the database open and asks nothing.
  EXPECT_EQ(shown_.dialogs, 2);
}

TEST_F(OpenDatabaseTest, TheOpenCommandAndTheStartupLinkOpenTheSelectedDatabase) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  Tree(db);
  AnswerPassword(shown_, nullptr);
  RunCommand(*mf_, Command::kOpen);
  EXPECT_EQ(shown_.dialogs, 1);
  int earlier = -1;
  // The recorder is put in first and the opening handlers are installed over it, so they find it
  // as the earlier handler. Link 0 opens the database, and link 1 must reach the recorder.
  Handlers().StartupLinkClick = [&earlier](TMainForm&, int link) { earlier = link; };
  InstallOpeningHandlers(Handlers());
  mf_->Ui().actOpen->SetEnabled(true);
  AnswerPassword(shown_, kTestPassword.c_str());
  Handlers().StartupLinkClick(*mf_, 0);
  EXPECT_TRUE(db.IsOpen());
  // Other links go to the handler that was there before.
  Handlers().StartupLinkClick(*mf_, 1);
  EXPECT_EQ(earlier, 1);
}

TEST_F(OpenDatabaseTest, AFileHeldByAnotherWriterOpensReadOnlyAndTheNodeSaysSo) {
  WriteBase("RJV1.dat", "Home");
  TPwdBase& db = Listed("Home");
  gui::TreeView& tree = Tree(db);
  // Keeps the file open and denies writing to others for as long as `holder` has it, as a second
  // program would.
  SharedFile holder =
      SharedFile::Open(Path("RJV1.dat"), FileAccess::ReadWrite, FileShare::DenyWrite);
  // Succeeds without any message: being unable to write is no reason to refuse the open, only to
  // mark the database as read-only.
  EXPECT_TRUE(OpenDatabase(db, &tree, true, kTestPassword, false, {}));
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_EQ(db.ReadOnlyReason(), kReadOnlyFileHeld);
  EXPECT_EQ(FindTreeNode(tree, &db)->Text(), "Home - [Read only]");

  // Once the other writer is gone, a recheck takes the file again.
  holder = SharedFile();
  CheckOpenState(db, &tree, true, true);
  EXPECT_FALSE(db.ReadOnly());
  EXPECT_TRUE(db.FileHeld());
  EXPECT_EQ(FindTreeNode(tree, &db)->Text(), "Home");

  // Held again: the recheck warns.
  db.ReleaseFile();
  // Possible only because the database gave up the file just before; the earlier recheck had taken
  // it with write access.
  holder = SharedFile::Open(Path("RJV1.dat"), FileAccess::ReadWrite, FileShare::DenyWrite);
  AnswerBox(shown_);
  CheckOpenState(db, &tree, true, true);
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_EQ(shown_.boxes,
            std::vector<std::string>{"Database 'Home' is opened by someone else in write "
                                     "mode.\nYou can use this database in read only mode."});
}

TEST_F(OpenDatabaseTest, ASessionThatMayChangeNothingReleasesTheFileOrIsOfferedTheLogonAgain) {
  WriteBase("RJV1.dat", "Home", [](TPwdBase& base) {
    base.SetRequireLogon(true);
    TPwdBaseUser* reader = base.Users().AddNew();
    reader->SetName("reader");
    reader->SetKind(kUserKindDatabaseUser);
    reader->SetRights("V");
  });
  TPwdBase& db = Listed("Home");
  login_ = [](TPwdBase& d) {
    d.Login(d.Users().FindByName("reader")->Guid());
    return true;
  };
  // The caller does not ask for write access here, so a session without rights to change is
  // accepted after a single logon.
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  EXPECT_FALSE(db.CanModify());
  // A session that cannot change anything has no need to keep the file, so other programs may
  // write to it.
  EXPECT_FALSE(db.FileHeld());
  EXPECT_EQ(logon_calls_, 1);
  CheckOpenState(db, nullptr, false, true);
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_EQ(db.ReadOnlyReason(), kReadOnlyNoRights);
  db.Close();

  // A caller that is going to write offers the logon once more; refusing it closes.
  logon_calls_ = 0;
  int calls = 0;
  // The first logon succeeds as "reader", who may change nothing, so the logon is offered again.
  // The second call refuses, the database is closed and the password dialog comes up, which is
  // cancelled.
  login_ = [&calls](TPwdBase& d) {
    if (++calls == 1) {
      d.Login(d.Users().FindByName("reader")->Guid());
      return true;
    }
    return false;
  };
  AnswerPassword(shown_, nullptr);
  EXPECT_FALSE(OpenDatabase(db, nullptr, true, kTestPassword, true, {}));
  EXPECT_EQ(logon_calls_, 2);
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(OpenDatabaseTest, NamesakesAreNumberedByTheirFolderWrittenAnyWay) {
  // Four folders; namesakes in the second and the fourth, each folder entry written otherwise
  // than the file's folder (a trailing separator, a "." part).
  std::vector<std::string> folders;
  for (const char* sub : {"a", "b", "c", "d"}) {
    folders.push_back(root_ + "/" + sub);
    ::mkdir(folders.back().c_str(), 0700);
  }
  // The number in a caption is the place in this list, counted from 1: "b" is second and "d" is
  // fourth. Matching a file to its entry must therefore ignore the extra slashes and the "." part.
  DatabaseFolders() = {DatabaseFolder{folders[0], false}, DatabaseFolder{folders[1] + "/", true},
                       DatabaseFolder{folders[2], false}, DatabaseFolder{root_ + "/./d//", true}};
  // `WriteBase` builds its path from this member, so changing it puts the next file into another
  // folder.
  folder_ = folders[1];
  WriteBase("RJV1.dat", "Same");
  folder_ = folders[3];
  WriteBase("RJV1.dat", "Same");
  folder_ = folders[2];
  WriteBase("RJV1.dat", "Other");
  (void)RefreshDatabases({.keep_list = false, .changed_only = false, .keep_loaded = false});
  ASSERT_EQ(DatabaseList().size(), 3u);
  // The scan names the files as the folder entries are written.
  auto in_folder = [](const char* sub) -> TPwdBase* {
    for (const auto& d : DatabaseList()) {
      // Normalising turns a path such as "/./d//RJV1.dat" below the root into "/d/RJV1.dat", whose
      // parent is "d", so the lookup does not depend on how the entry is written.
      if (std::filesystem::path(d->FileName()).lexically_normal().parent_path().filename() == sub) {
        return d.get();
      }
    }
    return nullptr;
  };
  TPwdBase* second = in_folder("b");
  TPwdBase* fourth = in_folder("d");
  TPwdBase* other = in_folder("c");
  ASSERT_TRUE(second && fourth && other);
  gui::TreeView& tree = Tree(*second);
  CheckOpenState(*second, &tree, false, false);
  CheckOpenState(*fourth, &tree, false, false);
  CheckOpenState(*other, &tree, false, false);
  EXPECT_EQ(FindTreeNode(tree, second)->Text(), "2 - Same");
  EXPECT_EQ(FindTreeNode(tree, fourth)->Text(), "4 - Same");
  // The only database of that name gets no number, although its folder is third in the list.
  EXPECT_EQ(FindTreeNode(tree, other)->Text(), "Other");
  second->SetReadOnly(true);
  CheckOpenState(*second, &tree, false, false);
  // Number and read-only mark are combined, the number in front of the name and the mark behind
  // it.
  EXPECT_EQ(FindTreeNode(tree, second)->Text(), "2 - Same - [Read only]");
}

}  // namespace
}  // namespace pelorin::shell
