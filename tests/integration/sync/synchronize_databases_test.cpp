// Synchronising two copies of a database: what reaches which copy, which copy is locked, saved
// and logged on, and what the user sees.
#include "integration/sync/synchronize_databases.h"

#include "crypto/password_digest.h"
#include "database/users/pwd_users.h"
#include "integration/sync/sync_test_support.h"

namespace pelorin::sync_testing {
namespace {

// The single inserted item is the record that was added only to the other copy; "common" is in
// both and adds nothing to any count. The text has CR LF line breaks, so it must pass through
// AsShown before it is compared with a box.
constexpr char kLocalReport[] =
    "Local database 'Team' has been synchronized.\r\nItems inserted:\t1\r\nItems "
    "updated:\t0\r\nItems deleted:\t0\r\nAccess denied:\t0\r\n";
constexpr char kRemoteReport[] =
    "Remote database 'Team' has been synchronized.\r\nItems inserted:\t1\r\nItems "
    "updated:\t0\r\nItems deleted:\t0\r\nAccess denied:\t0\r\n";

// The report as the box shows it: each line break one line feed.
std::string AsShown(std::string text) {
  // Removes each carriage return wherever it stands, so "\r\n\r\n" becomes two line feeds.
  std::erase(text, '\r');
  return text;
}

// Leaves remote_ closed, so SynchronizeDatabases has to open it itself, while local_ is already
// open with its own change.
class SynchronizeDatabasesTest : public SyncTest {
 protected:
  // Both copies changed since they parted: "at home" locally, "on the road" in the remote copy.
  void SetUp() override {
    SyncTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function; without this check the
    // copies would be made on a broken setup.
    if (HasFatalFailure()) return;
    MakeChangedCopies(false);
  }
  // Both copies changed; with concurrent write access other programs may save either meanwhile.
  void MakeChangedCopies(bool concurrent_write) {
    // Tests may call this again after SetUp, so the old objects go first and then their files,
    // before new copies are made in the same places.
    local_.reset();
    remote_.reset();
    std::filesystem::remove(local_file_);
    std::filesystem::remove(remote_file_);
    MakeCopies([concurrent_write](TPwdBase& db) { db.SetConcurrentWrite(concurrent_write); });
    // This change goes into the remote file, whereas "at home" is added to the opened local
    // object. Each copy ends with "common" and one title the other lacks.
    AddToFile(remote_file_, "on the road");
    local_ = OpenLocal();
    model_testing::AddRecord(*local_, {{0, "at home"}});
    remote_ = ClosedRemote();
  }

  std::unique_ptr<TPwdBase> local_;
  std::unique_ptr<TPwdBase> remote_;
};

TEST_F(SynchronizeDatabasesTest, BothWaysEachCopyGetsTheOthersChangesAndTheRemoteOneIsSaved) {
  std::string report;
  // Arranged before the call, because the box appears while SynchronizeDatabases is still running;
  // report is filled in by then.
  CloseMessageBoxWithOk(&report);
  EXPECT_TRUE(SynchronizeDatabases(*local_, *remote_, SyncDirection::kBothWays, SyncReport::kShow));
  // The local part comes first. It ends with its own line break and two more follow, so the box
  // shows two empty lines between the parts.
  EXPECT_EQ(report, AsShown(std::string(kLocalReport) + "\r\n\r\n" + kRemoteReport));
  // The remote copy opened with the local password, without asking; the local copy is locked
  // first and re-read under its lock; it is saved at once only when shared (the shell decides).
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"select local", "lock local 10", "reload local",
                                                    "lock remote 10", "save if modified local",
                                                    "save remote with backup", "unlock remote",
                                                    "unlock local", "refresh"}));
  const std::vector<std::string> all = {"at home", "common", "on the road"};
  EXPECT_EQ(Titles(*local_), all);
  EXPECT_TRUE(local_->Modified());
  // The object is dropped first, so the titles below come from what was saved in the file and not
  // from memory.
  remote_.reset();
  EXPECT_EQ(TitlesInFile(remote_file_), all);
}

