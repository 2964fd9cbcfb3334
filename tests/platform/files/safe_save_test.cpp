#include "platform/files/safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/files/file_share.h"
#include "platform/files/locked_update.h"
#include "platform/files/rewrite_in_place.h"
#include "platform/files/save_leftovers.h"
#include "platform/files/temp_file.h"
#include "platform/support/platform_test_env.h"
#include "platform/text_time/clock.h"
#include "support/small_file_system.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class SafeSaveTest : public PlatformTest {
 protected:
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    DIR* dir = ::opendir(data_.c_str());
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }
};

// A fault at every step: afterwards the target holds one whole copy, the old one before the
// rename, the new one from the rename on; no temporary file is left; the error names the file.
TEST_F(SafeSaveTest, SurvivesAFaultAtEveryStep) {
  const SafeSaveStep steps[] = {SafeSaveStep::CreateTemporary, SafeSaveStep::Write,
                                SafeSaveStep::Flush,           SafeSaveStep::Close,
                                SafeSaveStep::Replace,         SafeSaveStep::FlushFolder};
  const std::string target = data_ + "/base.dat";
  const std::string old_content(100000, 'o');
  const std::string new_content(150000, 'n');
  for (const bool existed : {true, false}) {
    for (const SafeSaveStep fault : steps) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) +
                   (existed ? " over a file" : " new file"));
      ::unlink(target.c_str());
      if (existed) WriteFile(target, old_content);
      SafeSaveOptions options;
      options.fault_injector = [fault](SafeSaveStep step) { return step == fault ? ENOSPC : 0; };
      bool new_in_place = false;
      std::string message;
      try {
        SaveFileSafely(target, new_content, options);
        ADD_FAILURE() << "the fault was not reported";
      } catch (const SafeSaveError& error) {
        new_in_place = error.NewContentInPlace();
        message = error.Message();
      }
      const bool after_rename = fault == SafeSaveStep::FlushFolder;
      EXPECT_EQ(new_in_place, after_rename);
      EXPECT_NE(message.find(target), std::string::npos) << message;
      EXPECT_EQ(Occurrences(message, "No space left on device"), 1u) << message;
      if (after_rename) {
        EXPECT_EQ(ReadFile(target), new_content);
      } else if (existed) {
        EXPECT_EQ(ReadFile(target), old_content);
        EXPECT_NE(message.find("the previous copy is kept"), std::string::npos) << message;
      } else {
        EXPECT_FALSE(FileExists(target));
      }
      EXPECT_EQ(FolderEntries().size(), FileExists(target) ? 1u : 0u) << "no temporary file left";
    }
  }
}

// The same table for a save that rewrites the file in place (here because the file has a second
// hard link). A fault before the rewrite keeps the old content; one during the rewrite leaves
// the target damaged and the new content whole in the recovery copy beside it, which the
// message names; from the flushed rewrite on both names read the new content. Whatever the
// fault left, the next open finishes the save from the copy or finds nothing to do, and no copy
// stays.
TEST_F(SafeSaveTest, ARewriteInPlaceSurvivesAFaultAtEveryStep) {
  struct Case {
    SafeSaveStep fault;
    const char* target_holds;  // "old", "new" or "damaged"
    bool copy_kept;
    bool reported;
    bool new_in_place;
  };
  const Case cases[] = {
      {SafeSaveStep::CreateTemporary, "old", false, true, false},
      {SafeSaveStep::Write, "old", false, true, false},
      {SafeSaveStep::Flush, "old", false, true, false},
      {SafeSaveStep::RecordRewrite, "old", false, true, false},
      {SafeSaveStep::Close, "old", false, true, false},
      {SafeSaveStep::RewriteInPlace, "damaged", true, true, false},
      {SafeSaveStep::FlushTarget, "new", true, true, false},
      // The copy could not be removed: the save is done all the same.
      {SafeSaveStep::RemoveCopy, "new", true, false, false},
      {SafeSaveStep::FlushFolder, "new", false, true, true},
  };
  const std::string target = data_ + "/base.dat";
  const std::string link = data_ + "/other-name.dat";
  const std::string old_content(100000, 'o');
  const std::string new_content(150000, 'n');
  auto copies = [&] {
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries()) {
      if (data_ + "/" + name != target && data_ + "/" + name != link) names.push_back(name);
    }
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    for (const std::string& name : FolderEntries()) ::unlink((data_ + "/" + name).c_str());
    WriteFile(target, old_content);
    ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
    SafeSaveOptions options;
    options.fault_injector = [&c](SafeSaveStep step) { return step == c.fault ? ENOSPC : 0; };
    std::string message;
    bool new_in_place = false;
    try {
      EXPECT_EQ(SaveFileSafely(target, new_content, options).method,
                SafeSaveMethod::RewrittenInPlace);
      EXPECT_FALSE(c.reported) << "the fault was not reported";
    } catch (const SafeSaveError& error) {
      EXPECT_TRUE(c.reported) << error.Message();
      message = error.Message();
      new_in_place = error.NewContentInPlace();
    }
    EXPECT_EQ(new_in_place, c.new_in_place);
    if (c.reported) {
      EXPECT_EQ(Occurrences(message, "No space left on device"), 1u) << message;
    }
    const std::string holds = ReadFile(target);
    EXPECT_EQ(ReadFile(link), holds) << "still one file under two names";
    if (std::string(c.target_holds) == "old") {
      EXPECT_EQ(holds, old_content);
    } else if (std::string(c.target_holds) == "new") {
      EXPECT_EQ(holds, new_content);
    } else {
      EXPECT_NE(holds, old_content);
      EXPECT_NE(holds, new_content);
    }
    ASSERT_EQ(copies().size(), c.copy_kept ? 1u : 0u);
    if (c.copy_kept) {
      const std::string copy = data_ + "/" + copies()[0];
      EXPECT_EQ(ReadFile(copy).substr(0, new_content.size()), new_content);
      if (c.reported) {
        EXPECT_NE(message.find(copy), std::string::npos) << message;
      }
    }

    // The next open.
    const RewriteRecovery expected =
        std::string(c.target_holds) == "damaged"
            ? RewriteRecovery::Completed
            : (c.copy_kept ? RewriteRecovery::AlreadyWhole : RewriteRecovery::None);
    EXPECT_EQ(FinishInterruptedRewrite(link), expected);
    EXPECT_EQ(ReadFile(target), std::string(c.target_holds) == "old" ? old_content : new_content);
    EXPECT_EQ(ReadFile(link), ReadFile(target));
    EXPECT_TRUE(copies().empty());
  }
}

