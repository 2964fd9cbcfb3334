// The database object and its file: create, fill, save, reopen with and without the password,
// wrong passwords, holding the file, and the safety of a failing save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "database/attachments/icon_list.h"
#include "database/changes/change_log.h"
#include "database/file/log_client_link.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/file_stream.h"
#include "database/streams/protected_string.h"
#include "database/support/database_file_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "platform/files/file_share.h"
#include "platform/text_time/clock.h"

namespace pelorin::file_testing {
namespace {

class PwdBaseFileTest : public DatabaseFileTest {
 protected:
  // A database with one of everything, saved to `path`.
  std::unique_ptr<TPwdBase> MakeFilled(const std::string& path) {
    auto base = std::make_unique<TPwdBase>();
    base->SetFileName(path);
    base->SetPassword(kDbPassword);
    base->SetName("Family");
    base->SetDescription("Shared at home");
    base->SetRequireLogon(true);
    base->SetAutoLogonWindowsUser(true);
    base->SetLogUserActions(true);
    base->SetLogServer("logs.example:12461");
    base->SetLogServerPassword("server secret");
    base->SetLogServerCertificate("-----CERT-----");
    base->SetBackupFolder("/srv/backup");
    base->SetBackupCopies(3);
    base->SetInactiveTimeout(900);
    base->SetOptions(kOptionRememberSortOrder | 16);
    TPwdBaseUser* alice = base->Users().AddNew();
    alice->SetName("alice");
    alice->SetRights("IUV");
    alice->SetDescription("Alice");
    aliceGuid_ = alice->Guid();

    TPwdFolder* bank = AddFolder(*base, "Bank");
    TPwdFolder* cards = AddFolder(*bank, "Cards");
    AddRecord(*bank, {{0, "Main account"}, {1, "jdoe"}});
    AddRecord(*cards, {{0, "Visa"}, {1, "4111"}});
    AddRecord(*base, {{0, "Mail"}, {1, "me@example.org"}});
    cards->Edit();
    cards->SetInheritPermissions(false);
    cards->Permissions()->AddNew(aliceGuid_, "V", "D");
    cards->Post();

    TPwdBaseChangeRec& change = base->ChangesLog().Add();
    change.FieldId = 1;
    change.ItemGuid = bank->Guid();
    change.SetOldValue("old");
    change.SetNewValue("new");
    change.ComputerName = "host";
    changeCount_ = base->ChangesLog().Count();
    return base;
  }

  // Everything the file holds, as text, for comparing two databases.
  static std::string Describe(TPwdBase& base, bool secrets = true) {
    std::string d = "name=" + base.Name() + "\ndesc=" + base.Description() + "\n";
    d += "logon=" + std::to_string(base.RequireLogon()) +
         " auto=" + std::to_string(base.AutoLogonWindowsUser()) +
         " actions=" + std::to_string(base.LogUserActions()) + " server=" + base.LogServer() +
         " cert=" + base.LogServerCertificate() + " backup=" + base.BackupFolder() + "/" +
         std::to_string(base.BackupCopies()) +
         " timeout=" + std::to_string(base.InactiveTimeout()) +
         " options=" + std::to_string(base.Options()) +
         " logchanges=" + std::to_string(base.LogChanges()) + "\n";
    if (secrets) {
      const SecureBuffer p = base.GetLogServerPassword();
      d += "serverpw=" + std::string(reinterpret_cast<const char*>(p.data()), p.size()) + "\n";
    }
    for (const TPwdBaseUser* u : base.Users().Items()) {
      d += "user " + u->Name() + " " + u->Rights() + " " + u->Description() + "\n";
    }
    for (int32_t i = 0; i < base.ChangesLog().Count(); ++i) {
      const TPwdBaseChangeRec& r = base.ChangesLog().GetItem(i);
      const SecureBuffer o = r.GetOldValue();
      const SecureBuffer n = r.GetNewValue();
      d += "change " + std::to_string(r.FieldId) + " " +
           std::string(reinterpret_cast<const char*>(o.data()), o.size()) + ">" +
           std::string(reinterpret_cast<const char*>(n.data()), n.size()) + " " + r.ComputerName +
           "\n";
    }
    DescribeFolder(base, "", d);
    return d;
  }
  static void DescribeFolder(TPwdFolder& folder, const std::string& indent, std::string& d) {
    for (int32_t i = 0; i < folder.GetItems()->Count(); ++i) {
      TPwdItem* item = folder.GetItems()->GetItem(i);
      if (auto* sub = dynamic_cast<TPwdFolder*>(item)) {
        d += indent + "folder " + sub->Name();
        if (TPwdPermissionsList* p = sub->Permissions()) {
          for (int32_t k = 0; k < p->Count(); ++k) {
            d += " perm " + p->GetItem(k)->Rights() + "/" + p->GetItem(k)->DeniedRights();
          }
        }
        d += "\n";
        DescribeFolder(*sub, indent + "  ", d);
      } else if (auto* rec = dynamic_cast<TPwdPassword*>(item)) {
        d += indent + "record " + Text(*rec, 0) + " " + Text(*rec, 1) + "\n";
      }
    }
  }

