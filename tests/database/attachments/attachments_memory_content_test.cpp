// Small new contents are held in memory and joined into the archive's units at the save; large
// ones go through temporary files. Both must come back byte for byte, also when they share a
// unit with contents already stored and when the key changes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "database/attachments/attachment_compressor.h"
#include "database/streams/crypt_stream.h"
#include "database/support/attachments_test_support.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

class MemoryContentTest : public AttachmentTest {};

TEST_F(MemoryContentTest, ContentsUpToTheLimitStayInMemoryAndComeBackAfterSaves) {
  struct Size {
    const char* name;
    size_t bytes;
  };
  const std::vector<Size> sizes = {
      {"empty", 0},
      {"one", 1},
      {"unit-a", 3000},
      {"unit-b", 2500},
      {"near-unit", 8000},
      {"single", 60000},
      {"at-limit", kMemoryContentLimit},
      {"above-limit", kMemoryContentLimit + 1},
  };
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {{0, "files"}});
  std::map<std::string, std::string> contents;
  uint32_t seed = 1;
  for (const Size& s : sizes) {
    contents[s.name] = RandomBytes(s.bytes, seed++);
    TPwdFileAttach& f = Attach(*record, s.name, contents[s.name], 133000000000000000ULL + s.bytes);
    ASSERT_NE(f.TempFile(), nullptr);
    EXPECT_EQ(f.TempFile()->InMemory(), s.bytes <= kMemoryContentLimit) << s.name;
    // Random bytes do not compress: the stored stream is the content and a little framing.
    EXPECT_GE(f.StoredSize, s.bytes) << s.name;
    EXPECT_LE(f.StoredSize, s.bytes + s.bytes / 100 + 64) << s.name;
    EXPECT_EQ(ReadContent(f), contents[s.name]) << s.name;  // readable before any save
  }
  EXPECT_EQ(TempFileCount(), 1u);

  auto check = [&](TPwdBase& db, const std::string& password) {
    auto reopened = Reopen(db, Path("db"), password);
    for (const auto& [name, content] : contents) {
      TPwdFileAttach* f = FindFile(*reopened, name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(ReadContent(*f), content) << name;
      f->LoadHeader();
      EXPECT_EQ(f->LastWriteTime, 133000000000000000ULL + content.size()) << name;
    }
  };
  SaveBase(*base, Path("db"));
  EXPECT_EQ(TempFileCount(), 0u);
  check(*base, kPassword);

  // A new small content joins the stored ones (a unit that is partly stored, partly new), then
  // everything is saved under another password.
  contents["late"] = "late content";
  Attach(*record, "late", contents["late"], 133000000000000000ULL + contents["late"].size());
  SaveBase(*base, Path("db"));
  check(*base, kPassword);
  base->SetPassword("another password");
  base->Archive().MarkAllChanged();
  contents["later"] = RandomBytes(700, 99);
  Attach(*record, "later", contents["later"], 133000000000000000ULL + 700);
  SaveBase(*base, Path("db"), "another password");
  check(*base, "another password");
}

// Compressible contents of every size a content is compressed whole at (and just above), joined
// into units at the save, read back from the reopened file, in memory before the save and after.
TEST_F(MemoryContentTest, CompressibleContentsComeBackFromJoinedUnits) {
  std::string text;
  for (uint32_t i = 0; text.size() < 20000; ++i) {
    text += std::to_string(i * 7919 % 1000) + (i % 5 == 0 ? " invoice\n" : " total ");
  }
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {{0, "files"}});
  std::map<std::string, std::string> contents;
  for (const size_t size : {size_t{0}, size_t{10}, size_t{900}, size_t{1024}, size_t{1500},
                            size_t{1501}, size_t{4096}, size_t{5000}, size_t{8192}, size_t{8193}}) {
    for (const size_t at : {size_t{0}, size_t{13}}) {
      const std::string name = std::to_string(size) + "-" + std::to_string(at);
      contents[name] = text.substr(at, size);
      EXPECT_EQ(ReadContent(Attach(*record, name, contents[name])), contents[name]) << name;
    }
  }
  SaveBase(*base, Path("db"));
  auto reopened = Reopen(*base, Path("db"));
  size_t joined = 0;
  for (const auto& [name, content] : contents) {
    TPwdFileAttach* f = FindFile(*reopened, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(ReadContent(*f), content) << name;
    if (f->UnitPosition > 0) ++joined;
  }
  EXPECT_GE(joined, contents.size() / 2);
}

