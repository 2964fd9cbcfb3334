// The main window's messages: the order of the deferred start, the wrapping of the databases
// view's handler, the notes that name items by GUID and stay in the process, and the rules of
// storing the column layout.
#include "shell/messages/main_form_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/support/model_test_support.h"
#include "gui/application/application.h"
#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "platform/instance/instance_protocol.h"
#include "shell/databases/database_discovery.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_messages.h"
#include "shell/messages/main_form_notes.h"
#include "shell/messages/store_column_layout.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"
#include "shell/startup/instance_service.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::NewOpenBase;

// Fixture for the tests that go through the handler table. Handlers(), MainFormMessageSeams() and
// DatabaseList() each hand out one shared object, so a change made by one test would leak into the
// next. SetUp therefore starts from an empty table and default steps, and TearDown puts things
// back. A test fills in the entries it wants watched and then calls InstallMainFormMessageHandlers
// itself.
class MainFormMessageTest : public pelorin::testing::OffscreenTest {
 protected:
  // Whatever a test leaves in the shell's state is put back.
  gui::StateScope<ShellState> state_{ShellRunState()};
  void SetUp() override {
    OffscreenTest::SetUp();
    Handlers() = MainFormHandlers{};
    // The steps in force are copied before they are overwritten, because TearDown restores exactly
    // this copy.
    saved_steps_ = MainFormMessageSeams();
    MainFormMessageSeams() = MainFormMessageSteps{};
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
  }
  void TearDown() override {
    DatabaseList().clear();
    applet_.reset();
    // Tests put lambdas into the steps that capture their own locals by reference. Those locals
    // ended with the test body, so the steps must be replaced before another test can call them.
    MainFormMessageSeams() = saved_steps_;
    Handlers() = MainFormHandlers{};
    OffscreenTest::TearDown();
  }
  // Steps that note their names in `calls`.
  MainFormMessageSteps Recording() {
    // Steps not set here keep their default. The lambdas capture the fixture, so the result must
    // not outlive it.
    MainFormMessageSteps steps;
    steps.update_actions = [this](TMainForm&) { calls_.push_back("UpdateActions"); };
    steps.process_messages = [this] { calls_.push_back("ProcessMessages"); };
    // The flag is written into the noted name, so comparing the call list checks the argument as
    // well: a start that passed true would note "RefreshAndFill(scan)" and fail the rows of the
    // table.
    steps.refresh_and_fill_tree = [this](TMainForm&, bool scan) {
      calls_.push_back(scan ? "RefreshAndFill(scan)" : "RefreshAndFill");
    };
    steps.report_expired_records = [this](TMainForm&) { calls_.push_back("ReportExpired"); };
    steps.export_active_sync_list = [this](TMainForm&) { calls_.push_back("ExportActiveSync"); };
    return steps;
  }
  // Calls the installed entry directly, without the queue, so its effects are there on return. The
  // message is a local whose result field is lost; a test that needs that answer has to build its
  // own message.
  bool Send(uint32_t msg, intptr_t wparam = 0) {
    gui::Message message{mf_->Ui().Form, msg, wparam, 0, 0};
    return Handlers().MainFormMessage(*mf_, message);
  }

  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
  MainFormMessageSteps saved_steps_;
  std::vector<std::string> calls_;
};