  TGuid aliceGuid_{};
  int32_t changeCount_ = 0;
};

TEST_F(PwdBaseFileTest, SaveAndReopenKeepsTheWholeState) {
  const std::string path = Path("family.pwd");
  auto base = MakeFilled(path);
  const std::string before = Describe(*base);
  const TGuid guid = base->Guid();
  base->Save();
  EXPECT_FALSE(base->Modified());
  EXPECT_EQ(base->SaveCounter(), 1u);
  base->Close();
  EXPECT_FALSE(base->IsOpen());
  EXPECT_EQ(base->GetItems()->Count(), 0);
  // Every secret goes with the close, the action-log server's password too.
  EXPECT_EQ(base->GetPassword().size(), 0u);
  EXPECT_EQ(base->GetFilesPassword().size(), 0u);
  EXPECT_EQ(base->GetLoginPassword().size(), 0u);
  EXPECT_EQ(base->GetLogServerPassword().size(), 0u);

  TPwdBase again;
  again.SetFileName(path);
  again.Open(kDbPassword);
  EXPECT_EQ(Describe(again), before);
  EXPECT_EQ(again.Guid(), guid);
  EXPECT_EQ(again.SaveCounter(), 1u);
  EXPECT_EQ(again.UserName(), "Default");
  EXPECT_FALSE(again.Modified());
  EXPECT_FALSE(again.LoadFailed());
  EXPECT_EQ(again.ChangesLog().Count(), changeCount_);
  EXPECT_TRUE(again.FileHeld());
  EXPECT_GT(again.FileDate(), 0.0);
  // The file is private.
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the database file is left in the folder: no temporary file.
  EXPECT_EQ(Listing(), std::vector<std::string>{"family.pwd"});
}

// One object closed and opened again, with and without the password, in turn: its parts (the
// children list, the users, the root's permissions) are emptied and filled again, never left
// with what an earlier read put there.
TEST_F(PwdBaseFileTest, OneObjectOpensAgainAfterEachClose) {
  const std::string path = Path("family.pwd");
  std::string expected;
  {
    auto filled = MakeFilled(path);
    filled->Save();
    expected = Describe(*filled);
  }
  TPwdBase base(TPwdBase::ForFile{});
  base.SetFileName(path);
  TPwdItemsList* const children = base.GetItems();
  for (const std::string& password : {kDbPassword, std::string(), kDbPassword, std::string()}) {
    SCOPED_TRACE(password.empty() ? "plain part" : "with the password");
    // What a new object reads the same way.
    TPwdBase fresh(TPwdBase::ForFile{});
    fresh.SetFileName(path);
    fresh.Open(password);
    base.Open(password);
    EXPECT_EQ(base.GetItems(), children);
    EXPECT_EQ(Describe(base, !password.empty()), Describe(fresh, !password.empty()));
    EXPECT_EQ(base.Users().Count(), password.empty() ? 0 : 2);
    ASSERT_NE(base.Permissions(), nullptr);
    EXPECT_EQ(base.Permissions()->Count(), fresh.Permissions()->Count());
    EXPECT_EQ(base.SessionGuids(), fresh.SessionGuids());
    if (!password.empty()) {
      EXPECT_EQ(Describe(base), expected);
    }
    base.Close();
    EXPECT_EQ(base.GetItems()->Count(), 0);
    EXPECT_EQ(base.SessionGuids(), std::vector<TGuid>{TGuid{}});
  }
}

// Without the password: name, description and the tree's skeleton, nothing encrypted.
TEST_F(PwdBaseFileTest, ReadingWithoutPasswordGivesOnlyThePlainParts) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();

  TPwdBase plain;
  plain.LoadFromFile(path);
  EXPECT_FALSE(plain.IsOpen());
  EXPECT_FALSE(plain.LoadFailed());
  EXPECT_FALSE(plain.FileHeld());
  EXPECT_EQ(plain.Name(), "Family");
  EXPECT_EQ(plain.Description(), "Shared at home");
  ASSERT_EQ(plain.GetItems()->Count(), 2);
  auto* bank = dynamic_cast<TPwdFolder*>(plain.GetItems()->GetItem(0));
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->GetItems()->Count(), 2);  // the skeleton; folder names are encrypted
  EXPECT_EQ(bank->Name(), "");
  EXPECT_EQ(plain.LogServer(), "");
  EXPECT_EQ(plain.GetLogServerPassword().size(), 0u);
  EXPECT_EQ(plain.BackupFolder(), "");
  EXPECT_EQ(plain.ChangesLog().Count(), 0);
  EXPECT_FALSE(plain.RequireLogon());
  const std::string d = Describe(plain);
  EXPECT_EQ(d.find("jdoe"), std::string::npos);
  EXPECT_EQ(d.find("4111"), std::string::npos);
  EXPECT_EQ(d.find("alice"), std::string::npos);
  // No secret appears in the file in the clear.
  const std::string bytes = ReadFile(path);
  for (const char* secret : {"jdoe", "4111", "server secret", "alice", kDbPassword.c_str()}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  }
}

