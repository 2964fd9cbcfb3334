// The commands a second instance hands over: "add" as a table of options and value texts
// (database and folder look-up, a closed database, the right "I", confirm and silent), and
// "sync", which always signals its end.
#include "shell/messages/remote_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/edit_record.h"
#include "shell/databases/values_text.h"
#include "shell/editing/scripted_record_window.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::TextByName;

// Takes the expected title through SplitValuesText, so a quoted text such as "by, path" is
// compared in the form the parser gives it. The first Title wins; without one the result is empty.
std::string SplitValuesTitle(const std::string& values) {
  for (const ValueEntry& entry : SplitValuesText(values)) {
    if (entry.name == "Title") return entry.value;
  }
  return {};
}

// The texts of every box and dialog shown, each answered with OK.
class ShownBoxes {
 public:
  // The handler captures this object, which is why copying is deleted and the destructor puts the
  // previous handler back. Declare one per case, so that the texts of different cases stay apart.
  ShownBoxes() {
    previous_ = gui::SetUnansweredModalHandler([this](gui::Form& form) {
      texts.push_back(AllTexts(form));
      form.SetModalResult(gui::kModalOk);
    });
  }
  ~ShownBoxes() { gui::SetUnansweredModalHandler(previous_); }
  ShownBoxes(const ShownBoxes&) = delete;
  ShownBoxes& operator=(const ShownBoxes&) = delete;
  std::string All() const {
    std::string out;
    for (const std::string& text : texts) out += text + "\n----\n";
    return out;
  }
  std::vector<std::string> texts;

 private:
  gui::ModalAnswer previous_;
};

// Integration service that merges nothing: it notes what SyncCommand handed over and answers as
// its flags say. The noted values stay until the next call overwrites them.
class FakeSync : public gui::IntegrationServices {
 public:
  bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, SyncDirection direction,
                            SyncReport report) override {
    // Counted before anything can throw, so a failing merge still shows as a call.
    ++calls;
    // Noted during the call, because the command may close the database again before the test gets
    // to look.
    local_open = local.IsOpen();
    local_name = local.Name();
    remote_file = remote.FileName();
    local_only = direction == SyncDirection::kLocalOnly;
    silent = report == SyncReport::kSilent;
    if (fail_with_error) throw Exception("merge failed");
    // A successful merge leaves the local database modified, which gives the command something to
    // save.
    if (result) local.SetModified(true);
    return result;
  }
  bool result = true;
  bool fail_with_error = false;
  int calls = 0;
  bool local_open = false;
  std::string local_name;
  std::string remote_file;
  bool local_only = false;
  bool silent = false;
};