TEST_F(MainFormMessageTest, TheDeferredStartRunsInItsOrder) {
  struct Case {
    bool keep_running;
    bool active_sync;
    std::vector<std::string> calls;
  };
  // Keep-running mode leaves out ProcessMessages and ReportExpired, and a requested ActiveSync
  // adds the export at the end in either mode. With both flags set, the five possible calls shrink
  // to UpdateActions, RefreshAndFill, ExportActiveSync.
  const Case cases[] = {
      {false, false, {"UpdateActions", "ProcessMessages", "RefreshAndFill", "ReportExpired"}},
      {true, false, {"UpdateActions", "RefreshAndFill"}},
      {false,
       true,
       {"UpdateActions", "ProcessMessages", "RefreshAndFill", "ReportExpired", "ExportActiveSync"}},
      {true, true, {"UpdateActions", "RefreshAndFill", "ExportActiveSync"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keep_running) + std::to_string(c.active_sync));
    calls_.clear();
    // Both flags are set anew for every row, since the start itself lowers KeepRunningMode.
    ShellRunState().KeepRunningMode = c.keep_running;
    ShellRunState().ActiveSyncRequested = c.active_sync;
    RunDeferredStart(*mf_, Recording());
    EXPECT_EQ(calls_, c.calls);
    // The mode counts for one start: it is down afterwards in the rows that raised it too.
    EXPECT_FALSE(ShellRunState().KeepRunningMode);
  }
}

TEST_F(MainFormMessageTest, TheEarlierHandlerBecomesTheScanStepAndSeesTheRest) {
  MainFormHandlers& h = Handlers();
  std::vector<uint32_t> earlier_saw;
  // This entry has to be in place before the install call, which takes over what it finds here and
  // calls it later. It claims kDeferred as handled, so the false expected from Send below shows
  // that its answer is not passed on for that message.
  h.MainFormMessage = [&](TMainForm&, gui::Message& message) {
    earlier_saw.push_back(message.msg);
    return message.msg == main_form_message::kDeferred || message.msg == 0x9999;
  };
  // Recorded through the handler table and not through a step, so this also checks that the
  // default update step ends up here.
  h.UpdateActions = [this](TMainForm&) { calls_.push_back("UpdateActions"); };
  ShellRunState().KeepRunningMode = true;  // no message processing inside the test
  InstallMainFormMessageHandlers(h);

  EXPECT_FALSE(Send(main_form_message::kDeferred)) << "the start is not reported handled";
  EXPECT_EQ(calls_, (std::vector<std::string>{"UpdateActions"}));
  // Seen exactly once, as the refresh step of the start; the message is not handed on a second
  // time after the start has run.
  EXPECT_EQ(earlier_saw, (std::vector<uint32_t>{main_form_message::kDeferred}));

  EXPECT_TRUE(Send(0x9999)) << "what the main window leaves goes on to the earlier entry";
  // Neither side claims this number, so the earlier entry's false comes back. It was still asked,
  // which makes three: kDeferred, 0x9999 and this one.
  EXPECT_FALSE(Send(main_form_message::kClipboardMonitor + 1000));
  EXPECT_EQ(earlier_saw.size(), 3u);

  // The list header's message stores the layout.
  int stored = 0;
  // The step is replaced after the install call, so the handler has to look it up when the message
  // arrives and must not keep a copy from installing.
  MainFormMessageSeams().store_column_layout = [&](TMainForm&) { ++stored; };
  EXPECT_FALSE(Send(main_form_message::kSaveColumns));
  EXPECT_EQ(stored, 1);

  // The power messages: a suspend is granted, the timer runs on.
  gui::Message suspend{mf_->Ui().Form, system_message::kPowerBroadcast,
                       system_message::kQuerySuspend, 0, 0};
  // The answer to the suspend query travels in the message's result, 1 for granted, while the
  // return value stays false; the two are checked separately.
  EXPECT_FALSE(h.MainFormMessage(*mf_, suspend));
  EXPECT_EQ(suspend.result, 1);
}

TEST_F(MainFormMessageTest, TheScanStepTellsTheDatabasesViewWhetherToKeepThePlainItems) {
  MainFormHandlers& h = Handlers();
  std::vector<intptr_t> seen;
  // The scan flag reaches the earlier handler as wparam, so true and false must arrive as 1 and 0,
  // in the order of the calls.
  h.MainFormMessage = [&](TMainForm&, gui::Message& message) {
    if (message.msg == main_form_message::kDeferred) seen.push_back(message.wparam);
    return true;
  };
  InstallMainFormMessageHandlers(h);
  // The install call has put its own refresh step into the seams; it is called here without a
  // deferred start around it.
  MainFormMessageSeams().refresh_and_fill_tree(*mf_, true);
  MainFormMessageSeams().refresh_and_fill_tree(*mf_, false);
  EXPECT_EQ(seen, (std::vector<intptr_t>{1, 0}));
}