// The database list reads without the password and without the tree: every row before the tree
// answers as a read with the tree does, and a file of many records costs no more than one of a
// few (a damaged tree is found when the database is opened).
TEST_F(PwdBaseFileTest, TheListingReadGivesEverythingBeforeTheTreeAndNothingOfIt) {
  const std::string path = Path("family.pwd");
  {
    auto filled = MakeFilled(path);
    filled->SetConcurrentWrite(true);
    filled->Save();
  }
  TPwdBase whole;
  whole.LoadFromFile(path);
  TPwdBase listed;
  listed.SetReadsPlainTree(false);
  listed.LoadFromFile(path);
  EXPECT_FALSE(listed.LoadFailed());
  EXPECT_EQ(listed.GetItems()->Count(), 0);
  EXPECT_EQ(listed.AllRecords().Count(), 0);
  const auto rows = [](TPwdBase& b) {
    return b.Name() + "|" + b.Description() + "|" + std::to_string(b.Users().Count()) + "|" +
           std::to_string(b.ConcurrentWrite()) + "|" + std::to_string(b.AutoLogonWindowsUser()) +
           "|" + std::to_string(b.LogUserActions()) + "|" + b.LogServer() + "|" +
           std::to_string(b.Options()) + "|" + std::to_string(b.GetFields()->Count()) + "|" +
           std::to_string(b.SaveCounter()) + "|" + GuidToString(b.Guid());
  };
  EXPECT_EQ(rows(listed), rows(whole));
  // Opened with the password, the object reads the whole file as ever.
  listed.Open(kDbPassword);
  TPwdBase full;
  full.SetFileName(path);
  full.Open(kDbPassword);
  EXPECT_EQ(Describe(listed), Describe(full));
  EXPECT_EQ(listed.AllRecords().Count(), 3);
  full.Close();
  listed.Close();
  EXPECT_EQ(listed.GetItems()->Count(), 0);
}

// A file whose status is as it was at the last read, read well after its last change, is the
// one read; any change of the status, a read right after a change, or no read at all asks for
// the save counter.
TEST_F(PwdBaseFileTest, TheFileStatusTellsWhetherTheFileMayHaveChanged) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();
  const auto settled = std::chrono::system_clock::now() + std::chrono::hours(1);
  struct Case {
    const char* name;
    std::function<void()> after_read;
    bool may_have_changed;
  };
  const Case cases[] = {
      {"nothing happened", [] {}, false},
      {"modification time moved",
       [&] {
         const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       true},
      {"saved again", [&] { MakeFilled(path)->Save(); }, true},
      {"removed", [&] { std::filesystem::remove(path); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::filesystem::exists(path)) MakeFilled(path)->Save();
    TPwdBase plain(TPwdBase::ForFile{});
    plain.SetFileName(path);
    EXPECT_TRUE(plain.FileMayHaveChanged()) << "not read yet";
    {
      ManualClock clock(0, settled);
      const ScopedClockOverride use(clock);
      plain.Open({});
    }
    c.after_read();
    EXPECT_EQ(plain.FileMayHaveChanged(), c.may_have_changed);
  }
  // Read right after its last change (the real clock): the times may hide a second save.
  MakeFilled(path)->Save();
  TPwdBase fresh(TPwdBase::ForFile{});
  fresh.SetFileName(path);
  fresh.Open({});
  EXPECT_TRUE(fresh.FileMayHaveChanged());
  // A database object made for its file has the default fields once the file brought none.
  TPwdBase missing(TPwdBase::ForFile{});
  missing.SetFileName(Path("gone.pwd"));
  // Without a password a file that cannot be read still gives a closed object whose name tells
  // why (the database list shows it so).
  missing.Open({});
  EXPECT_TRUE(missing.LoadFailed());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Name().rfind("gone.pwd (", 0), 0u) << missing.Name();
  EXPECT_TRUE(missing.HasOwnFields());
  EXPECT_GT(missing.GetFields()->Count(), 0);
}

TEST_F(PwdBaseFileTest, MissingFileWithoutPasswordOnlyChangesTheName) {
  TPwdBase base;
  base.LoadFromFile(Path("gone.pwd"));
  EXPECT_TRUE(base.LoadFailed());
  EXPECT_EQ(base.Name().rfind("gone.pwd (", 0), 0u) << base.Name();
  EXPECT_NE(base.Name().find("No such file"), std::string::npos) << base.Name();
  EXPECT_FALSE(base.ReadOnly());

  TPwdBase withPassword;
  withPassword.SetFileName(Path("gone.pwd"));
  EXPECT_THROW(withPassword.Open(kDbPassword), Exception);
  EXPECT_FALSE(withPassword.IsOpen());
  EXPECT_FALSE(withPassword.LoadFailed());
}

// "The password is incorrect.", 1 s the first time and 1 s more for each failure within 3 s.
TEST_F(PwdBaseFileTest, WrongPasswordWaitsLongerEachTime) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();
  ManualClock clock(50000);
  ScopedClockOverride use(clock);
  TPwdBase base;
  base.SetFileName(path);
  std::vector<uint64_t> waits;
  for (int i = 0; i < 3; ++i) {
    const uint64_t before = clock.SleptMilliseconds();
    try {
      base.Open("wrong");
      ADD_FAILURE() << "opened with a wrong password";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "The password is incorrect.");
    }
    waits.push_back(clock.SleptMilliseconds() - before);
    EXPECT_FALSE(base.IsOpen());
    EXPECT_FALSE(base.FileHeld());
  }
  EXPECT_EQ(waits, (std::vector<uint64_t>{1000, 2000, 3000}));
  clock.Advance(10000);
  base.Open(kDbPassword);
  EXPECT_TRUE(base.IsOpen());
  EXPECT_EQ(base.Name(), "Family");
}