// A real full disk, where the new content is larger than the old: a rewrite in place whose copy
// fits but whose file cannot grow fails before the file changes, keeps the old content whole
// and leaves no copy; the next open that would finish a rewrite from a copy fails the same way,
// keeps the copy for later and the file as it was. Each says the system's message once. Once
// there is room again both go through.
TEST_F(SafeSaveTest, AFullDiskFailsARewriteInPlaceBeforeTheFileChanges) {
  const std::string disk = data_ + "/disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  const int code = testing::WithSmallFileSystem(disk, 512, [&] {
    const std::string target = disk + "/base.dat";
    const std::string link = disk + "/other-name.dat";
    const std::string old_content(100 * 1024, 'o');
    const std::string new_content(200 * 1024, 'n');
    auto holds_whole = [&](const std::string& content) {
      return ReadFile(target) == content && ReadFile(link) == content;
    };
    auto beside = [&] {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        const std::string name = entry.path().filename().string();
        if (name != "base.dat" && name != "other-name.dat" && name != "fill") {
          names.push_back(name);
        }
      }
      return names;
    };
    WriteFile(target, old_content);
    EXPECT_EQ(::link(target.c_str(), link.c_str()), 0);
    // Room for the copy, not for the file to grow as well.
    EXPECT_TRUE(testing::FillLeaving(disk, 250 * 1024));
    std::string message;
    try {
      (void)SaveFileSafely(target, new_content);
      ADD_FAILURE() << "saved on a full disk";
    } catch (const SafeSaveError& error) {
      message = error.Message();
    }
    EXPECT_EQ(Occurrences(message, "No space left on device"), 1u) << message;
    EXPECT_NE(message.find("the previous copy is kept in " + target), std::string::npos) << message;
    EXPECT_TRUE(holds_whole(old_content));
    EXPECT_EQ(beside(), std::vector<std::string>{});

    // A recovery copy of the new content (as a save killed before it touched the file leaves
    // it), then the disk full: the next open cannot finish and touches nothing.
    const std::optional<FileIdentity> identity = FileIdentity::OfPath(target);
    EXPECT_TRUE(identity.has_value());
    RewriteRecord record;
    record.content_size = new_content.size();
    record.target = *identity;
    record.target_name = "base.dat";
    WriteFile(disk + "/ZQTFkilled.tmp", new_content + record.Encode());
    EXPECT_TRUE(testing::FillLeaving(disk, 0));
    message.clear();
    try {
      (void)FinishInterruptedRewrite(link);
      ADD_FAILURE() << "finished on a full disk";
    } catch (const SystemError& error) {
      message = error.Message();
    }
    EXPECT_EQ(Occurrences(message, "No space left on device"), 1u) << message;
    EXPECT_NE(message.find(disk + "/ZQTFkilled.tmp"), std::string::npos) << message;
    EXPECT_TRUE(holds_whole(old_content));
    EXPECT_EQ(beside(), std::vector<std::string>{"ZQTFkilled.tmp"});

    EXPECT_EQ(::unlink((disk + "/fill").c_str()), 0);
    EXPECT_EQ(FinishInterruptedRewrite(link), RewriteRecovery::Completed);
    EXPECT_TRUE(holds_whole(new_content));
    EXPECT_EQ(SaveFileSafely(target, old_content).method, SafeSaveMethod::RewrittenInPlace);
    EXPECT_TRUE(holds_whole(old_content));
    EXPECT_EQ(beside(), std::vector<std::string>{});
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  if (code == testing::kNoSmallFileSystem) GTEST_SKIP() << "mounting a small disk needs root";
  EXPECT_EQ(code, 0) << "see the child's failures above";
}

