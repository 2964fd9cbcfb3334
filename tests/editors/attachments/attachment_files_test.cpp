// Writing attachments out of the database: plain final names, private folders, no file
// written through or replaced unasked, and no temporary file left behind.
#include "editors/attachments/attachment_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

// Works on real files below root_: Attachment() makes the attachment, WriteAttachmentInto writes
// it out, and Read and FolderEntries look at the result on disk.
class AttachmentFilesTest : public testing::FolderTest {
 protected:
  // An attachment of a free list with the given content.
  TPwdFileAttach& Attachment(const std::string& content) {
    base_.SetPassword("attachment key");
    base_.Archive().SetFilesKey("attachment key", std::string(1, '\x09'));
    const std::string source = root_ + "/source.bin";
    // The stream is a temporary that is closed at the end of this statement, so the whole content
    // is on disk before LoadFromFile reads it.
    std::ofstream(source, std::ios::binary) << content;
    TPwdFileAttach& file = list_.AddNew(true);
    file.LoadFromFile(source);
    return file;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened reads as "",
    // so a comparison with real content also fails when the file is missing.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order. It does list hidden files, so a
    // leftover with a leading dot would show up here too.
    std::sort(names.begin(), names.end());
    return names;
  }
  TPwdBase base_;
  // Takes the address of base_, so it must be declared after it; members are destroyed in reverse
  // order, and the list goes first.
  TPwdFilesList list_{&base_, nullptr};
};

TEST_F(AttachmentFilesTest, NamesBecomeTheirFinalPlainComponentOrAGeneratedName) {
  // Both kinds of slash separate components, and only the part behind the last one counts: "a\\.."
  // comes down to "..". A part that is empty, "." or ".." gives way to "attachment-" and the
  // number passed, here 3. The name with a zero byte is built with its length, as the literal
  // alone would end at "x".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"C:\\Users\\x\\evil.exe", "evil.exe"},
      {"/etc/passwd", "passwd"},
      {"..", "attachment-3"},
      {".", "attachment-3"},
      {"", "attachment-3"},
      {"dir/", "attachment-3"},
      {"a\\..", "attachment-3"},
      {std::string("x\0y", 3), "attachment-3"},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(AttachmentTargetName(stored, 3), expected) << stored;
  }
}

TEST_F(AttachmentFilesTest, WritesNewFilesAndReplacesOnlyWhenAsked) {
  TPwdFileAttach& file = Attachment("new content");
  const std::string folder = root_ + "/out";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(WriteAttachmentInto(file, folder, "a.txt", TExistingFile::kKeep), folder + "/a.txt");
  EXPECT_EQ(Read(folder + "/a.txt"), "new content");

  std::ofstream(folder + "/b.txt") << "old";
  // With kKeep a taken name is an error the caller must handle, not a silent skip; the old content
  // has to survive the throw.
  EXPECT_THROW(WriteAttachmentInto(file, folder, "b.txt", TExistingFile::kKeep), Exception);
  EXPECT_EQ(Read(folder + "/b.txt"), "old");
  (void)WriteAttachmentInto(file, folder, "b.txt", TExistingFile::kReplace);
  EXPECT_EQ(Read(folder + "/b.txt"), "new content");

  // A link planted under the name is replaced, never written through.
  const std::string victim = root_ + "/victim";
  std::ofstream(victim) << "keep me";
  // The link leads out of the folder, and a plain open for writing would follow it and truncate
  // the victim.
  ASSERT_EQ(::symlink(victim.c_str(), (folder + "/c.txt").c_str()), 0);
  EXPECT_THROW(WriteAttachmentInto(file, folder, "c.txt", TExistingFile::kKeep), Exception);
  (void)WriteAttachmentInto(file, folder, "c.txt", TExistingFile::kReplace);
  EXPECT_EQ(Read(victim), "keep me");
  // Read follows links too, so this check alone proves little; together with the unchanged victim
  // it shows that c.txt is now a file of its own.
  EXPECT_EQ(Read(folder + "/c.txt"), "new content");
  // No temporary file is left on any path.
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(AttachmentFilesTest, PrivateFoldersAreTheUsersAloneAndGoAway) {
  const std::string runtime = root_ + "/runtime";
  std::filesystem::create_directory(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string a = MakePrivateTempFolder("pelorin-drag-");
  const std::string b = MakePrivateTempFolder("pelorin-drag-");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_NE(a, b);
  // rfind with position 0 tests for a prefix: the folder lies directly under XDG_RUNTIME_DIR and
  // its name starts with the text asked for.
  EXPECT_EQ(a.rfind(runtime + "/pelorin-drag-", 0), 0u) << a;
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  TPwdFileAttach& file = Attachment("x");
  const std::string written = WriteAttachmentInto(file, a, "x.txt", TExistingFile::kKeep);
  RemoveTempFiles(a, {written});
  // A folder nothing was written into is removed as well, with an empty list of files.
  RemoveTempFiles(b, {});
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
}

}  // namespace
}  // namespace pelorin