// A database large enough for its encrypted part to be inflated on a worker while the body is
// read: it reopens whole, and a wrong password or damage deep inside the encrypted part (which
// the reader may meet as nonsense values before the decompressor fails) ends as for a small
// file, in "The password is incorrect." after one delay, with nothing of the file loaded.
TEST_F(PwdBaseFileTest, LargeDatabaseReopensAndFailsLikeASmallOne) {
  const std::string path = Path("large.pwd");
  std::string expected;
  {
    auto base = MakeFilled(path);
    TPwdFolder* many = AddFolder(*base, "Many");
    for (int i = 0; i < 2500; ++i) {
      std::string note;
      for (int k = 0; k < 12; ++k) note += std::to_string((i * 7919 + k * 104729) % 1000003) + " ";
      AddRecord(*many, {{0, "Record " + std::to_string(i)}, {1, note}, {4, note + note}});
    }
    base->Save();
    expected = Describe(*base);
  }
  const std::string good = ReadFile(path);

  // Where the encrypted part starts: behind the 30-byte header, the cipher ids, the plain
  // section's size and zlib stream, the count and the first block's length.
  size_t at = 30 + 1 + static_cast<uint8_t>(good[30]);
  uint32_t plainSize = 0;
  std::memcpy(&plainSize, good.data() + at, 4);
  at += 4;
  {
    std::string plain(plainSize, '\0');
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(good.data() + at));
    z.avail_in = static_cast<uInt>(good.size() - at);
    z.next_out = reinterpret_cast<Bytef*>(plain.data());
    z.avail_out = plainSize;
    ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    at += z.total_in;
    inflateEnd(&z);
  }
  uint32_t count = 0;
  std::memcpy(&count, good.data() + at, 4);
  ASSERT_GT(count, 2 * TCryptStream::kReadAheadThreshold);
  const size_t encrypted = at + 8;

  ManualClock clock(50000);
  ScopedClockOverride use(clock);
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  EXPECT_EQ(Describe(base), expected);
  base.Close();

  struct Case {
    std::string what;
    std::string password;
    double flipAt;  // share of the encrypted part; below 0: no damage
  } cases[] = {{"wrong password", "wrong", -1},
               {"damage half-way", kDbPassword, 0.5},
               {"damage near the end", kDbPassword, 0.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.flipAt >= 0) {
      const auto flip =
          encrypted + static_cast<size_t>(static_cast<double>(good.size() - encrypted) * c.flipAt);
      for (size_t i = 0; i < 32; ++i) bytes[flip + i] = static_cast<char>(bytes[flip + i] ^ 0x5A);
    }
    WriteFile(path, bytes);
    clock.Advance(10000);
    const uint64_t before = clock.SleptMilliseconds();
    try {
      base.Open(c.password);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "The password is incorrect.");
    }
    EXPECT_EQ(clock.SleptMilliseconds() - before, 1000u);
    EXPECT_FALSE(base.IsOpen());
    EXPECT_EQ(base.GetItems()->Count(), 0);
  }
}

// Records whose values hold megabytes are protected on worker threads while the tree is read:
// each record comes back with the very protected values it was saved with (none left in clear,
// none encrypted twice), and damage met late, while the workers protect, leaves nothing loaded.
TEST_F(PwdBaseFileTest, RecordsProtectedWhileReadComeBackAsSaved) {
  const std::string path = Path("many.pwd");
  std::vector<SecureBuffer> saved;
  {
    auto base = MakeFilled(path);
    TPwdFolder* many = AddFolder(*base, "Many");
    size_t values = 0;
    for (int i = 0; values < 3 * kMemParallelBatchBytes; ++i) {
      const std::string note(static_cast<size_t>(100 + i % 400), static_cast<char>('a' + i % 26));
      TPwdPassword* record =
          AddRecord(*many, {{0, "Record " + std::to_string(i)}, {4, note}, {8, "pw" + note}});
      values += 2 * note.size();
      saved.push_back(record->GetPackedValues());
    }
    base->Save();
  }
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  TPwdItem* last = base.GetItems()->GetItem(base.GetItems()->Count() - 1);
  TPwdItemsList& items = *static_cast<TPwdFolder*>(last)->GetItems();
  ASSERT_EQ(static_cast<size_t>(items.Count()), saved.size());
  for (int32_t i = 0; i < items.Count(); ++i) {
    auto* record = static_cast<TPwdPassword*>(items.GetItem(i));
    ASSERT_EQ(record->GetPackedValues().view(), saved[static_cast<size_t>(i)].view()) << i;
  }
  base.Close();

  std::string bytes = ReadFile(path);
  const size_t flip = bytes.size() - bytes.size() / 10;
  for (size_t i = 0; i < 32; ++i) bytes[flip + i] = static_cast<char>(bytes[flip + i] ^ 0x5A);
  WriteFile(path, bytes);
  ManualClock clock(50000);
  ScopedClockOverride use(clock);
  EXPECT_THROW(base.Open(kDbPassword), Exception);
  EXPECT_FALSE(base.IsOpen());
  EXPECT_EQ(base.GetItems()->Count(), 0);
}