// A content kept in memory is encrypted there: random bytes, which zlib stores as they are,
// appear nowhere in what the attachment holds, and they come back whole.
TEST_F(MemoryContentTest, ContentsInMemoryAreKeptEncrypted) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {{0, "files"}});
  for (const size_t size : {size_t{40}, size_t{3000}, size_t{kMemoryContentLimit}}) {
    SCOPED_TRACE(size);
    const std::string content = RandomBytes(size, static_cast<uint32_t>(size));
    TPwdFileAttach& f = Attach(*record, "f" + std::to_string(size), content);
    ASSERT_NE(f.TempFile(), nullptr);
    ASSERT_TRUE(f.TempFile()->InMemory());
    const std::string held(f.TempFile()->Memory.Sealed().view());
    const std::string clear(f.TempFile()->Memory.Open().view());
    // zlib stores random bytes as they are: in clear only in the opened copy.
    EXPECT_NE(clear.find(content.substr(0, 32)), std::string::npos);
    EXPECT_EQ(held.find(content.substr(0, 16)), std::string::npos);
    EXPECT_EQ(held.find(content.substr(size - 16)), std::string::npos);
    EXPECT_EQ(ReadContent(f), content);
  }
  // Equal contents are sealed differently.
  const std::string same = RandomBytes(500, 77);
  TPwdFileAttach& one = Attach(*record, "one", same);
  TPwdFileAttach& two = Attach(*record, "two", same);
  EXPECT_NE(one.TempFile()->Memory.Sealed().view(), two.TempFile()->Memory.Sealed().view());
}

// The descriptor's stored size is the size of the content stream the save writes for a content
// kept in memory: a single attachment's entry in the archive has exactly that size.
TEST_F(MemoryContentTest, TheStoredSizeOfAContentInMemoryIsItsStoredStream) {
  auto base = NewBase();
  TPwdPassword* record = AddRecord(*base, {{0, "files"}});
  const std::vector<size_t> sizes = {9000, 20000, kMemoryContentLimit};
  for (const size_t size : sizes) {
    Attach(*record, "f" + std::to_string(size), RandomBytes(size, static_cast<uint32_t>(size)),
           133000000000000000ULL + size);
  }
  SaveBase(*base, Path("db"));
  auto reopened = Reopen(*base, Path("db"));
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    TPwdFileAttach* f = FindFile(*reopened, "f" + std::to_string(size));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->UnitPosition, 0);
    EXPECT_EQ(f->BlockSize, f->StoredSize);
    EXPECT_EQ(ReadContent(*f), RandomBytes(size, static_cast<uint32_t>(size)));
  }
}

// What the units are made of: a container written from a zlib stream made elsewhere reads back
// like one written value by value; a size announced too small only costs buffer growth.
TEST_F(MemoryContentTest, ContainersFromCompressedBytesAndShortSizeHintsReadBack) {
  const std::string text = RandomBytes(150000, 7) + std::string(90000, 'x');
  struct Way {
    const char* name;
    bool precompressed;
    size_t hint;
  };
  for (const Way& way : std::vector<Way>{{"values, no hint", false, 0},
                                         {"values, hint far too small", false, 100},
                                         {"compressed bytes", true, 0}}) {
    SCOPED_TRACE(way.name);
    TStdMemoryStream out;
    {
      TCryptStream crypt(out, kPassword, kCipherIds, false);
      crypt.SetSizeHint(way.hint);
      if (way.precompressed) {
        uLongf size = compressBound(text.size());
        std::string zipped(size, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zipped.data()), &size,
                            reinterpret_cast<const Bytef*>(text.data()), text.size(), 6),
                  Z_OK);
        // In two pieces, as a unit is joined.
        crypt.WriteCompressed(zipped.data(), 1000, 0);
        crypt.WriteCompressed(zipped.data() + 1000, size - 1000, static_cast<int64_t>(text.size()));
        EXPECT_THROW(crypt.WriteData("x", 1, false), EWriteError);
      } else {
        crypt.WriteData(text.data(), static_cast<int32_t>(text.size()), false);
        EXPECT_THROW(crypt.WriteCompressed("x", 1, 1), EWriteError);
      }
      crypt.Finish();
    }
    out.SetPosition(0);
    TCryptStream back(out, kPassword, "", false);
    back.SetSizeHint(way.hint);
    std::string got(text.size(), '\0');
    back.ReadData(got.data(), static_cast<int32_t>(got.size()), false);
    EXPECT_EQ(got, text);
    EXPECT_THROW(back.ReadData(got.data(), 1, false), EReadError);  // the count is exact
  }
}