TEST_F(MainFormMessageTest, NotesNameItemsByGuidAndOnlyTheirTicketsReachThem) {
  auto owned = NewOpenBase();
  // Moving the unique_ptr into the list moves ownership and not the object, so db and folder stay
  // valid until TearDown clears the list.
  TPwdBase& db = *owned;
  TPwdFolder* folder = AddFolder(db, "Mail");
  DatabaseList().push_back(std::move(owned));
  std::vector<std::string> stored;
  MainFormMessageSeams().store_folder_name = [&](TMainForm&, TPwdFolder& f, bool new_folder) {
    stored.push_back(f.Name() + (new_folder ? " (new)" : ""));
  };
  std::vector<size_t> dropped;
  MainFormMessageSeams().edit_record_with_files = [&](TMainForm&, TPwdFolder& f, TPwdPassword* r,
                                                      const std::vector<std::string>& files) {
    EXPECT_EQ(&f, folder);
    // A note posted with std::nullopt for the record arrives with a null record pointer, so the
    // step must be ready for null.
    EXPECT_EQ(r, nullptr);
    dropped.push_back(files.size());
  };
  InstallMainFormMessageHandlers(Handlers());

  // The notes carry GUIDs, and the steps receive the objects these lead to, which is why the
  // database was put into DatabaseList() first. Delivery waits for ProcessMessages.
  PostFolderRenamed(*mf_, {db.Guid(), folder->Guid(), true});
  PostFilesDropped(*mf_, {db.Guid(), folder->Guid(), std::nullopt, {"/tmp/a", "/tmp/b"}});
  gui::Application::Current()->ProcessMessages();
  EXPECT_EQ(stored, (std::vector<std::string>{"Mail (new)"}));
  EXPECT_EQ(dropped, (std::vector<size_t>{2}));

  // A number that names no note (an address, a ticket already used) does nothing.
  const intptr_t forged[] = {1, 2, reinterpret_cast<intptr_t>(folder), -1};
  // Each number is tried with both messages, eight sends in all. The folder's address is the
  // telling one: it points to a live folder, so a handler that took wparam for a pointer would
  // find it and the counts below would grow.
  for (const intptr_t wparam : forged) {
    Send(main_form_message::kFolderRenamed, wparam);
    Send(main_form_message::kFilesDropped, wparam);
  }
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_EQ(dropped.size(), 1u);

  // A folder gone since the drop: nothing.
  PostFilesDropped(*mf_, {db.Guid(), TGuid{}, std::nullopt, {"/tmp/a"}});
  gui::Application::Current()->ProcessMessages();
  EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(MainFormMessageTest, TheDiagnosticHotKeyDumpsTheTimersState) {
  InstallMainFormMessageHandlers(Handlers());
  const intptr_t hot_key = system_message::kDiagnosticHotKeyId;
  // No log yet: "Log is empty.".
  gui::QueueModalResult(gui::kModalOk);
  EXPECT_FALSE(Send(system_message::kHotKey, hot_key));
  // A box uses up the queued answer, so an empty queue proves that one appeared.
  EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "no box was shown";

  auto open = NewOpenBase();
  open->SetName("Office");
  DatabaseList().push_back(std::move(open));
  auto closed = std::make_unique<TPwdBase>();
  closed->SetName("Closed");
  DatabaseList().push_back(std::move(closed));
  std::vector<std::string> log = {"tick line"};
  MainFormMessageSteps& steps = MainFormMessageSeams();
  // Hands out the address of the local vector, so the handler appends in place and the test can
  // read the lines afterwards.
  steps.diagnostic_log = [&] { return &log; };
  steps.inactive_start = [] { return 0xabcU; };
  // The two close answers are opposite, so a mix-up of the FNeedCloseBases and b.NeedToClose lines
  // would show.
  steps.need_close_bases = [] { return true; };
  steps.need_to_close = [](const TPwdBase&) { return false; };
  gui::QueueModalResult(gui::kModalOk);
  EXPECT_FALSE(Send(system_message::kHotKey, hot_key));
  // One line was there before and six are added: a separator, the timers line, the lock count, the
  // close flag, and two lines for the open database. The closed one gets none, otherwise there
  // would be nine.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[1], "---------");
  // The value is written in hexadecimal without a prefix, 0xabc as abc.
  EXPECT_NE(log[2].find(", FInactiveStart: abc"), std::string::npos) << log[2];
  EXPECT_EQ(log[3], "AutoRefreshLock=0");
  EXPECT_EQ(log[4], "FNeedCloseBases=1");
  EXPECT_EQ(log[5], "Database=Office");
  EXPECT_EQ(log[6], "b.NeedToClose=0");
  // Another hot key id is not ours.
  EXPECT_FALSE(Send(system_message::kHotKey, hot_key + 1));
  EXPECT_EQ(log.size(), 7u);
}

TEST_F(MainFormMessageTest, NoMainWindowMessageComesThroughTheInstanceSocket) {
  // Walks kAll, so a message added to that list is covered without a change here.
  for (const uint32_t msg : main_form_message::kAll) {
    for (const InstanceRequestKind kind :
         {InstanceRequestKind::kSend, InstanceRequestKind::kPost}) {
      InstanceRequest request;
      request.kind = kind;
      request.msg = msg;
      request.wparam = 1;
      const std::string bytes = EncodeInstanceRequest(request);
      // The decoder gets just the header, so the refusal has to come before the remainder of a
      // request is looked at.
      EXPECT_FALSE(DecodeInstanceRequestHeader(bytes.substr(0, kInstanceRequestHeaderSize),
                                               AppInstanceFilter())
                       .has_value())
          << msg;
    }
  }
}

// Fixture for StoreColumnLayout with a real list view, column model and database but recorded
// steps. List and model agree at the start, so a difference found later comes from the case
// itself. The recorded steps neither save nor rebuild anything.
class StoreColumnLayoutTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    Fresh();
  }
  // A new list and database for each case.
  void Fresh() {
    // list_ and folder_ are plain pointers into what form_ and db_ own. list_ is cleared before
    // its form goes, and folder_ is set again right after db_ is replaced.
    list_ = nullptr;
    form_.reset();
    form_ = gui::NewForm(nullptr, "list");
    list_ = gui::NewListView(*form_, gui::ListViewStyle::kReport, true, true);
    columns_.Clear();
    db_ = NewOpenBase();
    folder_ = AddFolder(*db_, "Mail");
    // The order matters: the model takes its columns from the folder, then the list is built from
    // the model.
    columns_.SyncWithFields(*folder_, false);
    columns_.BuildListViewColumns(*list_);
    // Adding the folder is setup and not a change under test, so the flag is lowered before a case
    // sets its own.
    db_->SetModified(false);
    // Reads lock_granted_ when called, so a case may set the answer after Fresh has run.
    steps_.lock = [this](TPwdBase&) {
      calls_.push_back("lock");
      return lock_granted_;
    };
    steps_.unlock = [this](TPwdBase&) { calls_.push_back("unlock"); };
    steps_.rebuild_tree_and_list = [this] { calls_.push_back("rebuild"); };
    steps_.save_and_refresh = [this](TPwdBase&) { calls_.push_back("save"); };
  }
  void TearDown() override {
    // Members are destroyed after TearDown has finished; without this line the form would outlive
    // OffscreenTest::TearDown.
    form_.reset();
    OffscreenTest::TearDown();
  }

  std::unique_ptr<gui::Form> form_;
  gui::ListView* list_ = nullptr;
  std::unique_ptr<TPwdBase> db_;
  TPwdFolder* folder_ = nullptr;
  TzqColumnsList columns_;
  ColumnLayoutSteps steps_;
  std::vector<std::string> calls_;
  bool lock_granted_ = true;
};