TEST_F(PwdBaseFileTest, EmptyPasswordIsNotSaved) {
  TPwdBase base;
  base.SetFileName(Path("new.pwd"));
  try {
    base.Save();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Empty password.");
  }
  EXPECT_TRUE(Listing().empty());
}

// A held file stays held across saves; another writer is refused all the time.
TEST_F(PwdBaseFileTest, HeldFileStaysHeldAfterSave) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  ASSERT_TRUE(base.FileHeld());
  EXPECT_TRUE(SharedFile::WouldConflict(path, FileAccess::ReadWrite, FileShare::DenyWrite));
  for (int i = 0; i < 2; ++i) {
    base.SetDescription("round " + std::to_string(i));
    base.Save();
    EXPECT_TRUE(base.FileHeld());
    EXPECT_FALSE(base.ReadOnly());
    EXPECT_TRUE(SharedFile::WouldConflict(path, FileAccess::ReadWrite, FileShare::DenyWrite));
    EXPECT_FALSE(SharedFile::WouldConflict(path, FileAccess::Read, FileShare::DenyNone));
  }
  EXPECT_EQ(base.SaveCounter(), 3u);
  base.Close();
  EXPECT_FALSE(SharedFile::WouldConflict(path, FileAccess::ReadWrite, FileShare::DenyWrite));
}

// A database file with a second hard link is rewritten in place: both names read every save,
// the database keeps holding the one file, and a failure in the middle of the rewrite keeps
// the whole new content beside it while the database stays modified.
TEST_F(PwdBaseFileTest, AHardLinkedFileIsRewrittenInPlaceAndStaysHeld) {
  const std::string path = Path("family.pwd");
  const std::string other = Path("family-link.pwd");
  MakeFilled(path)->Save();
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  ASSERT_TRUE(base.FileHeld());
  base.SetDescription("through both names");
  base.Save();
  EXPECT_EQ(base.LastSave().method, SafeSaveMethod::RewrittenInPlace);
  EXPECT_EQ(ReadFile(other), ReadFile(path));
  EXPECT_TRUE(base.FileHeld());
  EXPECT_TRUE(SharedFile::WouldConflict(other, FileAccess::ReadWrite, FileShare::DenyWrite));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"family-link.pwd", "family.pwd"}));

  base.SetDescription("cut short");
  base.SetModified(true);
  base.SetSaveStepFault(
      [](SafeSaveStep step) { return step == SafeSaveStep::RewriteInPlace ? ENOSPC : 0; });
  EXPECT_THROW(base.Save(), SafeSaveError);
  base.SetSaveStepFault(nullptr);
  EXPECT_TRUE(base.Modified());
  const std::vector<std::string> listing = Listing();
  ASSERT_EQ(listing.size(), 3u) << "the new content is kept beside the file";
  base.Save();
  EXPECT_EQ(base.LastSave().method, SafeSaveMethod::RewrittenInPlace);
  base.Close();
  TPwdBase again;
  again.SetFileName(other);
  again.Open(kDbPassword);
  EXPECT_EQ(again.Description(), "cut short");
}

// A shared database never holds its file, and a save refreshes the file date.
TEST_F(PwdBaseFileTest, ConcurrentWriteDatabaseDoesNotHoldItsFile) {
  const std::string path = Path("shared.pwd");
  {
    auto filled = MakeFilled(path);
    filled->SetConcurrentWrite(true);
    filled->Save();
    EXPECT_FALSE(filled->FileHeld());
  }
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  EXPECT_TRUE(base.ConcurrentWrite());
  EXPECT_FALSE(base.FileHeld());
  base.SetFileDate(0);
  base.Save();
  EXPECT_FALSE(base.FileHeld());
  EXPECT_GT(base.FileDate(), 0.0);
}

// Another holder: about 300 ms of retries, then read-only with reason 1.
TEST_F(PwdBaseFileTest, FileHeldElsewhereOpensReadOnly) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();
  SharedFile other = SharedFile::Open(path, FileAccess::ReadWrite, FileShare::DenyWrite);
  ManualClock clock(1000);
  ScopedClockOverride use(clock);
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  EXPECT_TRUE(base.IsOpen());
  EXPECT_TRUE(base.ReadOnly());
  EXPECT_EQ(base.ReadOnlyReason(), 1);
  EXPECT_FALSE(base.FileHeld());
  EXPECT_EQ(clock.SleptMilliseconds(), 300u);
  EXPECT_EQ(base.Name(), "Family");
  base.SetReadOnly(false);
  EXPECT_EQ(base.ReadOnlyReason(), 0);
  // Once the other holder is gone, the file can be held again.
  other.Close();
  EXPECT_TRUE(base.AcquireFile());
  EXPECT_TRUE(base.FileHeld());
}

