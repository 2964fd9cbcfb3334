#include <gtest/gtest.h>

#include <map>

#include "database/changes/undo_list.h"
#include "database/streams/zlib_streams.h"
#include "database/support/attachments_test_support.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

class ArchiveTest : public AttachmentTest {};

std::string AreaOf(const std::string& file) { return file.substr(kBody.size()); }

// The directory of an area, inflated.
std::string DirectoryOf(const std::string& area) {
  uint32_t directorySize = 0;
  std::memcpy(&directorySize, area.data() + area.size() - 4, 4);
  const std::string stored = area.substr(area.size() - 14 - directorySize, directorySize);
  TStdMemoryStream in;
  in.WriteBuffer(stored.data(), stored.size());
  in.SetPosition(0);
  TZDecompressionStream z(in);
  std::string out(1 << 16, '\0');
  out.resize(z.Read(out.data(), out.size()));
  return out;
}

TEST_F(ArchiveTest, ADatabaseWithoutAttachmentsGetsAnEmptyArea) {
  auto base = NewBase();
  SaveBase(*base, Path("db"));
  const std::string area = AreaOf(FileBytes(Path("db")));
  EXPECT_EQ(DirectoryOf(area), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(area.substr(area.size() - 14, 6),
            std::string(reinterpret_cast<const char*>(kArchiveSignature), 6));
  uint32_t areaSize = 0;
  std::memcpy(&areaSize, area.data() + area.size() - 8, 4);
  EXPECT_EQ(areaSize, area.size() - 14);
  auto again = Reopen(*base, Path("db"));
  EXPECT_TRUE(again->Archive().Present);
  EXPECT_EQ(again->Archive().ArchiveStart, static_cast<int64_t>(kBody.size()));
}

// Empty, tiny, several MiB and many small files: units form; everything comes back byte for
// byte with its times, after the save and after reopening.
TEST_F(ArchiveTest, ContentsOfEverySizeComeBackAfterSaveAndReopen) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {{0, "files"}});
  std::map<std::string, std::string> contents;
  contents["empty.txt"] = "";
  contents["few.txt"] = "abc";
  contents["big.bin"] = RandomBytes(3 * 1024 * 1024 + 17, 1);
  for (int i = 0; i < 40; ++i) {
    contents["small" + std::to_string(i)] = RandomBytes(100 + static_cast<size_t>(i) * 37, 10 + i);
  }
  for (const auto& [name, content] : contents) {
    Attach(*record, name, content, 133000000000000000ULL + content.size());
  }
  SaveBase(*base, Path("db"));
  EXPECT_EQ(TempFileCount(), 0u);  // released after the save
  int members = 0;
  for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
    EXPECT_FALSE(f->Changed());
    if (f->UnitPosition > 0) ++members;
    EXPECT_EQ(ReadContent(*f), contents[f->Name]) << f->Name;
  }
  EXPECT_GT(members, 10);
  EXPECT_EQ(FindFile(*base, "big.bin")->UnitPosition, 0);

  auto reopened = Reopen(*base, Path("db"));
  std::filesystem::create_directory(Path("out"));
  for (TPwdFileAttach* f : reopened->Archive().SortedAttachments()) {
    const std::string written = f->ExtractTo(Path("out"));
    EXPECT_EQ(FileBytes(written), contents[f->Name]) << f->Name;
    struct stat st {};
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    EXPECT_EQ(FileTimeFromTimespec(st.st_mtim), 133000000000000000ULL + f->Size) << f->Name;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST_F(ArchiveTest, ThreeSmallOnesShareAUnitAndALargeOneStaysSingle) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  // Random bytes do not compress: stored sizes of about 3000 and 9000 bytes.
  for (int i = 0; i < 3; ++i) Attach(*record, "s" + std::to_string(i), RandomBytes(2950, i));
  Attach(*record, "large", RandomBytes(9000, 7));
  for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
    if (f->Name != "large") {
      EXPECT_GT(f->StoredSize, 2900u);
      EXPECT_LT(f->StoredSize, 3100u);
    }
  }
  SaveBase(*base, Path("db"));
  std::vector<uint16_t> positions;
  TPwdFilesUnit* unit = nullptr;
  for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
    if (f->Name == "large") {
      EXPECT_EQ(f->UnitPosition, 0);
      EXPECT_EQ(f->Unit(), nullptr);
      continue;
    }
    positions.push_back(f->UnitPosition);
    ASSERT_NE(f->Unit(), nullptr);
    if (unit == nullptr) unit = f->Unit();
    EXPECT_EQ(f->Unit(), unit);
  }
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<uint16_t>{1, 2, 3}));

  // Deleting the middle member rewrites the unit with positions 1 and 2.
  TPwdFileAttach* middle = nullptr;
  for (TPwdFileAttach* f : unit->Members) {
    if (f->UnitPosition == 2) middle = f;
  }
  const std::string gone = middle->Name;
  TPwdFilesList& files = record->GetFiles();
  files.Delete(files.IndexOfGuid(middle->Guid));
  ASSERT_EQ(unit->Count(), 2);
  for (TPwdFileAttach* f : unit->Members) EXPECT_TRUE(f->Changed());
  EXPECT_TRUE(base->Archive().Modified());
  SaveBase(*base, Path("db"));
  positions.clear();
  for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
    if (f->Name != "large") positions.push_back(f->UnitPosition);
  }
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<uint16_t>{1, 2}));
  auto reopened = Reopen(*base, Path("db"));
  for (int i = 0; i < 3; ++i) {
    const std::string name = "s" + std::to_string(i);
    TPwdFileAttach* f = FindFile(*reopened, name);
    if (name == gone) {
      EXPECT_EQ(f, nullptr);
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(ReadContent(*f), RandomBytes(2950, i));
    }
  }
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "large")), RandomBytes(9000, 7));

  // Deleting down to one member dissolves the unit at the next save.
  TPwdFilesList& again = static_cast<TPwdPassword*>(reopened->AllRecords().GetItem(0))->GetFiles();
  for (int32_t i = again.Count() - 1; i >= 0; --i) {
    if (again.GetItem(i).Name != "large") {
      again.Delete(i);
      break;
    }
  }
  SaveBase(*reopened, Path("db2"));
  for (TPwdFileAttach* f : reopened->Archive().SortedAttachments()) {
    EXPECT_EQ(f->UnitPosition, 0) << f->Name;
    EXPECT_EQ(f->Unit(), nullptr);
  }
  auto last = Reopen(*reopened, Path("db2"));
  for (TPwdFileAttach* f : last->Archive().SortedAttachments()) {
    EXPECT_EQ(ReadContent(*f).size(), f->Size);
  }
}