// Fixture with two database files: Alpha, open and holding Mail with Inbox inside it, and Beta,
// closed. Saving and opening go through a replaced workspace that counts them, and the end signals
// are collected in signals_, so a test can compare the command's answer, the boxes shown and the
// file on disk.
class RemoteCommandsTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    testing::WriteDatabase(Path("RJV1.dat"), "Alpha");
    testing::WriteDatabase(Path("RJV2.dat"), "Beta");
    static_cast<void>(RefreshDatabases({}));
    // Alpha() and Beta() are positions 0 and 1 of the list, so both files must have been found
    // before they are used.
    ASSERT_EQ(DatabaseList().size(), 2u);
    Alpha().Open(testing::kTestPassword);
    TPwdFolder* mail = AddFolder(Alpha(), "Mail");
    AddFolder(*mail, "Inbox");
    // Saved directly and before the workspace is replaced, so saves_ still starts at 0 for the
    // test.
    Alpha().Save();
    // Starts from the current workspace and replaces two entries; the others keep working as they
    // were.
    RecordEditingWorkspace ws = CurrentRecordEditingWorkspace();
    ws.SaveWithBackup = [this](TPwdBase& db) {
      ++saves_;
      db.Save();
    };
    ws.Open = [this](TPwdBase& db, gui::TreeView*, std::string_view password,
                     std::string_view prompt) {
      // Counted and noted before the password is looked at, so a cancelled prompt leaves its trace
      // too.
      ++opens_;
      prompt_ = std::string(prompt);
      if (password != testing::kTestPassword) return false;  // the user cancels the prompt
      db.Open(password);
      return true;
    };
    workspace_ = std::make_unique<RecordEditingScope>(std::move(ws));
    signals_.clear();
    // The value says whether the command failed: false for success, true for failure.
    SignalActiveSyncEvent() = [this](bool failed) { signals_.push_back(failed); };
  }
  void TearDown() override {
    // The signal and the workspace entries capture the fixture, so both are taken away before it
    // is destroyed.
    SignalActiveSyncEvent() = nullptr;
    workspace_.reset();
    DiscoveryTest::TearDown();
  }
  static TPwdBase& Alpha() { return *DatabaseList()[0]; }
  static TPwdBase& Beta() { return *DatabaseList()[1]; }

  // The titles of the records in the database file, folder by path ("" the root).
  std::vector<std::string> TitlesInFile(const std::string& file, const std::string& folder_path) {
    // Opens the file a second time in a database of its own, so the titles come from disk and not
    // from the memory of the listed database. An unknown folder gives an empty list, and records
    // in subfolders are not included.
    TPwdBase check;
    check.SetFileName(file);
    check.Open(testing::kTestPassword);
    TPwdFolder* folder = folder_path.empty() ? &check : FindFolderByName(check, folder_path, true);
    std::vector<std::string> titles;
    if (folder != nullptr) {
      for (TPwdItem* item : folder->GetItems()->Items()) {
        if (!item->IsFolder()) {
          // The cast relies on the IsFolder test above: an item that is no folder is taken as a
          // record.
          titles.push_back(TextByName(*static_cast<TPwdPassword*>(item), "Title"));
        }
      }
    }
    check.Close();
    return titles;
  }

  // Must be declared before editors_slot_, which holds its address. Members are destroyed in
  // reverse order, so the slot goes first.
  ScriptedRecordWindow window_;
  gui::ServiceSlot<gui::EditorServices> editors_slot_{gui::Services().editors, &window_};
  std::unique_ptr<RecordEditingScope> workspace_;
  int saves_ = 0;
  int opens_ = 0;
  std::string prompt_;
  std::vector<bool> signals_;
};

