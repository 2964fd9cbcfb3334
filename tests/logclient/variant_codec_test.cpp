#include "logclient/variant_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "logclient/errors.h"
#include "logclient/packet.h"
#include "logclient/variant.h"

namespace pelorin {
namespace {

std::vector<uint8_t> Encode(const TVariant& value, bool ole_str_as_string = true) {
  SecureBuffer out;
  SendVariant(value, ole_str_as_string, out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

TVariant Decode(const std::vector<uint8_t>& bytes, const TngLimits& limits = {}) {
  MemoryByteSource source(bytes);
  TVariant value = ReadVariant(source, limits);
  EXPECT_EQ(source.Remaining(), 0u) << "the reader must take exactly the variant's bytes";
  return value;
}

// Little-endian helpers for writing expected bytes.
void U16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void U32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Bytes(std::vector<uint8_t>& v, std::string_view s) { v.insert(v.end(), s.begin(), s.end()); }

TEST(VariantCodec, ArrayOfVariantsHasTheDocumentedLayout) {
  const TVariant value =
      TVariant::ArrayOf({TVariant::OleStr("abc"), TVariant::Integer(5), TVariant::Boolean(true)});
  const std::vector<uint8_t> expected = {
      0x0C, 0x20, 0x01, 0x00,                               // array of variants, 1 dimension
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // count 3, lower bound 0
      0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 'a',  'b',  'c',  // text as a single-byte string
      0x03, 0x00, 0x05, 0x00, 0x00, 0x00,                   // integer 5
      0x0B, 0x00, 0xFF, 0xFF,                               // Boolean true
  };
  EXPECT_EQ(Encode(value), expected);
  // Read back, the single-byte string is text (type 8) again.
  EXPECT_EQ(Decode(expected), value);
}

TEST(VariantCodec, EmptyArgumentArrayAndByteArray) {
  const std::vector<uint8_t> empty = {0x0C, 0x20, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  const TVariant no_arguments = TVariant::ArrayOf(std::vector<TVariant>{});
  EXPECT_EQ(Encode(no_arguments), empty);
  const TVariant decoded = Decode(empty);
  ASSERT_TRUE(decoded.IsArray());
  EXPECT_EQ(decoded.ArrayRef().ElementCount(), 0u);
  EXPECT_EQ(decoded.ArrayRef().HighBound(0), -1);

  // A byte array is one raw block after its bounds.
  const uint8_t bytes[] = {0xDE, 0xAD, 0x00, 0xBE};
  const std::vector<uint8_t> raw = {0x11, 0x20, 0x01, 0x00, 4,    0,    0,    0,
                                    0,    0,    0,    0,    0xDE, 0xAD, 0x00, 0xBE};
  EXPECT_EQ(Encode(TVariant::ByteArray(bytes)), raw);
  EXPECT_EQ(Decode(raw), TVariant::ByteArray(bytes));
}

// Two-dimensional arrays are stored with the leftmost index running fastest. A non-square
// array shows a swapped order at once.
TEST(VariantCodec, TwoDimensionalArrayStorageOrder) {
  TVariant grid = TVariant::Array(kVtInteger, {{3, 0}, {2, 1}});  // [0..2, 1..2]
  for (int i = 0; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      grid.ArrayRef().Set({i, j}, TVariant::Integer(10 * i + j));
    }
  }
  std::vector<uint8_t> expected;
  U16(expected, 0x2003);
  U16(expected, 2);
  U32(expected, 3);
  U32(expected, 0);
  U32(expected, 2);
  U32(expected, 1);
  for (int value : {1, 11, 21, 2, 12, 22}) U32(expected, static_cast<uint32_t>(value));
  EXPECT_EQ(Encode(grid), expected);

  const TVariant back = Decode(expected);
  for (int i = 0; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      EXPECT_EQ(back.ArrayRef().Get({i, j}).AsInteger(), 10 * i + j);
    }
  }
  EXPECT_THROW(back.ArrayRef().Get({3, 1}), EngError);
  EXPECT_THROW(back.ArrayRef().Get({0, 0}), EngError);

  // The same order for an array of variants shaped like a log: rows first, then columns.
  TVariant rows = TVariant::Array(kVtVariant, {{2, 0}, {3, 0}});
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      rows.ArrayRef().Set({r, c},
                          TVariant::OleStr("r" + std::to_string(r) + "c" + std::to_string(c)));
    }
  }
  const TVariant rows_back = Decode(Encode(rows));
  EXPECT_EQ(rows_back, rows);
  EXPECT_EQ(rows_back.ArrayRef().GetFlat(1).AsString(), "r1c0");
  EXPECT_EQ(rows_back.ArrayRef().Get({1, 2}).AsString(), "r1c2");
}

// A log reply written by another encoder: the storage order and the row layout as a server
// sends them.
TEST(VariantCodec, ReadsALogReplyWrittenElsewhere) {
  std::ifstream in(std::string(PELORIN_TEST_DATA) + "/logclient/getlog_reply_3x9.bin",
                   std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  MemoryByteSource source(bytes);
  TngPacketPtr packet = ReadPacketFrom(source, TngLimits{});
  EXPECT_EQ(source.Remaining(), 0u);
  EXPECT_EQ(packet->kind, kPacketVariant);
  EXPECT_EQ(packet->seq, 2);
  const TSafeArray& rows = packet->variant.ArrayRef();
  ASSERT_EQ(rows.Bounds(), (std::vector<TVarArrayBound>{{3, 0}, {9, 0}}));
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows.Get({r, 0}), TVariant::Date(45000.5 + r));
    EXPECT_EQ(rows.Get({r, 1}).AsInteger(), 7);
    EXPECT_EQ(rows.Get({r, 2}).AsString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(rows.Get({r, 3}).AsString(), "YWxpY2U=");
    EXPECT_EQ(rows.Get({r, 4}).IsNull(), r % 2 == 1);
    EXPECT_EQ(rows.Get({r, 5}).IsNull(), r % 2 == 1);
    if (r % 2 == 0) {
      EXPECT_EQ(rows.Get({r, 4}).AsString(), "0E984725-C51C-4BF4-9960-E1C80E27ABA0");
      EXPECT_EQ(rows.Get({r, 5}).AsInteger(), 4);
    }
    EXPECT_EQ(rows.Get({r, 6}).AsString(), "HOST");
    EXPECT_EQ(rows.Get({r, 7}).AsString(), "127.0.0.1");
    EXPECT_EQ(rows.Get({r, 8}).AsString(), "text " + std::to_string(r));
  }
  // Copies of the table and of its cells own their strings.
  TVariant copy = packet->variant;
  const TVariant cell = rows.Get({1, 8});
  packet.reset();
  EXPECT_EQ(copy.ArrayRef().Get({2, 8}).AsString(), "text 2");
  EXPECT_EQ(cell.AsString(), "text 1");
}

// Decoded arrays free their elements' own memory (long strings, nested arrays, values stored
// later) and none of the arena's: under the address sanitizer a leak or a double free fails.
TEST(VariantCodec, DecodedArraysOwnWhatTheirElementsHold) {
  const std::string long_text(70000, 'x');  // too long for the arena
  const TVariant sent = TVariant::ArrayOf({
      TVariant::OleStr("short"),
      TVariant::OleStr(long_text),
      TVariant::ArrayOf({TVariant::OleStr("inner"), TVariant::Integer(1)}),
      TVariant::Integer(2),
  });
  for (bool as_string : {true, false}) {
    SCOPED_TRACE(as_string);
    TVariant decoded = Decode(Encode(sent, as_string));
    EXPECT_EQ(decoded, sent);
    TVariant copy = decoded;
    decoded.ArrayRef().SetFlat(3, TVariant::OleStr(long_text + "y"));
    decoded.ArrayRef().SetFlat(0, TVariant::Integer(3));
    EXPECT_EQ(decoded.ArrayRef().GetFlat(3).AsString().size(), 70001u);
    decoded = TVariant();
    EXPECT_EQ(copy, sent);
  }
  // Only numbers and short strings: nothing of the elements' own.
  TVariant plain = Decode(Encode(TVariant::ArrayOf({TVariant::OleStr("a"), TVariant::Null()})));
  TVariant kept = plain.ArrayRef().GetFlat(0);
  plain = TVariant();
  EXPECT_EQ(kept.AsString(), "a");
}

TEST(VariantCodec, ScalarsAndStringsRoundTrip) {
  const TVariant values[] = {
      TVariant(),
      TVariant::Null(),
      TVariant::Smallint(-2),
      TVariant::Integer(-1),
      TVariant::Single(1.5f),
      TVariant::Double(-2.25),
      TVariant::Currency(123456),
      TVariant::Date(45000.75),
      TVariant::ErrorCode(-2147352572),
      TVariant::Boolean(false),
      TVariant::Byte(200),
      TVariant::Word(65535),
      TVariant::LongWord(4000000000u),
      TVariant::Int64(-9000000000LL),
      TVariant::OleStr(""),
      TVariant::OleStr("Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x9C\x93"),
      TVariant::Array(kVtOleStr, {{2, 5}}),
      TVariant::Array(kVtError, {{1, 0}}),
      TVariant::Array(kVtDouble, {{2, -1}, {1, 0}, {2, 0}}),
      TVariant::ArrayOf({TVariant::ArrayOf({TVariant::Integer(1)}), TVariant::Null()}),
  };
  for (const TVariant& value : values) {
    for (bool as_string : {true, false}) {
      SCOPED_TRACE(testing::Message() << "type " << value.Type() << " as_string " << as_string);
      EXPECT_EQ(Decode(Encode(value, as_string)), value);
    }
  }
  // A single-byte string is read as text.
  EXPECT_EQ(Decode(Encode(TVariant::String("x"))), TVariant::OleStr("x"));
}

TEST(VariantCodec, TextEncodings) {
  // UTF-8 travels unchanged as a single-byte string; it counts up to the first NUL.
  std::vector<uint8_t> expected;
  U16(expected, 0x100);
  U32(expected, 3);
  Bytes(expected, "\xC3\xA9z");
  EXPECT_EQ(Encode(TVariant::OleStr("\xC3\xA9z")), expected);
  std::vector<uint8_t> cut;
  U16(cut, 0x100);
  U32(cut, 2);
  Bytes(cut, "ab");
  EXPECT_EQ(Encode(TVariant::String(std::string("ab\0cd", 5))), cut);

  // Without the single-byte option text goes out as UTF-16 code units.
  std::vector<uint8_t> wide;
  U16(wide, 8);
  U32(wide, 3);
  for (uint16_t unit : {0x00E9, 0xD83D, 0xDE00}) U16(wide, unit);  // "é😀"
  EXPECT_EQ(Encode(TVariant::OleStr("\xC3\xA9\xF0\x9F\x98\x80"), false), wide);
  EXPECT_EQ(Decode(wide).AsString(), "\xC3\xA9\xF0\x9F\x98\x80");
  // A lone surrogate from the peer becomes U+FFFD, not broken UTF-8.
  std::vector<uint8_t> lone;
  U16(lone, 8);
  U32(lone, 1);
  U16(lone, 0xD800);
  EXPECT_EQ(Decode(lone).AsString(), "\xEF\xBF\xBD");
}

std::vector<uint8_t> Nested(int depth) {
  std::vector<uint8_t> v;
  for (int i = 0; i < depth; ++i) {
    U16(v, 0x200C);
    U16(v, 1);
    U32(v, 1);
    U32(v, 0);
  }
  U16(v, 0);
  return v;
}

TEST(VariantCodec, HostileInputFailsWithoutTrustingCounts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    cases.push_back({name, v});
  };
  std::vector<uint8_t> s, a, b, c, d;
  // Strings with negative and oversized counts.
  s.clear();
  U16(s, 0x100);
  U32(s, 0xFFFFFFFF);
  add("negative string", {s});
  s.clear();
  U16(s, 0x100);
  U32(s, 0x7FFFFFFF);
  add("huge string", {s});
  s.clear();
  U16(s, 8);
  U32(s, 0x80000000);
  add("negative wide string", {s});
  s.clear();
  U16(s, 8);
  U32(s, 0x40000000);
  add("huge wide string", {s});
  // Arrays whose counts would need gigabytes, or whose product overflows.
  a.clear();
  U16(a, 0x2003);
  U16(a, 1);
  U32(a, 0xFFFFFFFF);
  U32(a, 0);
  add("huge raw array", {a});
  b.clear();
  U16(b, 0x200C);
  U16(b, 1);
  U32(b, 0x7FFFFFFF);
  U32(b, 0);
  add("huge variant array", {b});
  c.clear();
  U16(c, 0x2011);
  U16(c, 3);
  for (int i = 0; i < 3; ++i) {
    U32(c, 0xFFFFFFFF);
    U32(c, 0);
  }
  add("count product overflow", {c});
  d.clear();
  U16(d, 0x2011);
  U16(d, 1);
  U32(d, 2);
  U32(d, 0x7FFFFFFF);
  add("high bound overflow", {d});
  s.clear();
  U16(s, 0x2011);
  U16(s, 0);
  add("no dimensions", {s});
  s.clear();
  U16(s, 0x2011);
  U16(s, 65535);
  add("too many dimensions", {s});
  // Nesting deeper than the cap.
  cases.push_back({"deep nesting", Nested(40)});
  // Types without a known size, and arrays of them.
  for (uint16_t type : {9, 12, 13, 14, 16, 21, 0x99, 0x101, 0x1000}) {
    s.clear();
    U16(s, type);
    U32(s, 0);
    U32(s, 0);
    add("unknown type", {s});
  }
  s.clear();
  U16(s, 0x2009);
  U16(s, 1);
  U32(s, 1);
  U32(s, 0);
  add("array of dispatch", {s});
  s.clear();
  U16(s, 0x2000);
  U16(s, 1);
  U32(s, 1);
  U32(s, 0);
  add("array of empty", {s});
  // An element that is not of its array's type.
  s.clear();
  U16(s, 0x2008);
  U16(s, 1);
  U32(s, 1);
  U32(s, 0);
  U16(s, 3);
  U32(s, 7);
  add("integer in a string array", {s});
  // Truncated input.
  s.clear();
  U16(s, 5);
  s.push_back(1);
  add("truncated double", {s});
  s.clear();
  U16(s, 0x200C);
  U16(s, 1);
  U32(s, 3);
  U32(s, 0);
  U16(s, 3);
  add("truncated array", {s});

  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.name);
    MemoryByteSource source(bad.bytes);
    EXPECT_THROW(ReadVariant(source), EngError);
  }
  // Just inside the depth cap is fine.
  EXPECT_NO_THROW(Decode(Nested(32)));
  EXPECT_THROW(Decode(Nested(33)), EngError);
}

