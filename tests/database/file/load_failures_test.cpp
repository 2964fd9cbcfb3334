// Loads that fail: a file of a newer version, a damaged or cut file, a plain section larger
// than any file holds. A failed load never leaves an empty database that could be saved over
// the file, and its error says what is wrong with which file.
#include <zlib.h>

#include "database/file/database_damaged.h"
#include "database/items/pwd_password.h"
#include "database/support/attachments_test_support.h"
#include "database/support/database_file_test_support.h"
#include "platform/text_time/clock.h"

namespace pelorin::file_testing {
namespace {

class LoadFailuresTest : public DatabaseFileTest {
 protected:
  // Retries and the wrong-password delay wait on this clock, never for real.
  ManualClock clock_{50000};
  ScopedClockOverride useClock_{clock_};

  // A shared database with two records and three attachments, saved to `path`.
  void SaveShared(const std::string& path) {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDbPassword);
    base.Archive().SetFilesKey(kDbPassword, kCipherIds);
    base.SetConcurrentWrite(true);
    TPwdFolder* bank = AddFolder(base, "Bank");
    TPwdPassword* first = AddRecord(*bank, {{0, "Main account"}, {1, "jdoe"}});
    TPwdPassword* second = AddRecord(*bank, {{0, "Savings"}});
    first->Edit();
    attachment_testing::Attach(*first, "a.txt", "first attachment");
    attachment_testing::Attach(*first, "b.txt", "second attachment");
    first->Post();
    second->Edit();
    attachment_testing::Attach(*second, "c.txt", "third attachment");
    second->Post();
    base.Save();
  }
  // A file of version 2.31, which this program does not read.
  std::string NewerVersionFile() {
    OldFileFixture f;
    f.major = 231;
    return WriteOldFile(f, kDbPassword);
  }
};

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Another program replaced a shared database's file with one of a newer version: the reload
// fails and closes the database, and nothing saves the empty database over the newer file.
TEST_F(LoadFailuresTest, ANewerFileFoundOnReloadIsNeverOverwritten) {
  const std::string path = Path("shared.pwd");
  SaveShared(path);
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  ASSERT_EQ(base.AllRecords().Count(), 2);
  ASSERT_TRUE(base.LockDatabase(1));

  const std::string newer = NewerVersionFile();
  WriteFile(path, newer);
  EXPECT_EQ(MessageOf([&] { (void)base.ReloadIfChangedByOthers(); }),
            "Unsupported database version: 2.31");
  EXPECT_FALSE(base.IsOpen());
  EXPECT_FALSE(base.Reloading());
  EXPECT_TRUE(base.LoadFailed());
  EXPECT_NE(MessageOf([&] { base.Save(); }), "");
  // Even with a password set again the empty database is refused.
  base.SetPassword(kDbPassword);
  EXPECT_EQ(MessageOf([&] { base.Save(); }),
            "The database could not be loaded from its file and is not saved over it.\r" + path);
  EXPECT_EQ(ReadFile(path), newer);
}

// Opening such a file with the password fails like any other failed open: closed, the reason
// raised and shown in the name. Read without a password (the database list) it only names the
// version, and a save of that object is refused too.
TEST_F(LoadFailuresTest, ANewerFileIsNotOpenedAndNotSavedOver) {
  const std::string path = Path("newer.pwd");
  const std::string newer = NewerVersionFile();
  WriteFile(path, newer);
  TPwdBase opened;
  opened.SetFileName(path);
  EXPECT_EQ(MessageOf([&] { opened.Open(kDbPassword); }), "Unsupported database version: 2.31");
  EXPECT_FALSE(opened.IsOpen());
  EXPECT_EQ(opened.Name(), "newer.pwd (Unsupported database version: 2.31)");

  TPwdBase listed;
  listed.LoadFromFile(path);
  ASSERT_TRUE(listed.LoadFailed());
  listed.SetPassword(kDbPassword);
  AddFolder(listed, "New");
  EXPECT_EQ(MessageOf([&] { listed.Save(); }),
            "The database could not be loaded from its file and is not saved over it.\r" + path);
  EXPECT_EQ(ReadFile(path), newer);
  EXPECT_EQ(Listing(), std::vector<std::string>{"newer.pwd"});
}

bool SaysDamaged(const std::string& message, const std::string& path) {
  return message.rfind(kDatabaseDamaged, 0) == 0 && message.size() > path.size() &&
         message.compare(message.size() - path.size() - 1, std::string::npos, "\r" + path) == 0;
}

// A file shorter than its header, opened with the password: damaged, and the message names the
// file (the listing, without the password, raises the same).
TEST_F(LoadFailuresTest, AFileShorterThanItsHeaderIsDamagedByName) {
  const std::string path = Path("short.pwd");
  {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDbPassword);
    base.Save();
  }
  const std::string bytes = ReadFile(path);
  for (size_t size = 0; size < 10; ++size) {
    SCOPED_TRACE(size);
    WriteFile(path, bytes.substr(0, size));
    TPwdBase opened;
    opened.SetFileName(path);
    const std::string message = MessageOf([&] { opened.Open(kDbPassword); });
    EXPECT_TRUE(SaysDamaged(message, path)) << message;
    EXPECT_FALSE(opened.IsOpen());
    TPwdBase listed;
    EXPECT_TRUE(SaysDamaged(MessageOf([&] { listed.LoadFromFile(path); }), path));
  }
}