TEST_F(RemoteCommandsTest, AddStoresTheRecordWhereTheOptionsSay) {
  struct Case {
    const char* options;
    const char* values;
    bool stored;
    const char* file;    // the database file that must hold the record
    const char* folder;  // its folder by path
    const char* shown;   // part of the one box shown
  };
  // A bare folder name is found at any depth here, Inbox inside Mail, while a path must follow the
  // nesting: Inbox\Mail is refused. The option "silent" drops the success message but not an
  // error, as the row without a database name shows. The last row expects no box at all, because a
  // cancelled password prompt is not reported again.
  const Case cases[] = {
      {"DbName=Alpha\r\nsilent", "Title=root", true, "RJV1.dat", "", nullptr},
      // Names compare without regard to case; the full file name names a database too.
      {"DbName=alpha\r\nDbFolder=Inbox\r\nsilent", "Title=inbox", true, "RJV1.dat", "Mail\\Inbox",
       nullptr},
      {"DbName=@FILE1@\r\nDbFolder=\"Mail\\Inbox\"\r\nsilent", "Title=\"by, path\"", true,
       "RJV1.dat", "Mail\\Inbox", nullptr},
      {"DbName=Alpha", "Title=told", true, "RJV1.dat", "",
       "Data was successfully saved into database 'Alpha'."},
      {"DbName=Alpha\r\nDbFolder=Inbox\\Mail", "Title=x", false, nullptr, nullptr,
       "Folder 'Inbox\\Mail' is not found in database 'Alpha'."},
      {"DbName=Gamma", "Title=x", false, nullptr, nullptr, "Database 'Gamma' is not found."},
      {"silent", "Title=x", false, nullptr, nullptr, "Database is not specified."},
      // A closed database opens with the password given, and stays shut without it.
      {"DbName=Beta\r\nDbPassword=\"folder password\"\r\nsilent", "Title=opened", true, "RJV2.dat",
       "", nullptr},
      {"DbName=Beta\r\nsilent", "Title=x", false, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string options = c.options;
    // The full path is known at run time only, so the 7 characters of the marker are replaced
    // here. The file name is given in another case than on disk, to check that the look-up ignores
    // it.
    if (const size_t at = options.find("@FILE1@"); at != std::string::npos) {
      options.replace(at, 7, Path("rjv1.DAT"));
    }
    SCOPED_TRACE(options);
    // The row that gives Beta's password may leave it open, and the row after it would then
    // succeed without a password.
    if (Beta().IsOpen()) Beta().Close();
    const int saves = saves_;
    ShownBoxes boxes;
    EXPECT_EQ(AddDataCommand(nullptr, options, c.values), c.stored);
    if (c.shown != nullptr) {
      ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
      EXPECT_NE(boxes.texts[0].find(c.shown), std::string::npos) << boxes.All();
    } else {
      EXPECT_TRUE(boxes.texts.empty()) << boxes.All();
    }
    // Compared with the count from before the command: one save for a stored record, none for a
    // refusal.
    EXPECT_EQ(saves_, saves + (c.stored ? 1 : 0));
    if (c.stored) {
      const std::string title = SplitValuesTitle(c.values);
      const auto titles = TitlesInFile(Path(c.file), c.folder);
      EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    }
    // The lock must be back at 0 after refusals as well, not just after a stored record.
    EXPECT_EQ(AutoRefreshLock(), 0);
  }
}

TEST_F(RemoteCommandsTest, AddWithoutTheRightToInsertIsRefusedAndChangesNothing) {
  TPwdBaseUser* user = Alpha().Users().AddNew();
  user->SetName("reader");
  user->SetKind(kUserKindDatabaseUser);
  // The rights leave out "I", the one needed to insert. The login that follows makes them count
  // for the open database.
  user->SetRights("VU");
  Alpha().Login(user->Guid());
  // Adding the user was a change itself; with the flag lowered, the check below sees just what the
  // command did.
  Alpha().SetModified(false);
  ShownBoxes boxes;
  EXPECT_FALSE(AddDataCommand(nullptr, "DbName=Alpha\r\nsilent", "Title=sneaky"));
  // The refusal is shown although "silent" was given.
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
  EXPECT_NE(boxes.texts[0].find("Access denied."), std::string::npos) << boxes.All();
  EXPECT_EQ(Alpha().AllRecords().Count(), 0);
  EXPECT_FALSE(Alpha().Modified());
  EXPECT_EQ(saves_, 0);
}

TEST_F(RemoteCommandsTest, ConfirmShowsTheRecordWindowFirst) {
  // Title comes from the command's values and the second text from the window, so finding both in
  // the record shows that the window started from the values and that its edits were stored.
  window_.typed = {{1, "typed"}};
  ShownBoxes boxes;
  EXPECT_TRUE(AddDataCommand(nullptr, "DbName=Alpha\r\nconfirm\r\nsilent", "Title=seen"));
  EXPECT_EQ(window_.built, 1);
  // The one box is the record window, which ShownBoxes answers with OK; "silent" keeps the success
  // message away.
  ASSERT_EQ(boxes.texts.size(), 1u) << "the record window was not shown";
  ASSERT_EQ(Alpha().AllRecords().Count(), 1);
  auto* record = static_cast<TPwdPassword*>(Alpha().AllRecords().GetItem(0));
  EXPECT_EQ(TextByName(*record, "Title"), "seen");
  EXPECT_EQ(TextByName(*record, "User name"), "typed");
}

TEST_F(RemoteCommandsTest, SyncHandsTheDatabasesOverAndAlwaysSignals) {
  FakeSync sync;
  gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &sync);
  const std::string remote_folder = root_ + "/remote";
  std::filesystem::create_directory(remote_folder);
  // A file that is no database is passed over; the wanted name decides among the others.
  std::ofstream(remote_folder + "/junk.dat") << "not a database";
  testing::WriteDatabase(remote_folder + "/other.dat", "Other");
  testing::WriteDatabase(remote_folder + "/copy.dat", "Alpha");
  struct Case {
    std::string options;
    bool done;
    std::string remote;  // the remote file handed over, empty when sync was not reached
    bool local_only;
    bool silent;
    const char* shown;
  };
  // Without RemoteDbName the local name is looked for, so Alpha picks copy.dat and passes over
  // other.dat. RemoteDbName=other finds "Other" regardless of case. Without TwoWaySync the
  // direction is local only. Where remote is empty, the next two values of the row are not
  // checked.
  const std::vector<Case> cases = {
      {"DbName=Alpha\r\nRemoteDbFileName=" + remote_folder + "/copy.dat", true,
       remote_folder + "/copy.dat", true, false, nullptr},
      {"DbName=Alpha\r\nRemotePath=" + remote_folder + "\r\nTwoWaySync\r\nsilent", true,
       remote_folder + "/copy.dat", false, true, nullptr},
      {"DbName=Alpha\r\nRemotePath=" + remote_folder + "\r\nRemoteDbName=other", true,
       remote_folder + "/other.dat", true, false, nullptr},
      {"DbName=Alpha\r\nRemotePath=" + remote_folder + "\r\nRemoteDbName=Nope", false, "", true,
       false, "Database 'Nope' is not found."},
      {"DbName=Alpha", false, "", true, false, "Remote path is not specified."},
      {"DbName=Alpha\r\nRemoteDbFileName=" + root_ + "/missing.dat", false, "", true, false,
       "is not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Just the count is reset; the other noted values may be left from an earlier row, so they are
    // compared only when a call was expected.
    sync.calls = 0;
    signals_.clear();
    ShownBoxes boxes;
    EXPECT_EQ(SyncCommand(nullptr, c.options), c.done);
    EXPECT_EQ(sync.calls, c.remote.empty() ? 0 : 1);
    if (!c.remote.empty()) {
      EXPECT_EQ(sync.remote_file, c.remote);
      EXPECT_EQ(sync.local_only, c.local_only);
      EXPECT_EQ(sync.silent, c.silent);
    }
    if (c.shown != nullptr) {
      ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
      EXPECT_NE(boxes.texts[0].find(c.shown), std::string::npos) << boxes.All();
    } else {
      EXPECT_TRUE(boxes.texts.empty()) << boxes.All();
    }
    // Exactly one signal per command, with the opposite of its answer: {false} after success,
    // {true} after a failure, even when the merge was not reached.
    EXPECT_EQ(signals_, std::vector<bool>{!c.done});
  }
}

TEST_F(RemoteCommandsTest, SyncOfAClosedDatabaseClosesItAgainAndSignalsFailuresToo) {
  FakeSync sync;
  gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &sync);
  const std::string remote = Path("RJV1.dat");
  const std::string options =
      "DbName=Beta\r\nDbPassword=folder password\r\nRemoteDbFileName=" + remote;
  // Beta goes the whole way: opened with the given password, seen open by the merge, saved because
  // the merge modified it, and closed again.
  EXPECT_TRUE(SyncCommand(nullptr, options));
  EXPECT_TRUE(sync.local_open);
  EXPECT_FALSE(Beta().IsOpen()) << "opened for the command, closed again";
  EXPECT_EQ(saves_, 1);
  // The prompt text is handed to Open although the password is in the options.
  EXPECT_EQ(prompt_, "To synchronize this database you must enter its password.\r\n");
  // The merge fails with an error: it is shown, and the host still learns of the end.
  sync.fail_with_error = true;
  {
    ShownBoxes boxes;
    // Alpha is already open, so no password is involved and the error can only come from the
    // merge.
    EXPECT_FALSE(SyncCommand(nullptr, "DbName=Alpha\r\nRemoteDbFileName=" + remote));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("merge failed"), std::string::npos);
  }
  // The password prompt is cancelled: no further message, failure signalled.
  sync.fail_with_error = false;
  {
    ShownBoxes boxes;
    EXPECT_FALSE(SyncCommand(nullptr, "DbName=Beta\r\nRemoteDbFileName=" + remote));
    EXPECT_TRUE(boxes.texts.empty());
  }
  // signals_ is not cleared in between: one success, the failed merge, the cancelled prompt, in
  // that order.
  EXPECT_EQ(signals_, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace pelorin::shell
