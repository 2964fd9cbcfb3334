/*
 * Checks how attachment contents travel through a password database: taken from strings or files,
 * held as temporary content, written by a save, and read back or extracted. The database tests
 * build records in a new base, and those that need stored content call SaveBase first, often going
 * on with a second base from Reopen so that nothing is answered from the first one's memory.
 * Headers of reopened attachments are loaded on demand, which is why several tests check
 * HeaderLoaded before and after a call. Small contents can share a unit, so deleting or reading
 * one member affects the others.
 */
#include <gtest/gtest.h>

#include "database/support/attachments_test_support.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

class AttachmentsContentTest : public AttachmentTest {};

// Both slash and backslash separate components, whatever the platform, so "mixed/a\b.txt" gives
// "b.txt". A last component that is empty, a dot name or holds a NUL gives an empty result, not an
// earlier component: "dir/.." does not become "dir".
TEST(SafeFileNameTest, OnlyTheLastPlainComponentIsUsed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"/abs/path/key.pem", "key.pem"},
      {"C:\\Users\\me\\doc.txt", "doc.txt"},
      {"..\\..\\evil.exe", "evil.exe"},
      {"mixed/a\\b.txt", "b.txt"},
      {".hidden", ".hidden"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"dir/..", ""},
      {"dir/", ""},
      {"a\\.", ""},
      {std::string("bad\0name", 8), ""},
  };
  for (const auto& [stored, safe] : cases) {
    EXPECT_EQ(SafeFileName(stored), safe) << stored;
  }
}

TEST_F(AttachmentsContentTest, ExtractionStaysInTheChosenFolder) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  std::filesystem::create_directories(Path("out/inner"));
  // From out/inner the two parent steps would lead to escape.txt in the test folder, the path
  // whose absence is checked below.
  TPwdFileAttach& escape = Attach(*record, "../../escape.txt", "x");
  EXPECT_EQ(escape.ExtractTo(Path("out/inner")), Path("out/inner/escape.txt"));
  EXPECT_EQ(escape.Name, "../../escape.txt");  // stored name unchanged
  EXPECT_FALSE(std::filesystem::exists(Path("escape.txt")));
  TPwdFileAttach& absolute = Attach(*record, "/tmp/abs.txt", "y");
  EXPECT_EQ(absolute.ExtractTo(Path("out")), Path("out/abs.txt"));
  // None of these names leaves a usable last component, so extraction has to throw. The explicit
  // length 4 keeps the NUL and the characters after it in the string.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/..", std::string("n\0ul", 4)}) {
    TPwdFileAttach& f = Attach(*record, bad, "z");
    EXPECT_THROW(f.ExtractTo(Path("out")), Exception) << bad;
  }
  // A link planted under the name is not followed.
  ::symlink(Path("victim").c_str(), Path("out/link.txt").c_str());
  TPwdFileAttach& link = Attach(*record, "link.txt", "payload");
  EXPECT_ANY_THROW(link.ExtractTo(Path("out")));
  // The link's target never existed, so a write that followed the link would have created it here.
  EXPECT_FALSE(std::filesystem::exists(Path("victim")));
}