// A database of many records (its encrypted part spans many blocks and is inflated on a
// worker) and a small one (one block), each cut at 30, 60, 90 and 99 % and at each offset of a
// cipher block near the end: with the right password the file is damaged, at once. A wrong
// password still is one, after its delay, unless the cut shows before any key is tried (the
// length of the first block stands in the clear).
TEST_F(LoadFailuresTest, ACutFileIsDamagedNotAWrongPassword) {
  const struct {
    int records;
    bool cutShowsWithoutKey;
  } databases[] = {{20, true}, {4000, false}};
  for (const auto& [records, cutShowsWithoutKey] : databases) {
    SCOPED_TRACE(records);
    const std::string path = Path("cut.pwd");
    {
      TPwdBase base;
      base.SetFileName(path);
      base.SetPassword(kDbPassword);
      TPwdFolder* folder = AddFolder(base, "Accounts");
      for (int i = 0; i < records; ++i) {
        // Values that hardly compress, so that the part is large.
        AddRecord(*folder, {{0, "Account " + std::to_string(i * 7919u % 10007)},
                            {4, std::to_string(i * 2654435761u) + std::to_string(i * 40503u)}});
      }
      base.Save();
    }
    const std::string bytes = ReadFile(path);
    std::vector<size_t> cuts;
    for (const size_t percent : {30, 60, 90, 99}) cuts.push_back(bytes.size() * percent / 100);
    for (size_t k = 1; k <= 16; ++k) cuts.push_back(bytes.size() * 97 / 100 + k);
    for (const size_t cut : cuts) {
      SCOPED_TRACE(cut);
      WriteFile(path, bytes.substr(0, cut));
      for (const bool right : {true, false}) {
        clock_.Advance(10000);
        const uint64_t slept = clock_.SleptMilliseconds();
        TPwdBase base;
        base.SetFileName(path);
        const std::string message = MessageOf([&] { base.Open(right ? kDbPassword : "wrong"); });
        EXPECT_FALSE(base.IsOpen());
        if (right || cutShowsWithoutKey) {
          EXPECT_TRUE(SaysDamaged(message, path)) << message;
          EXPECT_EQ(clock_.SleptMilliseconds() - slept, 0u);
        } else {
          EXPECT_EQ(message, kPasswordIncorrect);
          EXPECT_EQ(clock_.SleptMilliseconds() - slept, 1000u);
        }
      }
    }
  }
}

// A container that names no cipher is no database: damaged, not a wrong password.
TEST_F(LoadFailuresTest, NoCipherIsDamagedNotAWrongPassword) {
  const std::string path = Path("nocipher.pwd");
  {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDbPassword);
    AddRecord(base, {{0, "Mail"}});
    base.Save();
  }
  std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes[30], 1);  // one cipher stage, right behind the 30-byte header
  bytes[30] = 0;
  WriteFile(path, bytes);
  TPwdBase base;
  base.SetFileName(path);
  const std::string message = MessageOf([&] { base.Open(kDbPassword); });
  EXPECT_EQ(message, "The database is damaged (it names no cipher).\r" + path);
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
  // Nor is such a database written.
  TPwdBase clear;
  clear.SetFileName(Path("clear.pwd"));
  clear.SetPassword(kDbPassword);
  clear.SetCryptAlgorithms("");
  EXPECT_EQ(MessageOf([&] { clear.Save(); }), "The database has no cipher to encrypt it with.");
  EXPECT_NE(::access(Path("clear.pwd").c_str(), F_OK), 0);
}

// The zlib stream of `size` zero bytes.
std::string DeflatedZeros(size_t size) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    const size_t piece = std::min(left, zeros.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(piece);
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A small file whose plain section inflates far beyond what it could hold, or beyond the size
// it states: read without a password (as the database list reads every file), it is damaged
// before much is inflated; with the password the error names the file.
TEST_F(LoadFailuresTest, APlainSectionBeyondWhatTheFileHoldsIsDamaged) {
  const std::string path = Path("bomb.pwd");
  const size_t inflated = size_t{80} << 20;
  const std::string bomb = DeflatedZeros(inflated);
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  const struct {
    const char* name;
    uint32_t stated;
  } cases[] = {
      {"states what it inflates to", static_cast<uint32_t>(inflated)},
      {"inflates beyond what it states", 64},
      {"states 2 GiB", 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    {
      TStdMemoryStream out;
      WriteHeader(out, NewGuid(), 1);
      const uint8_t cascade[] = {1, 9};
      out.WriteBuffer(cascade, sizeof cascade);
      out.WriteValue<uint32_t>(c.stated);
      out.WriteBuffer(bomb.data(), bomb.size());
      file = Bytes(out);
    }
    WriteFile(path, file);
    TPwdBase listed;
    listed.LoadFromFile(path);
    EXPECT_TRUE(listed.LoadFailed());
    EXPECT_EQ(listed.Name().rfind(std::string("bomb.pwd (") + kDatabaseDamaged, 0), 0u)
        << listed.Name();
    TPwdBase opened;
    opened.SetFileName(path);
    const std::string message = MessageOf([&] { opened.Open(kDbPassword); });
    EXPECT_TRUE(SaysDamaged(message, path)) << message;
  }
}

}  // namespace
}  // namespace pelorin::file_testing