// A reader of the file (in its turn, see RewriteTurn) never holds up a save that replaces the
// file: the reader keeps the old file. A rewrite in place waits for it, but only so long; then
// the save fails with the reason and the old content is kept. Likewise a reader waits for a
// rewrite only so long.
TEST_F(SafeSaveTest, ReadersHoldUpOnlyARewriteInPlaceAndOnlyForABoundedTime) {
  ManualClock clock(1000);
  ScopedClockOverride use(clock);
  const std::string target = data_ + "/base.dat";
  const std::string link = data_ + "/link.dat";
  for (const bool hard_link : {false, true}) {
    SCOPED_TRACE(hard_link ? "in place" : "replaced");
    for (const std::string& name : FolderEntries()) ::unlink((data_ + "/" + name).c_str());
    WriteFile(target, "old");
    if (hard_link) {
      ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
    }
    UniqueFd reader(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader.IsOpen());
    RewriteTurn reading = RewriteTurn::ForReading(reader.Get(), target, 1000);
    ASSERT_TRUE(reading.Held());
    const uint64_t slept = clock.SleptMilliseconds();
    SafeSaveOptions options;
    options.reader_wait_ms = 30000;
    if (!hard_link) {
      EXPECT_EQ(SaveFileSafely(target, "new", options).method, SafeSaveMethod::Replaced);
      EXPECT_EQ(clock.SleptMilliseconds(), slept) << "no wait at all";
      EXPECT_EQ(ReadFile(target), "new");
      continue;
    }
    std::string message;
    try {
      SaveFileSafely(target, "new", options);
      ADD_FAILURE() << "the save did not wait for the reader";
    } catch (const SafeSaveError& error) {
      message = error.Message();
    }
    EXPECT_NE(message.find("other programs have been reading it for 30 seconds"), std::string::npos)
        << message;
    EXPECT_NE(message.find("the previous copy is kept in " + target), std::string::npos) << message;
    EXPECT_GE(clock.SleptMilliseconds() - slept, 30000u);
    EXPECT_LT(clock.SleptMilliseconds() - slept, 31000u);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FolderEntries().size(), 2u) << "no copy left";
    // Once the reader is done the rewrite goes through.
    reading.End();
    EXPECT_EQ(SaveFileSafely(target, "new", options).method, SafeSaveMethod::RewrittenInPlace);
    EXPECT_EQ(ReadFile(link), "new");

    // And the other way round: a rewrite under way holds up a reader for so long.
    UniqueFd writer(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    RewriteTurn rewriting = RewriteTurn::ForRewriting(writer.Get(), target, 1000);
    ASSERT_TRUE(rewriting.Held());
    try {
      (void)RewriteTurn::ForReading(reader.Get(), target, 5000);
      ADD_FAILURE() << "the reader did not wait for the rewrite";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.ErrorNumber(), EBUSY);
      EXPECT_NE(error.Message().find("another program has been rewriting it for 5 seconds"),
                std::string::npos)
          << error.Message();
    }
  }
}

// Without faults: a file with further hard links is rewritten in place, so every name sees the
// new content (a rename would have parted the names); a file with one name is replaced.
TEST_F(SafeSaveTest, HardLinksAreKeptByARewriteInPlace) {
  const std::string target = data_ + "/base.dat";
  const std::string link = data_ + "/link.dat";
  WriteFile(target, std::string(200000, 'o'), 0640);
  EXPECT_EQ(SaveFileSafely(target, "short").method, SafeSaveMethod::Replaced);
  ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
  struct stat before;
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const SafeSaveResult result = SaveFileSafely(target, std::string(300000, 'n'));
  EXPECT_EQ(result.method, SafeSaveMethod::RewrittenInPlace);
  EXPECT_EQ(result.reason, "it has 2 hard links");
  EXPECT_EQ(ReadFile(link), std::string(300000, 'n'));
  // Shorter content cuts the file.
  EXPECT_EQ(SaveFileSafely(link, "tiny").method, SafeSaveMethod::RewrittenInPlace);
  EXPECT_EQ(ReadFile(target), "tiny");
  struct stat after;
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries().size(), 2u) << "no copy left";
}