// zlib's own inflater (which checks the check value) reads back every compressed content and
// every joined stream; a kept state gives the same bytes as a fresh one. The contents span the
// sizes compressed whole and those compressed by zlib (each side of the limit), text and random
// bytes, and enough of them that the pieces end both ways (the empty stored block behind the
// last block's end in its last byte, or in a byte of its own).
TEST_F(MemoryContentTest, CompressedContentsAndJoinedStreamsAreWholeZlibStreams) {
  auto inflate = [](const SecureBuffer& stream, size_t plain) {
    std::string out(plain + 1, '\0');
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, stream.data(), stream.size()),
              Z_OK);
    out.resize(size);
    return out;
  };
  std::string words;
  while (words.size() < 40000) words += "invoice total quarter ";
  std::vector<std::string> contents = {"",
                                       "a",
                                       RandomBytes(3000, 3),
                                       words.substr(0, 2000),
                                       words,
                                       RandomBytes(kMemoryContentLimit, 4),
                                       RandomBytes(3000, 5)};
  // Text of varying words, at sizes from a few bytes to several 8 KiB blocks of the compressor.
  const std::string vocabulary[] = {"account ", "server ", "2024 ", "report\n", "7f3a ", "key "};
  std::string text;
  for (uint32_t i = 0; text.size() < 3 * size_t{8192}; ++i) {
    text += vocabulary[(i * 2654435761u >> 7) % std::size(vocabulary)];
  }
  const size_t limit = 8192;
  for (const size_t size :
       {size_t{5}, size_t{100}, size_t{700}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{2900},
        size_t{4096}, size_t{4097}, size_t{6000}, limit - 1, limit, limit + 1, 2 * limit}) {
    for (size_t shift = 0; shift < 3; ++shift) contents.push_back(text.substr(shift * 7, size));
    contents.push_back(RandomBytes(size, static_cast<uint32_t>(size)));
  }
  TAttachmentCompressor kept;
  std::vector<TAttachmentCompressor::Result> results;
  std::string expected = std::string(20 * contents.size(), 'H');
  for (const std::string& content : contents) {
    const auto size = static_cast<uint32_t>(content.size());
    TStdMemoryStream source;
    source.WriteBuffer(content.data(), content.size());
    source.SetPosition(0);
    size_t taken = 0;
    results.push_back(
        kept.Compress(&size, sizeof size, source, size, [&](size_t n) { taken += n; }));
    EXPECT_EQ(taken, content.size());
    const std::string plain = std::string(reinterpret_cast<const char*>(&size), 4) + content;
    EXPECT_EQ(inflate(results.back().Stream, plain.size()), plain);
    EXPECT_EQ(results.back().Adler,
              adler32(1, reinterpret_cast<const Bytef*>(plain.data()), plain.size()));
    expected += plain;

    TAttachmentCompressor fresh;
    source.SetPosition(0);
    const auto again = fresh.Compress(&size, sizeof size, source, size, nullptr);
    EXPECT_EQ(again.Stream.view(), results.back().Stream.view());
  }

  std::vector<TJoinPart> parts;
  for (size_t i = 0; i < results.size(); ++i) {
    parts.push_back({results[i].Stream.data() + 2, results[i].DataEnd - 2u, results[i].Adler,
                     4 + contents[i].size()});
  }
  const std::string prefix(20 * contents.size(), 'H');
  SecureBuffer joined;
  int64_t plainBytes = 0;
  JoinCompressed({reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size()}, parts,
                 [&](const uint8_t* data, size_t size, int64_t plain) {
                   joined.append(data, size);
                   plainBytes += plain;
                 });
  EXPECT_EQ(plainBytes, static_cast<int64_t>(expected.size()));
  EXPECT_EQ(inflate(joined, expected.size()), expected);
}

}  // namespace
}  // namespace pelorin