TEST_F(AttachmentsContentTest, AFileIsTakenWithItsTimesAndAttributesAndExtractedSo) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  const std::string source = Path("source.sh");
  {
    const int fd = ::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0755);
    WriteAll(fd, std::string("#!/bin/sh\necho hi\n"), source);
    // The first entry is the access time, the second the modification time. They are set after the
    // write, which would otherwise replace the modification time. 123400 ns is a whole number of
    // 100 ns steps, so it can be compared exactly after the round trip.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 123400}};
    ::futimens(fd, times);
    ::close(fd);
  }
  ::chmod(source.c_str(), 04555);  // read-only, executable, set-uid
  TPwdFileAttach& file = record->GetFiles().AddNew(true);
  file.LoadFromFile(source);
  EXPECT_EQ(file.Name, "source.sh");
  // The first line is 10 bytes with its newline and the second is 8.
  EXPECT_EQ(file.Size, 18u);
  EXPECT_EQ(file.Attributes & 1u, 1u);  // read-only
  EXPECT_EQ(file.LastWriteTime, FileTimeFromTimespec(timespec{1600000000, 123400}));
  SaveBase(*base, Path("db"));
  auto reopened = Reopen(*base, Path("db"));
  TPwdFileAttach* back = FindFile(*reopened, "source.sh");
  ASSERT_NE(back, nullptr);
  // Reopening reads no content header; the extraction below has to load it to restore the times
  // and the read-only attribute.
  EXPECT_FALSE(back->HeaderLoaded);
  std::filesystem::create_directory(Path("out"));
  const std::string written = back->ExtractTo(Path("out"));
  EXPECT_TRUE(back->HeaderLoaded);
  struct stat st {};
  ASSERT_EQ(::stat(written.c_str(), &st), 0);
  // The source had mode 04555. Only the owner's read permission remains, while the attachment
  // without the read-only attribute further down gets 0600.
  EXPECT_EQ(st.st_mode & 07777, 0400u);  // never execute or set-id bits
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123400);
  EXPECT_EQ(FileBytes(written), "#!/bin/sh\necho hi\n");

  // Unknown times leave the system's.
  TPwdFileAttach& plain = Attach(*record, "plain", "p");
  const std::string out = plain.ExtractTo(Path("out"));
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The bound lies well after the 1600000000 used above, so only a current time passes.
  EXPECT_GT(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The times of a stored attachment are read from its content header when first asked for.
TEST_F(AttachmentsContentTest, TheFileTimesComeFromTheContentHeaderOnDemand) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  const std::string source = Path("dated.txt");
  {
    const int fd = ::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    WriteAll(fd, std::string("dated"), source);
    const timespec times[2] = {{1500000000, 0}, {1500000000, 500}};
    ::futimens(fd, times);
    ::close(fd);
  }
  record->GetFiles().AddNew(true).LoadFromFile(source);
  SaveBase(*base, Path("db"));
  auto reopened = Reopen(*base, Path("db"));
  TPwdFileAttach* back = FindFile(*reopened, "dated.txt");
  ASSERT_NE(back, nullptr);
  ASSERT_FALSE(back->HeaderLoaded);
  FileTime written = 0;
  back->GetLastWriteTime(written);
  EXPECT_TRUE(back->HeaderLoaded);
  EXPECT_EQ(written, FileTimeFromTimespec(timespec{1500000000, 500}));
  // Starts at a value other than zero, so that a getter leaving its argument untouched does not
  // pass by matching an unset field.
  FileTime created = 1;
  back->GetCreationTime(created);
  EXPECT_EQ(created, back->CreationTime);
}

TEST_F(AttachmentsContentTest, TemporaryContentIsPrivateSharedAndRemovedWithTheLast) {
  auto base = NewBase();
  TPwdPassword* one = AddRecord(*base, {});
  TPwdPassword* two = AddRecord(*base, {});
  // Large enough to be kept in a file rather than in memory.
  std::string large;
  while (large.size() <= kMemoryContentLimit) large += "content one ";
  // The text grows in steps of 12 bytes, so it exceeds the memory limit by 12 bytes at most.
  TPwdFileAttach& first = Attach(*one, "doc", large);
  ASSERT_NE(first.TempFile(), nullptr);
  ASSERT_FALSE(first.TempFile()->InMemory());
  // Kept as a copy, because the path is still checked after the first attachment has been deleted.
  const std::string temp = first.TempFile()->Name;
  EXPECT_EQ(std::filesystem::path(temp).parent_path(), Path("tmp"));
  EXPECT_EQ(std::filesystem::path(temp).filename().string().substr(0, 4), "ZQTF");
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileBytes(temp).find("content one"), std::string::npos);  // encrypted

  // A copy in the same database shares the file.
  TPwdFileAttach& shared = two->GetFiles().AddNew(true);
  shared.Assign(first, false);
  EXPECT_EQ(shared.TempFile(), first.TempFile());
  EXPECT_EQ(TempFileCount(), 1u);
  // Replacing one content does not touch the other's.
  TStdMemoryStream s;
  s.WriteBuffer("two", 3);
  // The write left the position at the end; the three bytes have to be read from the start.
  s.SetPosition(0);
  shared.SetContent(s, 3);
  EXPECT_NE(shared.TempFile(), first.TempFile());
  EXPECT_EQ(ReadContent(first), large);
  EXPECT_EQ(ReadContent(shared), "two");
  EXPECT_TRUE(shared.TempFile()->InMemory());  // a small content makes no file
  EXPECT_EQ(TempFileCount(), 1u);
  Attach(*two, "big", large + "2");
  EXPECT_EQ(TempFileCount(), 2u);
  // Index 1 is "big", behind the shared copy at 0. Its file goes with it, which leaves only the
  // file of the first attachment.
  two->GetFiles().Delete(1);
  TPwdFileAttach& third = two->GetFiles().AddNew(true);
  third.Assign(first, false);
  one->GetFiles().Delete(0);
  EXPECT_TRUE(std::filesystem::exists(temp));  // still referenced by the copy
  EXPECT_EQ(ReadContent(third), large);
  // This drops the last reference to the large content, so its file must go too.
  two->GetFiles().Clear();
  EXPECT_EQ(TempFileCount(), 0u);
}

