/*
 * Saves files in the fixture's data folder and checks what is on disk afterwards, whether the save
 * succeeds, fails at a chosen step or has a writer that throws. Further tests cover how long
 * temporary files live and the size limit of a locked update. The data folder starts empty for
 * each test, so counting its entries shows whether a temporary file was left behind.
 */
#include "platform/safe_save.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/locked_update.h"
#include "platform/temp_file.h"
#include "platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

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
      // The target is removed and written anew each round, because the FlushFolder round leaves
      // the new content in place.
      if (existed) WriteFile(target, old_content);
      SafeSaveOptions options;
      // The injector returns an errno value to fail a step and 0 to let it go on; ENOSPC is what
      // puts "No space left on device" into the message checked below.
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
      // A fault at Replace still counts as before the rename, so only FlushFolder may report the
      // new content in place.
      const bool after_rename = fault == SafeSaveStep::FlushFolder;
      EXPECT_EQ(new_in_place, after_rename);
      EXPECT_NE(message.find(target), std::string::npos) << message;
      EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
      if (after_rename) {
        EXPECT_EQ(ReadFile(target), new_content);
      } else if (existed) {
        EXPECT_EQ(ReadFile(target), old_content);
        EXPECT_NE(message.find("the previous copy is kept"), std::string::npos) << message;
      } else {
        EXPECT_FALSE(FileExists(target));
      }
      // For a new file, a fault at Write must leave 0 entries, while one at FlushFolder leaves 1,
      // the target itself.
      EXPECT_EQ(FolderEntries().size(), FileExists(target) ? 1u : 0u) << "no temporary file left";
    }
  }
}

TEST_F(SafeSaveTest, AFailingWriterKeepsTheOldCopy) {
  const std::string target = data_ + "/base.dat";
  WriteFile(target, "old");
  // The writer throws SystemError, but the caller must see SafeSaveError, the type that also tells
  // which copy is in place.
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
  // 0640 differs from the 0600 of a new file, so a save that dropped the old mode would show.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  SaveFileSafely(target, "2");
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "an existing file keeps its mode";

  const std::string link = data_ + "/link.dat";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  SaveFileSafely(link, "3");
  // lstat looks at the link itself; stat would follow it and pass over a link replaced by a plain
  // file.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(ReadFile(target), "3");
}

TEST_F(SafeSaveTest, TemporaryFilesArePrivateAndGoAway) {
  std::string path;
  {
    TempFile temp = CreateTempFile(data_, "ZQTF");
    path = temp.Path();
    // rfind from position 0 can match only at the start, so this checks the folder and prefix
    // together.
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
  // Assigning an empty TempFile makes `kept` give up its file, which would be removed here without
  // the Keep() above.
  kept = TempFile();
  EXPECT_TRUE(FileExists(path));
  EXPECT_THROW(CreateTempFile(data_ + "/missing", "ZQTF"), SystemError);
}

TEST_F(SafeSaveTest, LockedUpdateRefusesAFileTooLargeToReadWhole) {
  const std::string path = data_ + "/big";
  WriteFile(path, std::string(100, 'x'));
  // The file's 100 bytes exceed the limit of 50, so the call throws and the content stays, even
  // though the callback would accept the update.
  EXPECT_THROW(UpdateFileLocked(path, 50, [](std::string&) { return true; }), SystemError);
  EXPECT_EQ(ReadFile(path), std::string(100, 'x'));
  // With a limit of 200 the callback edits the content in place, and the call returns the edited
  // text of 101 bytes.
  EXPECT_EQ(UpdateFileLocked(path, 200,
                             [](std::string& c) {
                               c += "y";
                               return true;
                             }),
            std::string(100, 'x') + "y");
}

}  // namespace
}  // namespace pelorin
