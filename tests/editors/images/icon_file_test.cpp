// The icon reader over small real files, and crafted headers that must end in the error.
#include "editors/images/icon_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "crypto/exception.h"

namespace pelorin {
namespace {

// The full path is needed by the caller as well, since the reader's error message quotes it.
std::string DataFile(const std::string& name) {
  return std::string(PELORIN_TEST_DATA) + "/editors/" + name;
}

struct IconCase {
  const char* file;
  // The deepest colour format the reader may pick. With 24, three_entries.ico yields an image
  // without alpha instead of its 32-bit one, and 32bit_48.ico has nothing left to offer.
  int32_t max_bits;
  int32_t side;  // 0: the reader must refuse the file
  bool has_alpha;
  // Alpha in the top byte, then red, green and blue. A 0 means the colour is not compared; opaque
  // black is 0xFF000000, so it is not mistaken for that.
  uint32_t top_left;
};

TEST(IconFileTest, ReadsTheEntryNearestToSixteenWithinTheBits) {
  const std::vector<IconCase> cases = {
      {"1bit_16.ico", 32, 16, false, 0xFF000000u | 0x000000},  // palette entry 0
      {"4bit_16.ico", 32, 16, false, 0xFF000000u},
      {"8bit_32.ico", 32, 32, false, 0xFF000000u | 0x00000000},
      {"16bit_16.ico", 32, 16, false, 0xFFFF0000u},
      {"24bit_16.ico", 24, 16, false, 0xFF102030u},
      {"32bit_48.ico", 32, 48, true, 0x80000000u},
      {"32bit_48.ico", 24, 0, false, 0},  // only 32 bits: nothing for the older variant
      {"three_entries.ico", 32, 16, true, 0xFF00FF00u},
      {"three_entries.ico", 24, 16, false, 0},
      {"png_only.ico", 32, 0, false, 0},             // a PNG entry has no bitmap header
      {"wide_16x8.ico", 32, 8, false, 0xFF0000FFu},  // stretched to a square of its height
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.max_bits));
    const std::string path = DataFile(c.file);
    if (c.side == 0) {
      try {
        (void)LoadIconFile(path, c.max_bits);
        // Reached only if the refused file was read after all; without it a missing exception
        // would pass unnoticed.
        ADD_FAILURE() << "read";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot load image '" + path + "'.");
      }
      continue;
    }
    const TIconPicture picture = LoadIconFile(path, c.max_bits);
    EXPECT_EQ(picture.Width, c.side);
    EXPECT_EQ(picture.Height, c.side);
    EXPECT_EQ(picture.HasAlpha, c.has_alpha);
    if (c.top_left != 0) {
      EXPECT_EQ(picture.Pixel(0, 0), c.top_left);
    }
    // The mask's last column is transparent in every square fixture without alpha.
    if (!c.has_alpha && std::string(c.file) != "wide_16x8.ico") {
      // The shift leaves the alpha byte alone, and 0 there is fully transparent. For a side of 16
      // the pixel looked at is (15, 0).
      EXPECT_EQ(picture.Pixel(c.side - 1, 0) >> 24, 0u);
    }
  }
}

TEST(IconFileTest, TheThreeEntryFileGivesTheEightBitImageForTheOlderVariant) {
  // This is the colour the table above leaves unchecked for the same file at 24 bits. The decimal
  // values 53, 91 and 37 are 0x35, 0x5B and 0x25.
  const TIconPicture picture = LoadIconFile(DataFile("three_entries.ico"), 24);
  // Palette entry 1 of the fixture: red 53, green 91, blue 37.
  EXPECT_EQ(picture.Pixel(0, 0), 0xFF355B25u);
}

// A directory with one 16-byte entry pointing at a 40-byte header, for crafting.
std::vector<uint8_t> Crafted(int32_t width, int32_t height, uint16_t bits, uint32_t size,
                             uint32_t offset) {
  // 126 bytes: a 6-byte directory, one 16-byte entry, the 40-byte header at offset 22 and 64 bytes
  // of zeros after it.
  std::vector<uint8_t> d(6 + 16 + 40 + 64, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  put16(2, 1);
  put16(4, 1);
  // The entry's own width and height bytes stay at 16 whatever the arguments are, so a bad size is
  // found only in the bitmap header.
  d[6] = 16;
  d[7] = 16;
  put16(12, bits);
  put32(14, size);
  put32(18, offset);
  put32(22, 40);
  put32(26, static_cast<uint32_t>(width));
  // An icon's header height counts the colour rows and the mask rows together, so callers pass 32
  // for a 16-pixel image and 512 for 256.
  put32(30, static_cast<uint32_t>(height));
  put16(34, 1);
  put16(36, bits);
  return d;
}

TEST(IconFileTest, CraftedHeadersEndInTheErrorWithoutHugeAllocations) {
  struct Bad {
    const char* what;
    std::vector<uint8_t> data;
  };
  // A size of 104 at offset 22 ends exactly at byte 126, so those rows fail for another reason: 16
  // x 16 x 4 needs 1024 colour bytes. The huge offset and size guard against wrapping: 0xFFFFFFF0
  // + 104 is 88 in 32 bits, which would seem to lie inside the file.
  std::vector<Bad> cases = {
      {"empty", {}},
      {"short directory", {0, 0, 1, 0}},
      {"reserved not zero", {1, 0, 1, 0, 1, 0}},
      {"type 3", {0, 0, 3, 0, 1, 0}},
      {"no entries", {0, 0, 1, 0, 0, 0}},
      {"entries past the end", {0, 0, 1, 0, 200, 0}},
      {"width 0", Crafted(0, 32, 32, 104, 22)},
      {"negative width", Crafted(-16, 32, 32, 104, 22)},
      {"width above 256", Crafted(100000, 32, 32, 104, 22)},
      {"height above 256", Crafted(16, 0x7FFFFFFE, 32, 104, 22)},
      {"bit count 7", Crafted(16, 32, 7, 104, 22)},
      {"bit count 64", Crafted(16, 32, 64, 104, 22)},
      {"offset past the file", Crafted(16, 32, 32, 104, 0xFFFFFFF0u)},
      {"size past the file", Crafted(16, 32, 32, 0xFFFFFFF0u, 22)},
      {"colour bytes past the resource", Crafted(16, 32, 32, 104, 22)},
      {"256 x 256 x 32 declared in a tiny file", Crafted(256, 512, 32, 104, 22)},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)ReadIconData(c.data, 32, "x.ico");
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot load image 'x.ico'.");
    }
  }
}

TEST(IconFileTest, StoredFormReadsBackTheSamePicture) {
  for (const char* file : {"24bit_16.ico", "32bit_48.ico", "wide_16x8.ico"}) {
    SCOPED_TRACE(file);
    // The limit of 32 is needed because 32bit_48.ico has no shallower entry. The wide file is
    // already an 8-pixel square once read, and that square is what gets stored.
    const TIconPicture picture = LoadIconFile(DataFile(file), 32);
    const std::string stored = EncodeIconFile(picture);
    const TIconPicture again = ReadIconData(
        std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()), 32, file);
    EXPECT_EQ(again.Width, picture.Width);
    EXPECT_EQ(again.Pixels, picture.Pixels);
  }
}

}  // namespace
}  // namespace pelorin