// The source is saved first, so the copies start from stored contents. Running with an equal and a
// different password shows that the target's own key is the one that opens the result.
TEST_F(AttachmentsContentTest, CopiesBetweenDatabasesKeepTheContent) {
  auto source = NewBase();
  TPwdPassword* record = AddRecord(*source, {});
  Attach(*record, "large", RandomBytes(20000, 4));
  Attach(*record, "small", "s1");
  Attach(*record, "small2", "s2");
  SaveBase(*source, Path("source"));
  for (const std::string& password : std::vector<std::string>{kPassword, "different"}) {
    SCOPED_TRACE(password);
    auto target = NewBase(password);
    TPwdPassword* copy = AddRecord(*target, {});
    copy->GetFiles().Assign(*record->Files(), false);
    ASSERT_EQ(copy->Files()->Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      TPwdFileAttach& f = copy->Files()->GetItem(i);
      EXPECT_NE(f.Guid, record->Files()->GetItem(i).Guid);
      // The content is already held by the copy, under a new Guid and marked as changed, so that
      // the target's save writes it.
      EXPECT_NE(f.TempFile(), nullptr);
      EXPECT_TRUE(f.Changed());
    }
    SaveBase(*target, Path("target"), password);
    auto reopened = Reopen(*target, Path("target"), password);
    EXPECT_EQ(ReadContent(*FindFile(*reopened, "large")), RandomBytes(20000, 4));
    EXPECT_EQ(ReadContent(*FindFile(*reopened, "small")), "s1");
    EXPECT_EQ(ReadContent(*FindFile(*reopened, "small2")), "s2");
  }
}

TEST_F(AttachmentsContentTest, DeletingAUnitMemberMarksTheOthersAndTheLastFreesTheUnit) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  // Three contents of 6 bytes are small enough to be joined into one unit by the save.
  for (int i = 0; i < 3; ++i) Attach(*record, "m" + std::to_string(i), "member");
  SaveBase(*base, Path("db"));
  TPwdFilesList& files = record->GetFiles();
  TPwdFilesUnit* unit = files.GetItem(0).Unit();
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->Count(), 3);
  files.Delete(0);
  EXPECT_EQ(unit->Count(), 2);
  // The list has closed up: items 0 and 1 are now the former m1 and m2.
  EXPECT_TRUE(files.GetItem(0).Changed());
  EXPECT_TRUE(files.GetItem(1).Changed());
  // The remaining members still read from their old place until the next save.
  EXPECT_EQ(ReadContent(files.GetItem(0)), "member");
  files.Delete(0);
  // With the last member gone the unit is freed, so the unit pointer must not be used from here
  // on.
  files.Delete(0);
  EXPECT_EQ(files.Count(), 0);
  // A save must also work when no attachment and no unit is left.
  SaveBase(*base, Path("db"));
}

TEST_F(AttachmentsContentTest, WhileCachingAUnitIsReadOnce) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  for (int i = 0; i < 3; ++i)
    Attach(*record, "m" + std::to_string(i), "member " + std::to_string(i));
  // Too large to join the unit, so it stays outside the count of 3 and is not cached along with
  // the members.
  Attach(*record, "large", RandomBytes(70000, 1));
  SaveBase(*base, Path("db"));
  auto reopened = Reopen(*base, Path("db"));
  TPwdFilesUnit* unit = FindFile(*reopened, "m0")->Unit();
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->Count(), 3);
  // Reading the last member first shows that one read fills the cache for the members before it as
  // well.
  TPwdFileAttach* last = unit->Members[2];
  reopened->Archive().BeginCaching();
  const std::string lastContent = ReadContent(*last);
  for (TPwdFileAttach* m : unit->Members) {
    EXPECT_TRUE(m->Cached()) << m->Name;
    EXPECT_TRUE(m->HeaderLoaded);
  }
  EXPECT_FALSE(FindFile(*reopened, "large")->Cached());
  // The file is gone: the cached members still read, from memory.
  std::filesystem::rename(Path("db"), Path("moved"));
  for (TPwdFileAttach* m : unit->Members) {
    // The digit in the name selects the text: "m2" must read "member 2", so members are not mixed
    // up within the unit.
    EXPECT_EQ(ReadContent(*m), "member " + m->Name.substr(1));
  }
  EXPECT_EQ(ReadContent(*last), lastContent);
  reopened->Archive().EndCaching();
  EXPECT_FALSE(unit->Members[0]->Cached());
  // The cache is dropped and the file is still renamed, so the read has to go back to the old path
  // and fail.
  EXPECT_ANY_THROW(ReadContent(*unit->Members[0]));
  // Without caching nothing is kept.
  std::filesystem::rename(Path("moved"), Path("db"));
  EXPECT_EQ(ReadContent(*last), lastContent);
  EXPECT_FALSE(last->Cached());
}

}  // namespace
}  // namespace pelorin