TEST_F(ArchiveTest, AnUnchangedArchiveIsCopiedAsItIs) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  Attach(*record, "a", "alpha");
  Attach(*record, "b", RandomBytes(20000, 3));
  SaveBase(*base, Path("db"));
  const std::string first = FileBytes(Path("db"));
  EXPECT_FALSE(base->Archive().Modified());
  SaveBase(*base, Path("db"));
  EXPECT_EQ(FileBytes(Path("db")), first);

  // A description change leaves the contents; replacing one rewrites only what changed.
  FindFile(*base, "a")->SetDescription("note");
  SaveBase(*base, Path("db"));
  EXPECT_EQ(FileBytes(Path("db")), first);
  TStdMemoryStream next;
  next.WriteBuffer("omega!", 6);
  next.SetPosition(0);
  FindFile(*base, "a")->SetContent(next, 6);
  EXPECT_TRUE(base->Archive().Modified());
  SaveBase(*base, Path("db"));
  EXPECT_NE(FileBytes(Path("db")), first);
  auto reopened = Reopen(*base, Path("db"));
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "a")), "omega!");
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "b")), RandomBytes(20000, 3));
}

// Contents are paired with descriptors by GUID, not by their place in the tree.
TEST_F(ArchiveTest, DescriptorsInAnotherOrderKeepTheirContents) {
  auto base = NewBase();
  TPwdPassword* one = AddRecord(*base, {});
  TPwdPassword* two = AddRecord(*base, {});
  Attach(*one, "first", RandomBytes(12000, 1));
  Attach(*two, "second", "tiny");
  SaveBase(*base, Path("db"));
  // A database whose records come in the other order.
  auto swapped = NewBase();
  TPwdPassword* a = AddRecord(*swapped, {});
  TPwdPassword* b = AddRecord(*swapped, {});
  auto copyDescriptor = [](TPwdPassword& to, const TPwdFileAttach& f) {
    TPwdFileAttach& c = to.GetFiles().AddNew(false);
    c.Guid = f.Guid;
    c.Size = f.Size;
    c.StoredSize = f.StoredSize;
    c.Name = f.Name;
  };
  copyDescriptor(*a, two->Files()->GetItem(0));
  copyDescriptor(*b, one->Files()->GetItem(0));
  swapped->Archive().SetFileName(Path("db"));
  TFdStream in = TFdStream::OpenRead(Path("db"));
  swapped->Archive().LoadFromFile(in);
  EXPECT_EQ(ReadContent(a->Files()->GetItem(0)), "tiny");
  EXPECT_EQ(ReadContent(b->Files()->GetItem(0)), RandomBytes(12000, 1));
}