// A save of a read-only database takes the file again only when the reason was the file: read
// -only because another program held it, it becomes writable and held once that program has
// let go; read-only because the session may change nothing (set by the workspace), it stays so
// and leaves the file to other writers.
TEST_F(PwdBaseFileTest, SaveOfReadOnlyDatabaseKeepsOrClearsTheReason) {
  struct Case {
    uint8_t reason;
    bool readOnlyAfter;
    bool heldAfter;
  };
  for (const Case c :
       {Case{kReadOnlyFileHeld, false, true}, Case{kReadOnlyNoRights, true, false}}) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    const std::string path = Path("reason" + std::to_string(c.reason) + ".pwd");
    MakeFilled(path)->Save();
    ManualClock clock(1000);
    ScopedClockOverride use(clock);
    TPwdBase base;
    base.SetFileName(path);
    if (c.reason == kReadOnlyFileHeld) {
      SharedFile other = SharedFile::Open(path, FileAccess::ReadWrite, FileShare::DenyWrite);
      base.Open(kDbPassword);
    } else {
      base.Open(kDbPassword);
      // What the workspace does for a session without any right to change.
      base.ReleaseFile();
      base.SetReadOnly(true);
      base.SetReadOnlyReason(kReadOnlyNoRights);
    }
    ASSERT_TRUE(base.ReadOnly());
    ASSERT_EQ(base.ReadOnlyReason(), c.reason);
    base.SetFileDate(0);
    base.Save();
    EXPECT_EQ(base.ReadOnly(), c.readOnlyAfter);
    EXPECT_EQ(base.ReadOnlyReason(), c.readOnlyAfter ? c.reason : 0);
    EXPECT_EQ(base.FileHeld(), c.heldAfter);
    EXPECT_EQ(SharedFile::WouldConflict(path, FileAccess::ReadWrite, FileShare::DenyWrite),
              c.heldAfter);
    EXPECT_GT(base.FileDate(), 0.0);
    EXPECT_EQ(base.SaveCounter(), 2u);
  }
}

// Every step of a save failing, and a full disk at each write: on disk there is always the
// old database or the new one, complete; the error names the file that holds it, and no
// temporary file is left behind.
TEST_F(PwdBaseFileTest, FailingSaveLeavesAWholeCopy) {
  const std::string path = Path("family.pwd");
  auto base = MakeFilled(path);
  base->Save();
  const std::string oldBytes = ReadFile(path);

  // How many writes a save makes.
  int writes = 0;
  base->SetSaveWriteFault([&writes]() {
    ++writes;
    return 0;
  });
  base->SetDescription("counting");
  base->Save();
  base->SetSaveWriteFault(nullptr);
  ASSERT_GE(writes, 1);

  struct Case {
    std::string what;
    SafeSaveStep step;
    int writeIndex;  // -1: a step fault
    int error;
  };
  std::vector<Case> cases = {
      {"create", SafeSaveStep::CreateTemporary, -1, EACCES},
      {"write", SafeSaveStep::Write, -1, EIO},
      {"flush", SafeSaveStep::Flush, -1, EIO},
      {"close", SafeSaveStep::Close, -1, EIO},
      {"rename", SafeSaveStep::Replace, -1, EXDEV},
      {"folder flush", SafeSaveStep::FlushFolder, -1, EIO},
  };
  for (int i = 0; i < writes; ++i) {
    cases.push_back({"full disk at write " + std::to_string(i), SafeSaveStep::Write, i, ENOSPC});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string current = ReadFile(path);
    base->SetDescription("attempt " + c.what);
    base->SetModified(true);
    const std::string expectedNew = "attempt " + c.what;
    const uint32_t counter = base->SaveCounter();
    int seen = 0;
    if (c.writeIndex < 0) {
      base->SetSaveStepFault([&c](SafeSaveStep step) { return step == c.step ? c.error : 0; });
    } else {
      base->SetSaveWriteFault([&c, &seen]() { return seen++ == c.writeIndex ? c.error : 0; });
    }
    std::string message;
    try {
      base->Save();
      ADD_FAILURE() << "save did not fail";
    } catch (const SafeSaveError& e) {
      message = e.what();
    }
    base->SetSaveStepFault(nullptr);
    base->SetSaveWriteFault(nullptr);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(SystemErrorText(c.error)), std::string::npos) << message;
    EXPECT_EQ(Listing(), std::vector<std::string>{"family.pwd"});
    // Whatever is on disk opens completely.
    const std::string now = ReadFile(path);
    TPwdBase check;
    check.SetFileName(path);
    check.LoadFromFile();  // plain parts, without holding
    EXPECT_FALSE(check.LoadFailed()) << check.Name();
    if (c.step == SafeSaveStep::FlushFolder) {
      EXPECT_NE(now, current);  // the new copy is in place
      EXPECT_EQ(check.Description(), expectedNew);
      EXPECT_NE(message.find("new copy"), std::string::npos) << message;
    } else {
      EXPECT_EQ(now, current);
      EXPECT_TRUE(base->Modified());
      EXPECT_EQ(base->SaveCounter(), counter);
      EXPECT_NE(message.find("previous copy is kept in " + path), std::string::npos) << message;
    }
    EXPECT_TRUE(base->FileHeld());
    EXPECT_TRUE(SharedFile::WouldConflict(path, FileAccess::ReadWrite, FileShare::DenyWrite));
  }
  // And a save afterwards works.
  base->Save();
  base->Close();
  TPwdBase again;
  again.SetFileName(path);
  again.Open(kDbPassword);
  EXPECT_EQ(again.Description(), "attempt full disk at write " + std::to_string(writes - 1));
  (void)oldBytes;
}