TEST_F(SynchronizeDatabasesTest, LocalOnlyLeavesTheRemoteCopyUntouched) {
  // The whole file content is kept, so even a save that changes no record would be noticed if it
  // altered a byte.
  const std::string before = ReadFile(remote_file_);
  std::string report;
  CloseMessageBoxWithOk(&report);
  EXPECT_TRUE(
      SynchronizeDatabases(*local_, *remote_, SyncDirection::kLocalOnly, SyncReport::kShow));
  EXPECT_EQ(report, AsShown(kLocalReport));
  EXPECT_EQ(shell_.calls,
            (std::vector<std::string>{"select local", "lock local 10", "reload local",
                                      "save if modified local", "unlock local", "refresh"}));
  EXPECT_EQ(Titles(*local_), (std::vector<std::string>{"at home", "common", "on the road"}));
  // The remote copy has to be opened to be read, but the merge must not mark it as modified.
  EXPECT_TRUE(remote_->IsOpen());
  EXPECT_FALSE(remote_->Modified());
  remote_.reset();
  EXPECT_EQ(ReadFile(remote_file_), before);
}

// The remote copy was opened before the logon and the lock: a record another program saved into
// it meanwhile reaches both copies and is not overwritten by the remote's save.
TEST_F(SynchronizeDatabasesTest, WhatAnotherProgramSavedIntoTheRemoteCopyMeanwhileIsKept) {
  // Replaces the copies from SetUp, which were made without concurrent write access.
  MakeChangedCopies(true);
  // Stands in for the other program. The title must turn up in the local copy too, which works
  // only if the remote file is read again after this point.
  shell_.before_remote_lock = [this] { AddToFile(remote_file_, "meanwhile"); };
  EXPECT_TRUE(
      SynchronizeDatabases(*local_, *remote_, SyncDirection::kBothWays, SyncReport::kSilent));
  const std::vector<std::string> all = {"at home", "common", "meanwhile", "on the road"};
  EXPECT_EQ(Titles(*local_), all);
  remote_.reset();
  EXPECT_EQ(TitlesInFile(remote_file_), all);
}

// However the path is written, a file is not synchronised with itself: nothing is opened,
// locked, merged or saved.
TEST_F(SynchronizeDatabasesTest, ADatabaseIsNeverSynchronisedWithItsOwnFile) {
  // The four paths need different checks: the dotted one can be resolved as text, the symbolic
  // link must be followed, and the hard link has a path of its own that leads to the same file, so
  // comparing paths cannot reveal it.
  std::filesystem::create_hard_link(local_file_, remote_folder_ + "/hard.pwd");
  std::filesystem::create_symlink(local_file_, remote_folder_ + "/soft.pwd");
  const std::string before = ReadFile(local_file_);
  for (const std::string& path : {local_file_, local_folder_ + "/../local/./team.pwd",
                                  remote_folder_ + "/hard.pwd", remote_folder_ + "/soft.pwd"}) {
    SCOPED_TRACE(path);
    // Emptied for each path, so the check for no calls covers this round alone.
    shell_.calls.clear();
    TPwdBase same(TPwdBase::ForFile{});
    same.SetFileName(path);
    std::string error;
    CloseMessageBoxWithOk(&error);
    EXPECT_FALSE(SynchronizeDatabases(*local_, same, SyncDirection::kBothWays, SyncReport::kShow));
    EXPECT_EQ(error, "Database 'Team' cannot be synchronized with its own file.");
    EXPECT_TRUE(shell_.calls.empty());
    EXPECT_FALSE(same.IsOpen());
    // Two titles mean that nothing was merged; the local copy never had "on the road".
    EXPECT_EQ(Titles(*local_), (std::vector<std::string>{"at home", "common"}));
  }
  EXPECT_EQ(ReadFile(local_file_), before);
}

TEST_F(SynchronizeDatabasesTest, SilentShowsNoReport) {
  // No box is arranged here, unlike in the tests that expect a report. The three titles show that
  // the merge still took place.
  EXPECT_TRUE(
      SynchronizeDatabases(*local_, *remote_, SyncDirection::kBothWays, SyncReport::kSilent));
  EXPECT_EQ(Titles(*local_).size(), 3u);
}