// A password or cipher change while the database is open: new entries, copied old contents and
// large temporary contents made under the old key all stay readable, across two saves, an
// extract and a reopen.
TEST_F(ArchiveTest, AKeyChangeWhileOpenKeepsEveryContentReadable) {
  const std::string newPassword = "another password";
  const std::string newIds("\x09\x09", 2);
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  Attach(*record, "old-small", "small one");
  Attach(*record, "old-large", RandomBytes(50000, 5));
  SaveBase(*base, Path("db"));
  // New content under the old key, then the key changes (the database marks all changed).
  Attach(*record, "temp-large", RandomBytes(30000, 6));
  Attach(*record, "temp-small", "new small");
  base->SetPassword(newPassword);
  base->Archive().MarkAllChanged();
  EXPECT_TRUE(base->Archive().Modified());
  SaveBase(*base, Path("db"), newPassword, newIds);
  std::filesystem::create_directory(Path("out"));
  EXPECT_EQ(FileBytes(FindFile(*base, "temp-large")->ExtractTo(Path("out"))),
            RandomBytes(30000, 6));
  SaveBase(*base, Path("db"), newPassword, newIds);
  for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
    EXPECT_EQ(ReadContent(*f).size(), f->Size) << f->Name;
  }
  auto reopened = Reopen(*base, Path("db"), newPassword, newIds);
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "old-small")), "small one");
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "old-large")), RandomBytes(50000, 5));
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "temp-large")), RandomBytes(30000, 6));
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "temp-small")), "new small");
  // Under the old key the file no longer reads.
  auto stale = Reopen(*base, Path("db"));
  EXPECT_ANY_THROW(ReadContent(*FindFile(*stale, "old-large")));
}

// Even without MarkAllChanged a different key at save re-encodes everything.
TEST_F(ArchiveTest, ASaveUnderAnotherKeyReencodesEvenWhenNothingIsMarked) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  Attach(*record, "x", RandomBytes(40000, 9));
  Attach(*record, "y", "why");
  SaveBase(*base, Path("db"));
  SaveBase(*base, Path("db"), "other");
  auto reopened = Reopen(*base, Path("db"), "other");
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "x")), RandomBytes(40000, 9));
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "y")), "why");
}

TEST_F(ArchiveTest, AFailedSaveKeepsTheOldLocations) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  Attach(*record, "a", "aaa");
  Attach(*record, "b", "bbb");
  SaveBase(*base, Path("db"));
  Attach(*record, "c", "ccc");
  // The save's output cannot be written: the archive keeps its state and saves later.
  struct TFailing final : TStream {
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t) override { throw EWriteError(); }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  } failing;
  EXPECT_THROW(base->Archive().SaveToFile(failing, kPassword, kCipherIds), EWriteError);
  base->Archive().AbandonSave();
  for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
    EXPECT_EQ(ReadContent(*f), std::string(3, f->Name[0]));
  }
  SaveBase(*base, Path("db"));
  auto reopened = Reopen(*base, Path("db"));
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "c")), "ccc");
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "a")), "aaa");
}

// Undo copies of records share GUIDs with the tree's attachments but are not in the body: they
// stay out of the directory, and once the save has rewritten the area their attachments read
// the contents where the tree's attachments put them.
TEST_F(ArchiveTest, UndoCopiesStayOutOfTheArchiveAndFollowTheirContents) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {{0, "title"}});
  Attach(*record, "kept", "kept content");
  record->Post();
  SaveBase(*base, Path("db"));
  SetText(*record, 0, "changed title");
  ASSERT_GT(base->UndoList().Count(), 0);
  auto undoFiles = [&] {
    int32_t n = 0;
    for (TPwdItem* item : base->UndoList().Items()) {
      if (item->ItemType() != kItemTypeRecord) continue;
      const TPwdFilesList* files = static_cast<TPwdPassword*>(item)->Files();
      if (files != nullptr) n += files->Count();
    }
    return n;
  };
  EXPECT_GT(undoFiles(), 0);
  Attach(*record, "added", "added content");
  SaveBase(*base, Path("db"));
  ASSERT_EQ(undoFiles(), 1);
  for (TPwdItem* item : base->UndoList().Items()) {
    if (item->ItemType() != kItemTypeRecord) continue;
    TPwdFilesList* files = static_cast<TPwdPassword*>(item)->Files();
    if (files == nullptr || files->Count() == 0) continue;
    EXPECT_FALSE(files->GetItem(0).ContentLost());
    EXPECT_EQ(files->GetItem(0).TempFile(), nullptr);
    TPwdUpdateScope update(base.get());  // a copy outside the tree grants no rights itself
    EXPECT_EQ(ReadContent(files->GetItem(0)), "kept content");
  }
  auto reopened = Reopen(*base, Path("db"));
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "kept")), "kept content");
  EXPECT_EQ(ReadContent(*FindFile(*reopened, "added")), "added content");
}

}  // namespace
}  // namespace pelorin