TEST_F(StoreColumnLayoutTest, TheSkipRulesAndWhatAChangeDoes) {
  struct Case {
    const char* name;
    bool no_folder, closed, modified, shared, read_only, resized, lock_granted;
    ColumnLayoutOutcome outcome;
    std::vector<std::string> calls;
    bool modified_after;
  };
  using O = ColumnLayoutOutcome;
  // Unsaved changes block storing when the database is not shared, but not when it is. An unshared
  // database is just marked modified; a shared one is saved at once, with rebuild and save between
  // lock and unlock. A refused lock ends the sequence, so there is no unlock either. The recorded
  // save leaves the flag alone, hence true after "shared, modified".
  const Case cases[] = {
      {"no folder", true, false, false, false, false, true, true, O::kSkipped, {}, false},
      {"closed", false, true, false, false, false, true, true, O::kSkipped, {}, false},
      {"modified, not shared", false, false, true, false, false, true, true, O::kSkipped, {}, true},
      {"read-only", false, false, false, false, true, true, true, O::kSkipped, {}, false},
      {"unchanged", false, false, false, false, false, false, true, O::kUnchanged, {}, false},
      {"not shared", false, false, false, false, false, true, true, O::kMarkedModified, {}, true},
      {"shared",
       false,
       false,
       false,
       true,
       false,
       true,
       true,
       O::kSaved,
       {"lock", "rebuild", "save", "unlock"},
       false},
      {"shared, modified",
       false,
       false,
       true,
       true,
       false,
       true,
       true,
       O::kSaved,
       {"lock", "rebuild", "save", "unlock"},
       true},
      {"shared, lock refused",
       false,
       false,
       false,
       true,
       false,
       true,
       false,
       O::kLockRefused,
       {"lock"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier rows may have closed the database, made it read-only or resized the list, so every
    // row gets new objects.
    Fresh();
    calls_.clear();
    db_->SetConcurrentWrite(c.shared);
    db_->SetModified(c.modified);
    if (c.read_only) db_->SetReadOnly(true);
    lock_granted_ = c.lock_granted;
    // Kept from before the resize: after a refused lock the column must be back from width + 40 to
    // this value.
    const int width = list_->ColumnWidth(0);
    if (c.resized) list_->SetColumnWidth(0, width + 40);
    TPwdFolder* folder = c.no_folder ? nullptr : folder_;
    if (c.closed) {
      // A database is itself a folder, its root. That object stays alive through Close because db_
      // owns it, so the closed case does not depend on folder_ surviving.
      folder = db_.get();
      db_->Close();
    }
    EXPECT_EQ(StoreColumnLayout(*list_, columns_, folder, steps_), c.outcome);
    EXPECT_EQ(calls_, c.calls);
    if (!c.closed) {
      EXPECT_EQ(db_->Modified(), c.modified_after);
    }
    if (c.outcome == O::kLockRefused) {
      EXPECT_EQ(list_->ColumnWidth(0), width) << "change undone";
    }
  }
}

TEST_F(StoreColumnLayoutTest, AMovedColumnIsAChange) {
  EXPECT_FALSE(ColumnLayoutDiffers(*list_, columns_));
  std::vector<int> order = list_->ColumnOrder();
  ASSERT_GE(order.size(), 2u);
  // Swapping the first two positions, {0, 1, 2} to {1, 0, 2} for instance, leaves the widths
  // alone, so the order by itself must count as a difference. The assertion above guards the
  // access to order[1].
  std::swap(order[0], order[1]);
  list_->SetColumnOrder(order);
  EXPECT_TRUE(ColumnLayoutDiffers(*list_, columns_));
}

}  // namespace
}  // namespace pelorin::shell