// A read-only database (another program holds the file) is not saved past that hold: ten tries
// 200 ms apart, then the sharing error; the file is untouched.
TEST_F(PwdBaseFileTest, SaveRespectsAnotherHolder) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();
  const std::string before = ReadFile(path);
  SharedFile other = SharedFile::Open(path, FileAccess::ReadWrite, FileShare::DenyWrite);
  ManualClock clock(1000);
  ScopedClockOverride use(clock);
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  ASSERT_TRUE(base.ReadOnly());
  const uint64_t slept = clock.SleptMilliseconds();
  base.SetModified(true);
  EXPECT_THROW(base.Save(), SharingViolation);
  EXPECT_EQ(clock.SleptMilliseconds() - slept, 9u * 200u);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(Listing(), std::vector<std::string>{"family.pwd"});
  EXPECT_TRUE(base.Modified());
  // Once the holder is gone the save goes through and the database holds its file.
  other.Close();
  base.Save();
  EXPECT_TRUE(base.FileHeld());
  EXPECT_FALSE(base.ReadOnly());
}

// A damaged body read without the password: the name tells the error once, the tree is empty
// and the default user is back; with the password the error is raised.
TEST_F(PwdBaseFileTest, DamagedFileShowsItsErrorInTheName) {
  const std::string path = Path("family.pwd");
  MakeFilled(path)->Save();
  const std::string bytes = ReadFile(path);
  WriteFile(path, bytes.substr(0, 40));
  TPwdBase plain;
  plain.LoadFromFile(path);
  EXPECT_TRUE(plain.LoadFailed());
  EXPECT_EQ(plain.Name().rfind("family.pwd (", 0), 0u) << plain.Name();
  EXPECT_EQ(plain.GetItems()->Count(), 0);
  ASSERT_EQ(plain.Users().Count(), 1);
  EXPECT_EQ(plain.Users().GetItem(0)->Name(), "Default");
  const std::string first = plain.Name();
  plain.LoadFromFile();  // already marked not loaded: the message is not added again
  EXPECT_EQ(plain.Name().find(") ("), std::string::npos) << plain.Name();

  TPwdBase withPassword;
  withPassword.SetFileName(path);
  EXPECT_THROW(withPassword.Open(kDbPassword), Exception);
  EXPECT_FALSE(withPassword.IsOpen());
  EXPECT_FALSE(withPassword.FileHeld());
}

// A reload logs the current user on again; when that user is gone from the file, the loader
// closes the database and the open returns normally with a closed database.
TEST_F(PwdBaseFileTest, ReloadWithoutTheSessionUserClosesTheDatabase) {
  const std::string path = Path("shared.pwd");
  {
    auto filled = MakeFilled(path);
    filled->SetConcurrentWrite(true);
    filled->Save();
  }
  TPwdBase first;
  first.SetFileName(path);
  first.Open(kDbPassword);
  first.Login(aliceGuid_);
  ASSERT_EQ(first.UserName(), "alice");
  first.SetReloading(true);
  first.Open(kDbPassword);  // alice is still there
  EXPECT_EQ(first.UserName(), "alice");

  TPwdBase second;
  second.SetFileName(path);
  second.Open(kDbPassword);
  ASSERT_FALSE(second.ReadOnly());
  second.Users().Delete(second.Users().IndexOf(second.Users().FindByGuid(aliceGuid_)));
  second.Save();

  first.Open(kDbPassword);
  first.SetReloading(false);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_FALSE(first.FileHeld());
  EXPECT_EQ(first.GetItems()->Count(), 0);
  EXPECT_FALSE(first.LoadFailed());
}

// The change log and the custom icons of a database come from its file on every open, and a
// file that holds none of them empties what an earlier open had read. A database only listed
// (read without its password) still answers for both.
TEST_F(PwdBaseFileTest, ReopeningReadsTheChangeLogAndIconsTheFileHoldsNow) {
  const std::string path = Path("shared.pwd");
  {
    auto filled = MakeFilled(path);
    filled->Icons().Add("ICO-32", "ICO-24", nullptr);
    filled->SetConcurrentWrite(true);
    filled->Save();
  }
  TPwdBase listed;
  listed.LoadFromFile(path);
  EXPECT_EQ(std::as_const(listed).Icons().GetCount(), 0);
  EXPECT_EQ(listed.ChangesLog().Count(), 0);

  TPwdBase first;
  first.SetFileName(path);
  first.Open(kDbPassword);
  ASSERT_EQ(first.ChangesLog().Count(), changeCount_);
  ASSERT_EQ(std::as_const(first).Icons().GetCount(), 1);
  EXPECT_EQ(first.Icons().GetIcon1(0), "ICO-32");

  TPwdBase second;
  second.SetFileName(path);
  second.Open(kDbPassword);
  ASSERT_FALSE(second.ReadOnly());
  second.ChangesLog().Clear();
  second.Icons().Clear();
  second.SetModified(true);
  second.Save();

  first.Open(kDbPassword);
  EXPECT_EQ(first.ChangesLog().Count(), 0);
  EXPECT_EQ(std::as_const(first).Icons().GetCount(), 0);
  // Closing forgets both; they are read again with the password.
  first.Close();
  first.Open(kDbPassword);
  EXPECT_EQ(first.ChangesLog().Count(), 0);
  second.Close();
  second.Open(kDbPassword);
  EXPECT_EQ(second.Icons().GetCount(), 0);
}