// A reader that stops at the caps must not have waited for (or allocated) what lies past them.
// A source that offers its bytes a few at a time, as a connection's buffer may hold them: a
// field can start in one window and end in the next.
class DribbleSource final : public ByteSource {
 public:
  DribbleSource(std::span<const uint8_t> bytes, size_t window) : bytes_(bytes), window_(window) {}
  void ReadExact(void* data, size_t size) override {
    if (size > bytes_.size() - position_) throw EngError("Invalid packet: truncated.");
    if (size != 0) std::memcpy(data, bytes_.data() + position_, size);
    position_ += size;
  }
  std::span<const uint8_t> Available() override {
    return bytes_.subspan(position_, std::min(window_, bytes_.size() - position_));
  }
  void Consume(size_t size) override { position_ += size; }
  size_t Remaining() const { return bytes_.size() - position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t window_;
  size_t position_ = 0;
};

// The same table comes out whatever the windows, and exactly at the body limit it still does;
// one byte less and it is refused.
TEST(VariantCodec, WindowsAndTheBodyLimit) {
  TVariant table = TVariant::Array(kVtVariant, {{3, 1}, {4, 0}});
  for (int r = 1; r <= 3; ++r) {
    table.ArrayRef().Set({r, 0}, TVariant::OleStr("row " + std::to_string(r)));
    table.ArrayRef().Set({r, 1}, TVariant::Double(r + 0.5));
    table.ArrayRef().Set({r, 2}, r == 2 ? TVariant::Null() : TVariant::Smallint(-r));
    table.ArrayRef().Set({r, 3}, TVariant::ArrayOf({TVariant::OleStr("inner"), TVariant()}));
  }
  const std::vector<uint8_t> bytes = Encode(table);
  for (size_t window : {size_t{1}, size_t{3}, size_t{7}, size_t{10}, size_t{64}, bytes.size()}) {
    for (size_t extra : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(testing::Message() << "window " << window << " limit +" << extra);
      TngLimits limits;
      limits.max_body = bytes.size() + extra;
      DribbleSource source(bytes, window);
      EXPECT_EQ(ReadVariant(source, limits), table);
      EXPECT_EQ(source.Remaining(), 0u);
    }
    TngLimits tight;
    tight.max_body = bytes.size() - 1;
    DribbleSource source(bytes, window);
    try {
      ReadVariant(source, tight);
      ADD_FAILURE() << "window " << window << ": read past the body limit";
    } catch (const EngError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Invalid packet: variant larger than " + std::to_string(tight.max_body) + " bytes.")
          << "window " << window;
    }
  }
}

TEST(VariantCodec, LimitsBoundBytesAndMemory) {
  TngLimits small;
  small.max_body = 1000;
  small.max_decoded = 4000;
  // 600 bytes of string fit the body but not twice.
  const TVariant two = TVariant::ArrayOf(
      {TVariant::OleStr(std::string(600, 'x')), TVariant::OleStr(std::string(600, 'y'))});
  EXPECT_NO_THROW(Decode(Encode(TVariant::OleStr(std::string(600, 'x'))), small));
  const auto bytes = Encode(two);
  MemoryByteSource source(bytes);
  EXPECT_THROW(ReadVariant(source, small), EngError);
  // Elements cost memory even when they are empty on the wire: 400 empty variants are 800 bytes
  // of body but 6400 bytes of slots.
  std::vector<TVariant> empties(400);
  const auto many = Encode(TVariant::ArrayOf(empties));
  MemoryByteSource many_source(many);
  EXPECT_THROW(ReadVariant(many_source, small), EngError);
}

}  // namespace
}  // namespace pelorin