TEST_F(SynchronizeDatabasesTest, ARefusedLockMergesNothingAndReleasesWhatWasTaken) {
  struct Case {
    const char* name;
    bool lock_local, lock_remote;
    std::vector<std::string> calls;
  };
  // A refused local lock ends the run with nothing to release. When the remote lock is refused,
  // the local one is already held and must be given back. Neither list contains a save or a
  // refresh.
  const Case cases[] = {
      {"local", false, true, {"select local", "lock local 10"}},
      {"remote",
       true,
       false,
       {"select local", "lock local 10", "reload local", "lock remote 10", "unlock local"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell_.calls.clear();
    // Both answers are set in each round; otherwise the refusal of the local lock would carry over
    // into the remote case.
    shell_.lock_local = c.lock_local;
    shell_.lock_remote = c.lock_remote;
    EXPECT_FALSE(
        SynchronizeDatabases(*local_, *remote_, SyncDirection::kBothWays, SyncReport::kShow));
    EXPECT_EQ(shell_.calls, c.calls);
    EXPECT_EQ(Titles(*local_), (std::vector<std::string>{"at home", "common"}));
    EXPECT_FALSE(remote_->Modified());
  }
}

TEST_F(SynchronizeDatabasesTest, AFailedSaveIsShownAndTheLocksAreReleased) {
  shell_.fail_remote_save = true;
  std::string error;
  CloseMessageBoxWithOk(&error);
  EXPECT_FALSE(
      SynchronizeDatabases(*local_, *remote_, SyncDirection::kBothWays, SyncReport::kShow));
  EXPECT_NE(error.find("The disk is full."), std::string::npos) << error;
  // Stops the test if there are fewer than two calls, since end() - 2 below would then point
  // before the start of the vector.
  ASSERT_GE(shell_.calls.size(), 2u);
  // The locks go in reverse order of taking, remote before local, and no refresh follows as it
  // does after a success.
  EXPECT_EQ(std::vector<std::string>(shell_.calls.end() - 2, shell_.calls.end()),
            (std::vector<std::string>{"unlock remote", "unlock local"}));
}

TEST_F(SynchronizeDatabasesTest, ARemoteCopyWithAnotherPasswordIsOpenedThroughTheShell) {
  // The object from SetUp is dropped before another one rewrites its file. The inner block ends
  // that second object too, before the remote copy is set up again.
  remote_.reset();
  {
    TPwdBase db(TPwdBase::ForFile{});
    db.SetFileName(remote_file_);
    db.Open(kPassword);
    db.SetPassword("other password");
    db.Save();
  }
  remote_ = ClosedRemote();
  struct Case {
    SyncDirection direction;
    std::string typed;
    bool result;
    std::string open_call;
  };
  // The order matters: a successful run adds "on the road" to local_, which both rounds share, so
  // the cancelled one must come first to find two titles. Only the direction that saves the remote
  // copy asks for it to be opened for writing.
  const Case cases[] = {
      // Cancelled password dialog: nothing merged.
      {SyncDirection::kBothWays, "", false, "open remote '' for writing"},
      {SyncDirection::kLocalOnly, "other password", true, "open remote ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shell_.calls.clear();
    shell_.typed_password = c.typed;
    EXPECT_EQ(SynchronizeDatabases(*local_, *remote_, c.direction, SyncReport::kSilent), c.result);
    ASSERT_FALSE(shell_.calls.empty());
    EXPECT_EQ(shell_.calls.front(), c.open_call);
    // Three titles after a merge: "at home", "common" and "on the road". Two if it was given up.
    EXPECT_EQ(Titles(*local_).size(), c.result ? 3u : 2u);
  }
}

TEST_F(SynchronizeDatabasesTest, ACopyThatLogsUserActionsIsOpenedTheNormalWayWithTheLocalPassword) {
  remote_.reset();
  {
    TPwdBase db(TPwdBase::ForFile{});
    db.SetFileName(remote_file_);
    db.Open(kPassword);
    // Only this setting differs from the plain case, where the first recorded call is "select
    // local" and no opening through the shell appears.
    db.SetLogUserActions(true);
    db.Save();
  }
  remote_ = ClosedRemote();
  EXPECT_TRUE(
      SynchronizeDatabases(*local_, *remote_, SyncDirection::kLocalOnly, SyncReport::kSilent));
  ASSERT_FALSE(shell_.calls.empty());
  EXPECT_EQ(shell_.calls.front(), std::string("open remote '") + kPassword + "'");
}

// Users on both copies: "ann" logged on locally, with a password in both.
class SynchronizeLogonTest : public SyncTest {
 protected:
  void MakeUserCopies(bool require_logon) {
    MakeCopies([&](TPwdBase& db) {
      TPwdBaseUser* ann = db.Users().AddNew();
      ann->SetName("ann");
      ann->SetRights("A");
      ann->SetPassword(Sha1Digest("ann's password"));
      // The GUID is kept, not the pointer, because it also finds her in a database object opened
      // later from either file.
      ann_ = ann->Guid();
      db.SetRequireLogon(require_logon);
    });
  }
  // Changes the remote file alone, so the two copies hold different digests for the same GUID.
  // Call it before the remote object under test is created.
  void ChangeAnnsRemotePassword() {
    TPwdBase db(TPwdBase::ForFile{});
    db.SetFileName(remote_file_);
    db.Open(kPassword);
    db.Users().FindByGuid(ann_)->SetPassword(Sha1Digest("changed"));
    db.Save();
  }
  TGuid ann_;
};

TEST_F(SynchronizeLogonTest, TheLocalUserWithTheSamePasswordIsLoggedOnWithoutADialog) {
  MakeUserCopies(true);
  auto local = OpenLocal();
  local->Login(ann_);
  auto remote = ClosedRemote();
  EXPECT_TRUE(SynchronizeDatabases(*local, *remote, SyncDirection::kBothWays, SyncReport::kSilent));
  // Only the logon call is counted, so the other recorded calls may change without affecting this
  // test.
  EXPECT_EQ(std::count(shell_.calls.begin(), shell_.calls.end(), "logon remote"), 0);
  TGuid logged;
  remote->GetUserGuid(logged);
  EXPECT_EQ(logged, ann_);
  // Confirms that the session really moved from the first user to "ann".
  EXPECT_FALSE(remote->IsFirstUser());
}

TEST_F(SynchronizeLogonTest, OtherwiseACopyThatRequiresALogonAsksAndACancelMergesNothing) {
  struct Case {
    const char* name;
    bool require_logon;
    bool changed_password;
    bool local_is_ann;
    bool asked;
  };
  // In the first case her digests differ, in the second nobody has logged on locally as "ann". The
  // third also has differing digests, yet no dialog comes because the copy does not require a
  // logon.
  const Case cases[] = {
      {"another password there", true, true, true, true},
      {"the first user here", true, false, false, true},
      {"no logon required", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round makes its copies anew, since the logon requirement and the password are stored in
    // them.
    std::filesystem::remove(local_file_);
    std::filesystem::remove(remote_file_);
    MakeUserCopies(c.require_logon);
    if (c.changed_password) ChangeAnnsRemotePassword();
    auto local = OpenLocal();
    if (c.local_is_ann) local->Login(ann_);
    auto remote = ClosedRemote();
    shell_.calls.clear();
    // The dialog is answered with a cancel wherever it appears, so the expected result is simply
    // the opposite of asked.
    shell_.logon_result = false;
    EXPECT_EQ(SynchronizeDatabases(*local, *remote, SyncDirection::kBothWays, SyncReport::kSilent),
              !c.asked);
    EXPECT_EQ(std::count(shell_.calls.begin(), shell_.calls.end(), "logon remote"),
              c.asked ? 1 : 0);
    // Holds in all three cases: a cancel logs nobody on, and without a required logon the
    // differing password keeps "ann" from being taken over.
    EXPECT_TRUE(remote->IsFirstUser());
  }
}

}  // namespace
}  // namespace pelorin::sync_testing