// A session without rights at the root but "U" on one folder with its own permissions may
// modify; read-only, it may not. Records collected for it are those it may see.
TEST_F(PwdBaseFileTest, CanModifyAndCollectRecordsFollowTheSession) {
  const std::string path = Path("family.pwd");
  auto base = MakeFilled(path);
  TPwdBaseUser* bob = base->Users().AddNew();
  bob->SetName("bob");
  bob->SetRights("-");
  const TGuid bobGuid = bob->Guid();
  auto* bank = dynamic_cast<TPwdFolder*>(base->GetItems()->GetItem(0));
  ASSERT_NE(bank, nullptr);
  bank->Edit();
  bank->SetInheritPermissions(false);
  // The folder's own list starts as a copy of the root's; bob gets "U" in it.
  for (int32_t k = 0; k < bank->Permissions()->Count(); ++k) {
    if (bank->Permissions()->GetItem(k)->Guid() == bobGuid) {
      bank->Permissions()->GetItem(k)->SetRights("U");
    }
  }
  bank->Post();
  base->Save();

  EXPECT_TRUE(base->CanModify());  // the default user administers
  base->CollectRecords(nullptr);
  EXPECT_EQ(base->Records().Count(), 3);
  base->CollectRecords([](TPwdPassword& r) { return Text(r, 0) == "Mail"; });
  EXPECT_EQ(base->Records().Count(), 1);

  base->Login(bobGuid);
  ASSERT_EQ(base->UserName(), "bob");
  EXPECT_TRUE(base->CanModify());
  EXPECT_FALSE(base->HasRight("IUD", false));
  // Records whose permissions name nobody of the session are not collected: alice's folder.
  base->CollectRecords(nullptr);
  for (TPwdItem* item : base->Records().Items()) {
    EXPECT_NE(Text(*static_cast<TPwdPassword*>(item), 0), "Visa");
  }
  base->SetReadOnly(true);
  EXPECT_FALSE(base->CanModify());
}

TEST_F(PwdBaseFileTest, AttachmentPasswordDefaultsToTheDatabasePassword) {
  TPwdBase base;
  base.SetPassword(kDbPassword);
  const SecureBuffer files = base.GetFilesPassword();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(files.data()), files.size()), kDbPassword);
  EXPECT_EQ(base.GetFilesCryptAlgorithms(), base.CryptAlgorithms());
}

TEST_F(PwdBaseFileTest, SaveCounterGrowsAndVersionIsAlways230) {
  const std::string path = Path("count.pwd");
  auto base = MakeFilled(path);
  for (uint32_t i = 1; i <= 3; ++i) {
    base->Save();
    EXPECT_EQ(base->SaveCounter(), i);
    const std::string bytes = ReadFile(path);
    uint16_t major = 0, minor = 9;
    uint32_t counter = 0;
    std::memcpy(&major, bytes.data() + 6, 2);
    std::memcpy(&minor, bytes.data() + 8, 2);
    std::memcpy(&counter, bytes.data() + 26, 4);
    EXPECT_EQ(major, 230);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(counter, i);
  }
}

TEST_F(PwdBaseFileTest, EmptyDatabaseSavesAndLoads) {
  const std::string path = Path("empty.pwd");
  {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDbPassword);
    base.Save();
  }
  TPwdBase again;
  again.SetFileName(path);
  again.Open(kDbPassword);
  EXPECT_EQ(again.GetItems()->Count(), 0);
  EXPECT_EQ(again.Users().Count(), 1);
  EXPECT_EQ(again.UserName(), "Default");
}

// The log-server password is protected in memory; the action log fails closed.
TEST_F(PwdBaseFileTest, ActionLogHook) {
  TPwdBase base;
  base.SetLogServerPassword("log secret");
  const SecureBuffer clear = base.GetLogServerPassword();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(clear.data()), clear.size()), "log secret");
  EXPECT_EQ(ActionNameIndex(kLogActionPrinting), 10);
  EXPECT_TRUE(LogUserAction(base, kLogActionPrinting));  // not logging: goes on
  base.SetLogUserActions(true);
  EXPECT_FALSE(LogUserAction(base, kLogActionPrinting));  // no client: does not go on
  int calls = 0;
  EngineRunState().LogUserActionProc = [&calls](TPwdBase&, int32_t action, const TGuid*, int32_t,
                                                const TGuid*, const std::string*,
                                                const std::string&) {
    ++calls;
    return action == kLogActionPrinting;
  };
  EXPECT_TRUE(LogUserAction(base, kLogActionPrinting));
  EXPECT_FALSE(LogUserAction(base, kLogActionPasswordCopied));
  EngineRunState().LogUserActionProc = nullptr;
  EXPECT_EQ(calls, 2);
  // Close drops the client.
  struct Client : TPwdLogClient {
    explicit Client(bool& gone) : gone_(gone) {}
    ~Client() override { gone_ = true; }
    bool& gone_;
  };
  bool gone = false;
  base.SetLogClient(std::make_unique<Client>(gone));
  base.Close();
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace pelorin::file_testing
