// Reading a field list from a container: a list whose values the container holds in memory is
// read in place, any other value by value; both must give the same fields, the same failure and
// leave the container at the same place, for every cut and many damaged bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "crypto/rijndael.h"
#include "database/items/fields.h"
#include "database/streams/crypt_algorithms.h"
#include "database/support/container_helpers.h"

namespace pelorin {
namespace {

using testing::kRijndael;
using testing::Load;
using testing::U32;
using testing::WriteContainer;

const std::string kPassword = "correct horse";

// One stored field, as its plain and encrypted values lie in the sections.
struct StoredField {
  uint8_t type;
  uint8_t kind;
  uint32_t id;
  std::string name;
  uint32_t column;
  uint8_t visible;
  uint32_t width;
  uint8_t group;
  std::string description;  // stored only for kinds below the system kinds
  uint32_t order;
  uint32_t widthChars;
  std::string defaultValue;
  std::string predefinedValues;
  char guidByte;
};

std::string Text(const std::string& s) { return U32(static_cast<uint32_t>(s.size())) + s; }

// The list's plain and encrypted bytes, each followed by a marker value that the reader after
// the list would read next.
void StoreList(const std::vector<StoredField>& fields, const std::vector<std::string>& sections,
               std::string& plain, std::string& encrypted) {
  plain = U32(static_cast<uint32_t>(fields.size()));
  encrypted.clear();
  for (const StoredField& f : fields) {
    plain += std::string(1, static_cast<char>(f.type)) + std::string(1, static_cast<char>(f.kind));
    plain += U32(f.id);
    encrypted += Text(f.name);
    plain += U32(f.column) + std::string(1, static_cast<char>(f.visible)) + U32(f.width);
    encrypted += std::string(1, static_cast<char>(f.group));
    if (f.kind < kFirstSystemKind) encrypted += Text(f.description);
    encrypted += U32(f.order) + U32(f.widthChars) + Text(f.defaultValue) +
                 Text(f.predefinedValues) + std::string(16, f.guidByte);
  }
  encrypted += U32(static_cast<uint32_t>(sections.size()));
  for (const std::string& s : sections) encrypted += Text(s);
  plain += U32(0xABCD);
  encrypted += U32(0x1234);
}

std::string Describe(const TPwdFieldsList& list) {
  std::string out = "fields " + std::to_string(list.Count());
  for (const auto& ref : list.Fields()) {
    const TPwdField& f = *ref;
    out += " [" + std::to_string(f.DataType()) + "," + std::to_string(f.Kind()) + "," +
           std::to_string(f.Id()) + "," + f.Name() + "," + std::to_string(f.Index()) + "," +
           std::to_string(f.ColumnIndex()) + "," + std::to_string(f.Visible()) + "," +
           std::to_string(f.Width()) + "," + f.Description() + "," + std::to_string(f.Order()) +
           "," + std::to_string(f.WidthChars()) + "," + f.DefaultValue() + "," +
           f.PredefinedValues() + ",";
    for (const uint8_t b : f.Guid().bytes) out += std::to_string(b) + ".";
    out += "]";
  }
  out += " sections";
  for (const std::string& s : list.GroupNames()) out += " " + s;
  out += " columns";
  for (const int32_t c : list.ColumnMap()) out += " " + std::to_string(c);
  out += " visible";
  for (const int32_t v : list.VisibleMap()) out += " " + std::to_string(v);
  return out;
}

// What the reading of the list gives: the outcome, the list, and the next value of each
// section. `valueByValue` counts the encrypted values (a progress receiver), so that the
// container hands them out one by one and the fields are read value by value.
std::string ReadList(const std::string& container, bool withPassword, bool valueByValue) {
  TStdMemoryStream in;
  Load(in, container);
  TCryptStream c(in, withPassword ? kPassword : "", "", true);
  if (valueByValue) c.SetOnProgress([](int32_t) {}, 0);
  TPwdFieldsList list(nullptr);
  std::string out;
  try {
    list.LoadFromStream(c);
    out = "read ";
  } catch (const std::exception& e) {
    out = std::string("failed ") + typeid(e).name() + " " + e.what() + " ";
  }
  out += Describe(list);
  for (const bool plain : {true, false}) {
    try {
      out += " next " + std::to_string(c.ReadValue<uint32_t>(plain));
    } catch (const std::exception& e) {
      out += std::string(" next failed ") + e.what();
    }
  }
  return out;
}

class FieldsReadTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCryptAlgorithm(TDCP_rijndael::StaticClass()); }

  // Both ways of reading agree on the list stored as these sections, with and without the
  // password; returns the in-place outcome with the password.
  std::string ExpectBothWaysAgree(const std::string& plain, const std::string& encrypted,
                                  const std::string& what) {
    const std::string container = WriteContainer({{plain, true}, {encrypted, false}});
    std::string withPassword;
    for (const bool password : {true, false}) {
      const std::string inPlace = ReadList(container, password, false);
      EXPECT_EQ(inPlace, ReadList(container, password, true))
          << what << (password ? " with" : " without") << " the password";
      if (password) withPassword = inPlace;
    }
    return withPassword;
  }
};

