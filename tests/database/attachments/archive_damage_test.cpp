/*
 * Builds database files by hand with one defect in the attachment area, loads them and checks that
 * the archive refuses them without losing track of the contents. The small builders below produce
 * directory records, which are deflated and put between the entries and a trailer. A damaged
 * directory must fail at load, while damaged entry bytes behind a sound directory show up only
 * when a content is read.
 */
#include <gtest/gtest.h>

#include "database/streams/zlib_streams.h"
#include "database/support/attachments_test_support.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

class ArchiveDamageTest : public AttachmentTest {};

// Copies the integer in the machine's own byte order.
std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string Deflate(const std::string& plain) {
  TStdMemoryStream out;
  {
    // The inner scope destroys the compressor before the output is read, so nothing is still
    // pending in it.
    TZCompressionStream z(out);
    z.WriteBuffer(plain.data(), plain.size());
    z.Finish();
  }
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

// body + entries + stored directory + trailer (sizes as given, or the true ones).
std::string File(const std::string& entries, const std::string& storedDirectory,
                 int64_t areaSize = -1, int64_t directorySize = -1,
                 const std::string& signature =
                     std::string(reinterpret_cast<const char*>(kArchiveSignature), 6)) {
  const std::string area = entries + storedDirectory;
  // The trailer takes 14 bytes: a 6-byte signature, the area size and the directory size. The area
  // size covers entries and directory but not the trailer. A negative argument selects the true
  // size, so 0 can still be passed as a false one.
  return kBody + area + signature +
         U32(static_cast<uint32_t>(areaSize >= 0 ? areaSize : static_cast<int64_t>(area.size()))) +
         U32(static_cast<uint32_t>(
             directorySize >= 0 ? directorySize : static_cast<int64_t>(storedDirectory.size())));
}

// A content stored on its own has position 0 and carries its own location, 14 bytes in all.
std::string Single(uint32_t offset, uint32_t block, uint32_t header) {
  return U16(0) + U32(offset) + U32(block) + U32(header);
}
std::string Unit(uint32_t offset, uint32_t block, uint32_t header) {
  return U32(offset) + U32(block) + U32(header);
}
// A member of a unit has a position from 1 and a unit number from 1, in place of a location.
std::string Member(uint16_t position, uint32_t unit) { return U16(position) + U32(unit); }
// Ends the list of units and stands where the next unit's offset would be, so it is needed even
// when there are no units.
const std::string kEnd = U32(0xFFFFFFFF);
// Exactly 100 bytes, so two blocks of 50 at offsets 0 and 50 fill it and anything further lies
// outside.
const std::string kEntries(100, 'E');

struct Case {
  const char* name;
  std::string file;
};

// Every damaged trailer, directory, size, offset and count ends in the archive's error: no
// wild seek, no crash, no huge allocation; the contents count as unavailable and a save that
// would lose them is refused, until every content is new.
TEST_F(ArchiveDamageTest, DamageEndsInTheOpenWarningAndProtectsTheContents) {
  // A sound directory for two single contents, used where only the trailer is wrong.
  const std::string good = Deflate(kEnd + Single(0, 50, 20) + Single(50, 50, 20));
  // Headers take 20 bytes per member, so a unit header of 40 holds positions 1 and 2: position 3
  // is past it, and 60 would need three members. A block of 50 at offset 60 ends at 110, beyond
  // the 100 entry bytes. The huge offset plus 50 wraps to 34 in 32 bits, so a sum of that width
  // would look valid.
  const std::vector<Case> cases = {
      {"shorter than a trailer", kBody.substr(0, 10)},
      {"bad signature", File(kEntries, good, -1, -1, "nosig!")},
      {"area larger than the file", File(kEntries, good, 100000)},
      {"directory larger than the area", File(kEntries, good, -1, 5000)},
      {"empty directory", File(kEntries, good, -1, 0)},
      {"directory not zlib", File(kEntries, std::string(30, 'x'))},
      {"directory cut short", File(kEntries, Deflate(kEnd + Single(0, 50, 20)))},
      {"no end of units", File(kEntries, Deflate(Unit(0, 50, 40)))},
      {"single offset outside",
       File(kEntries, Deflate(kEnd + Single(0, 50, 20) + Single(90, 50, 20)))},
      {"single block of 0", File(kEntries, Deflate(kEnd + Single(0, 0, 20) + Single(50, 50, 20)))},
      {"huge offset",
       File(kEntries, Deflate(kEnd + Single(0xFFFFFFF0, 50, 20) + Single(0, 50, 20)))},
      {"header below 20", File(kEntries, Deflate(kEnd + Single(0, 50, 4) + Single(50, 50, 20)))},
      {"unit outside",
       File(kEntries, Deflate(Unit(60, 50, 40) + kEnd + Member(1, 1) + Member(2, 1)))},
      {"unit header not of 20s",
       File(kEntries, Deflate(Unit(0, 50, 30) + kEnd + Member(1, 1) + Member(2, 1)))},
      {"more units than attachments",
       File(kEntries, Deflate(Unit(0, 10, 20) + Unit(10, 10, 20) + Unit(20, 10, 20) + kEnd))},
      {"unit number 0",
       File(kEntries, Deflate(Unit(0, 50, 40) + kEnd + Member(1, 0) + Member(2, 1)))},
      {"unit number too high",
       File(kEntries, Deflate(Unit(0, 50, 40) + kEnd + Member(1, 1) + Member(2, 7)))},
      {"position past the header area",
       File(kEntries, Deflate(Unit(0, 50, 40) + kEnd + Member(1, 1) + Member(3, 1)))},
      {"members fewer than headers",
       File(kEntries, Deflate(Unit(0, 50, 60) + kEnd + Member(1, 1) + Member(2, 1)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = NewBase();
    TPwdPassword* record = AddRecord(*base, {});
    // Two descriptors with a stored size of 50 match the two blocks of the sound directory,
    // leaving the defect under test as the reason for the error.
    for (int i = 0; i < 2; ++i) {
      TPwdFileAttach& f = record->GetFiles().AddNew(true);
      f.Name = "f" + std::to_string(i);
      f.Size = 3;
      f.StoredSize = 50;
    }
    const std::string path = Path("damaged");
    {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
      WriteAll(fd, c.file, path);
      ::close(fd);
    }
    base->Archive().SetFileName(path);
    TFdStream in = TFdStream::OpenRead(path);
    EXPECT_THROW(base->Archive().LoadFromFile(in), Exception);
    EXPECT_FALSE(base->Archive().Present);
    EXPECT_TRUE(base->Archive().ContentsUnavailable());
    for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
      // A failed load must not leave an attachment tied to a unit from a half-read directory.
      EXPECT_EQ(f->Unit(), nullptr);
      EXPECT_THROW(f->OpenData(), EArchiveError);
    }
    try {
      SaveBase(*base, Path("saved"));
      ADD_FAILURE() << "saved without the contents";
    } catch (const EArchiveError& e) {
      EXPECT_STREQ(e.what(), kAttachmentsUnavailable);
    }
    // Once every content is new, nothing can be lost.
    for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
      TStdMemoryStream s;
      s.WriteBuffer("new", 3);
      // Writing left the position at the end; going back to 0 puts the three bytes ahead of it
      // again.
      s.SetPosition(0);
      f->SetContent(s, 3);
    }
    SaveBase(*base, Path("saved"));
    auto reopened = Reopen(*base, Path("saved"));
    for (TPwdFileAttach* f : reopened->Archive().SortedAttachments()) {
      EXPECT_EQ(ReadContent(*f), "new");
    }
  }
}

TEST_F(ArchiveDamageTest, TheSignatureMessageNamesTheFile) {
  auto base = NewBase();
  const std::string path = Path("nosig");
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // 40 bytes are more than a trailer needs, so the signature check is what fails, not the length
    // check.
    WriteAll(fd, std::string(40, 'z'), path);
    ::close(fd);
  }
  base->Archive().SetFileName(path);
  TFdStream in = TFdStream::OpenRead(path);
  try {
    base->Archive().LoadFromFile(in);
    ADD_FAILURE();
  } catch (const EArchiveError& e) {
    // A carriage return separates the text from the path.
    EXPECT_EQ(std::string(e.what()), "Invalid database signature.\r" + path);
  }
  // Without attachments nothing is lost: the next save writes a fresh archive.
  EXPECT_FALSE(base->Archive().ContentsUnavailable());
  SaveBase(*base, Path("fresh"));
  EXPECT_TRUE(base->Archive().Present);
}

// A content whose unit bytes were damaged after a sound directory fails when read, cleanly.
TEST_F(ArchiveDamageTest, DamagedEntryBytesFailWhenRead) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {});
  Attach(*record, "a", "aaaa");
  Attach(*record, "b", "bbbb");
  Attach(*record, "c", RandomBytes(30000, 2));
  SaveBase(*base, Path("db"));
  std::string bytes = FileBytes(Path("db"));
  // XOR with a nonzero value changes each of these 198 bytes. The 30000 random bytes of "c" barely
  // compress, so the area is far longer than 200 bytes and the directory and trailer at its end
  // stay intact.
  for (size_t i = kBody.size() + 2; i < kBody.size() + 200; ++i) bytes[i] ^= 0x5A;
  {
    const int fd = ::open(Path("db").c_str(), O_RDWR | O_TRUNC);
    WriteAll(fd, bytes, Path("db"));
    ::close(fd);
  }
  auto reopened = Reopen(*base, Path("db"));
  int failures = 0;
  for (TPwdFileAttach* f : reopened->Archive().SortedAttachments()) {
    try {
      ReadContent(*f);
    } catch (const Exception&) {
      ++failures;
    }
  }
  // How many contents fail depends on which entries the damaged range covers, so one failure is
  // enough.
  EXPECT_GE(failures, 1);
}

}  // namespace
}  // namespace pelorin