// The replacing save gives the new file the old one's owner, group and extended attributes
// (an access ACL is one); changing owners needs root, so that part runs only as root.
TEST_F(SafeSaveTest, AReplacedFileKeepsOwnerGroupAndAttributes) {
  const std::string target = data_ + "/shared.dat";
  WriteFile(target, "old", 0660);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);
  }
  const std::string value = "team";
  const bool has_xattr =
      ::setxattr(target.c_str(), "user.pelorin", value.data(), value.size(), 0) == 0;
  // An access ACL granting one more user read access: version 2, then (tag, perm, id) entries.
  const uint32_t acl[] = {2,          0x0001 | (6u << 16), 0xFFFFFFFF, 0x0002 | (4u << 16),
                          4242,       0x0004 | (6u << 16), 0xFFFFFFFF, 0x0010 | (6u << 16),
                          0xFFFFFFFF, 0x0020 | (0u << 16), 0xFFFFFFFF};
  const bool has_acl =
      ::setxattr(target.c_str(), "system.posix_acl_access", acl, sizeof(acl), 0) == 0;

  const SafeSaveResult result = SaveFileSafely(target, "new");
  EXPECT_EQ(result.method, SafeSaveMethod::Replaced) << result.reason;
  EXPECT_EQ(ReadFile(target), "new");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
  }
  if (has_xattr) {
    char got[16] = {};
    EXPECT_EQ(::getxattr(target.c_str(), "user.pelorin", got, sizeof(got)), 4);
    EXPECT_EQ(std::string(got), value);
  }
  if (has_acl) {
    uint32_t got[16] = {};
    ASSERT_EQ(::getxattr(target.c_str(), "system.posix_acl_access", got, sizeof(got)),
              static_cast<ssize_t>(sizeof(acl)));
    EXPECT_EQ(got[4], 4242u) << "the named user of the ACL";
  }
  if (!root && !has_xattr && !has_acl) GTEST_SKIP() << "nothing to keep here";
}

// A saver who may write the file but not own it cannot give a new file the owner: the file is
// rewritten in place and keeps its owner and group.
TEST_F(SafeSaveTest, ASaverWhoIsNotTheOwnerRewritesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
  ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(data_.c_str(), 0777), 0);
  const std::string target = data_ + "/team.dat";
  WriteFile(target, "old", 0666);
  ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);
  const int status = testing::RunAsOtherUser([&] {
    try {
      const SafeSaveResult result = SaveFileSafely(target, "new content");
      if (result.method != SafeSaveMethod::RewrittenInPlace) return 1;
      if (result.reason.find("owner") == std::string::npos) return 2;
    } catch (const std::exception&) {
      return 3;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(target), "new content");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(FolderEntries().size(), 1u) << "no copy left";
}

TEST_F(SafeSaveTest, AFailingWriterKeepsTheOldCopy) {
  const std::string target = data_ + "/base.dat";
  WriteFile(target, "old");
  EXPECT_THROW(SaveFileSafely(target,
                              [](int, const std::string& temp) {
                                throw SystemError("Cannot write " + temp, EIO);
                              }),
               SafeSaveError);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_F(SafeSaveTest, ModesAndLinks) {
  const std::string target = data_ + "/secret.dat";
  SaveFileSafely(target, "1");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "new files are private";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  SaveFileSafely(target, "2");
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "an existing file keeps its mode";

  const std::string link = data_ + "/link.dat";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  SaveFileSafely(link, "3");
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(ReadFile(target), "3");
}

TEST_F(SafeSaveTest, TemporaryFilesArePrivateAndGoAway) {
  std::string path;
  {
    TempFile temp = CreateTempFile(data_, "ZQTF");
    path = temp.Path();
    EXPECT_EQ(path.rfind(data_ + "/ZQTF", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
    struct stat st;
    ASSERT_EQ(::fstat(temp.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(FileExists(path));
  TempFile kept = CreateTempFile(data_, "ZQTF", "");
  path = kept.Path();
  kept.Keep();
  kept = TempFile();
  EXPECT_TRUE(FileExists(path));
  EXPECT_THROW(CreateTempFile(data_ + "/missing", "ZQTF"), SystemError);
}

TEST_F(SafeSaveTest, LockedUpdateRefusesAFileTooLargeToReadWhole) {
  const std::string path = data_ + "/big";
  WriteFile(path, std::string(100, 'x'));
  EXPECT_THROW(UpdateFileLocked(path, 50, [](std::string&) { return true; }), SystemError);
  EXPECT_EQ(ReadFile(path), std::string(100, 'x'));
  EXPECT_EQ(UpdateFileLocked(path, 200,
                             [](std::string& c) {
                               c += "y";
                               return true;
                             }),
            std::string(100, 'x') + "y");
}

}  // namespace
}  // namespace pelorin