const std::vector<StoredField> kFields = {
    {kDataTypeString, kKindRegular, 0, "Title", 0, 1, 150, 0, "", 0, 0, "", "", 'a'},
    {kDataTypeDate, kKindModified, 6, "Modified", 2, 0, 70, 1, "", 6, 3, "", "", 'b'},
    {kDataTypeString, kKindPredefined, 101, "A custom field with a long name", 1, 1, 90, 1,
     "A description longer than a short text", 7, 12, "first", "first\r\nsecond", 'c'},
    {kDataTypeInteger, kKindRegular, 102, "Number", 3, 1, 40, 0, "d", 2, 0, "42", "", 'd'},
};

TEST_F(FieldsReadTest, EveryCutOfEitherSectionReadsAlikeBothWays) {
  std::string plain, encrypted;
  StoreList(kFields, {"General", "Advanced"}, plain, encrypted);
  const std::string whole = ExpectBothWaysAgree(plain, encrypted, "whole");
  EXPECT_EQ(whole.rfind("read fields 4 [1,0,0,Title,0,0,1,150,,0,0,,,", 0), 0u) << whole;
  EXPECT_NE(whole.find("first\r\nsecond"), std::string::npos);
  EXPECT_NE(whole.find("next 43981 next 4660"), std::string::npos) << whole;
  for (size_t n = 0; n < plain.size(); ++n) {
    ExpectBothWaysAgree(plain.substr(0, n), encrypted, "plain cut at " + std::to_string(n));
  }
  for (size_t n = 0; n < encrypted.size(); ++n) {
    ExpectBothWaysAgree(plain, encrypted.substr(0, n), "encrypted cut at " + std::to_string(n));
  }
}

TEST_F(FieldsReadTest, DamagedBytesReadAlikeBothWays) {
  std::string plain, encrypted;
  StoreList(kFields, {"General", "Advanced"}, plain, encrypted);
  // Lengths and counts made huge, zero or slightly off, kinds turned into system kinds.
  for (const char value : {'\x00', '\x01', '\x80', '\xF0', '\xFF'}) {
    for (size_t i = 0; i < plain.size(); ++i) {
      std::string damaged = plain;
      damaged[i] = value;
      ExpectBothWaysAgree(damaged, encrypted, "plain byte " + std::to_string(i));
    }
    for (size_t i = 0; i < encrypted.size(); ++i) {
      std::string damaged = encrypted;
      damaged[i] = value;
      ExpectBothWaysAgree(plain, damaged, "encrypted byte " + std::to_string(i));
    }
  }
}

// Lists longer than the column maps the list keeps in itself and than the block it reads its
// fields into, read into one list object after another (nothing of the longer list may show
// in the shorter one's maps, nor the other way round).
TEST_F(FieldsReadTest, LongAndShortListsReadIntoTheSameListObject) {
  std::vector<StoredField> many;
  for (uint32_t i = 0; i < 70; ++i) {
    many.push_back({static_cast<uint8_t>(kDataTypeString + i % 3),
                    i % 5 == 4 ? kKindCreated : kKindRegular, i, "Field " + std::to_string(i),
                    (i * 3) % 70, static_cast<uint8_t>(i % 2), 50 + i, static_cast<uint8_t>(i % 3),
                    "about " + std::to_string(i), i, i, "", "", static_cast<char>(i)});
  }
  std::string manyPlain, manyEncrypted, fewPlain, fewEncrypted;
  StoreList(many, {"A", "B", "C"}, manyPlain, manyEncrypted);
  StoreList(kFields, {"General"}, fewPlain, fewEncrypted);
  ExpectBothWaysAgree(manyPlain, manyEncrypted, "long list");

  TPwdFieldsList list(nullptr);
  const auto readInto = [&](const std::string& plain, const std::string& encrypted) {
    TStdMemoryStream in;
    Load(in, WriteContainer({{plain, true}, {encrypted, false}}));
    TCryptStream c(in, kPassword, "", true);
    list.LoadFromStream(c);
  };
  const auto expectMaps = [&](const std::vector<int32_t>& columns,
                              const std::vector<int32_t>& visible) {
    EXPECT_EQ(std::vector<int32_t>(list.ColumnMap().begin(), list.ColumnMap().end()), columns);
    EXPECT_EQ(std::vector<int32_t>(list.VisibleMap().begin(), list.VisibleMap().end()), visible);
  };
  std::vector<int32_t> manyColumns(70), manyVisible;
  for (int32_t i = 0; i < 70; ++i) manyColumns[static_cast<size_t>((i * 3) % 70)] = i;
  for (const int32_t field : manyColumns) {
    if (field % 2 == 1) manyVisible.push_back(field);
  }
  manyVisible.resize(70, -1);
  for (int round = 0; round < 2; ++round) {
    readInto(manyPlain, manyEncrypted);
    ASSERT_EQ(list.Count(), 70);
    EXPECT_EQ(list.GetItem(69)->Name(), "Field 69");
    EXPECT_EQ(list.GetItem(68)->Description(), "about 68");
    EXPECT_EQ(list.GetItem(69)->Guid().bytes[15], 69);
    EXPECT_EQ(list.GroupNames(), (std::vector<std::string>{"A", "B", "C"}));
    expectMaps(manyColumns, manyVisible);
    readInto(fewPlain, fewEncrypted);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetItem(2)->DefaultValue(), "first");
    expectMaps({0, 2, 1, 3}, {0, 2, 3, -1});
  }
}

}  // namespace
}  // namespace pelorin
