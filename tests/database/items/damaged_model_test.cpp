// Damaged trees: stored lengths, counts and positions out of range end in a clear error (or the
// repair of the column positions), never in a crash, a hang or a huge allocation.
#include "database/file/database_damaged.h"
#include "database/support/layout_writer.h"
#include "database/support/model_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;

class DamagedModelTest : public ModelTest {};

// The message of whatever reading the bytes raised; empty when it read fine.
std::string ReadError(const std::string& bytes, const std::string& password = kPassword) {
  try {
    LoadTree(bytes, password);
  } catch (const Exception& e) {
    return e.what();
  }
  return std::string();
}

bool IsDamaged(const std::string& message) { return message.rfind(kDatabaseDamaged, 0) == 0; }

TreeFixture OneRecord(std::string packed) {
  TreeFixture tree;
  tree.rootFields = DefaultListFixture();
  ItemFixture record;
  record.packed = std::move(packed);
  tree.items.push_back(record);
  return tree;
}

TEST_F(DamagedModelTest, RecordValueLengthsBeyondTheRecordAreRefused) {
  for (const uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 6u}) {
    SCOPED_TRACE(length);
    // Title's length says more than the record holds.
    const std::string packed = PackU32(length) + "abcde";
    const std::string message = ReadError(WriteTreeFixture(OneRecord(packed), 230, 23000));
    EXPECT_TRUE(IsDamaged(message)) << message;
  }
  // Cut elsewhere, a record is completed: a missing value reads as empty. A cut inside a value
  // whose length is complete is damage.
  const std::string good = PackString("title") + PackString("user");
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string bytes = WriteTreeFixture(OneRecord(good.substr(0, cut)), 230, 23000);
    if ((cut >= 4 && cut < 9) || (cut >= 13 && cut < 17)) {
      EXPECT_TRUE(IsDamaged(ReadError(bytes)));
      continue;
    }
    auto base = LoadTree(bytes, kPassword);
    TPwdPassword* record = RecordAt(*base, 0);
    EXPECT_EQ(Text(*record, 0), cut >= 9 ? "title" : "");
    EXPECT_EQ(Text(*record, 1), cut >= 17 ? "user" : "");
    EXPECT_EQ(Text(*record, 8), "");
  }
}

TEST_F(DamagedModelTest, CountsBeyondTheDataEndAsDamaged) {
  struct Case {
    const char* name;
    TreeFixture tree;
  };
  std::vector<Case> cases;
  {
    TreeFixture t = OneRecord(PackString("x"));
    ItemFixture folder;
    folder.type = kItemTypeFolder;
    folder.childCount = 0xFFFFFFFF;
    t.items.push_back(folder);
    cases.push_back({"item count", t});
  }
  {
    TreeFixture t;
    t.rootFields = DefaultListFixture();
    t.rootFields.fieldCount = 0xFFFFFFF0;
    cases.push_back({"field count", t});
  }
  {
    TreeFixture t;
    t.rootFields = DefaultListFixture();
    t.rootFields.sectionCount = 0x7FFFFFFF;
    cases.push_back({"section count", t});
  }
  {
    TreeFixture t = OneRecord(PackString("x"));
    t.items[0].fileCount = 0x40000000;
    cases.push_back({"attachment count", t});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ReadError(WriteTreeFixture(c.tree, 230, 23000));
    EXPECT_TRUE(IsDamaged(message)) << message;
  }
}

TEST_F(DamagedModelTest, StoredStringLengthsBeyondTheDataEndAsDamaged) {
  // A folder whose name claims 2 GB: written by hand, the name's length prefix alone.
  TStdMemoryStream out;
  {
    TCryptStream c(out, kPassword, kCipherIds, true);
    LayoutWriter w(c, 230, 23000);
    w.FieldList(DefaultListFixture());
    w.U32(0xFFFFFFFF, false);  // root sort column
    w.U8(0, false);
    w.U32(1, true);  // one item
    w.U8(kItemTypeFolder, true);
    w.Guid(NewGuid());
    w.U32(0, false);
    w.U8(1, false);
    w.U32(0x7FFFFFF0, false);  // the name's length
    c.Finish();
  }
  const std::string message = ReadError(Bytes(out));
  EXPECT_TRUE(IsDamaged(message)) << message;
}

TEST_F(DamagedModelTest, UnknownItemTypesStopTheRead) {
  TreeFixture tree = OneRecord(PackString("x"));
  tree.items[0].type = 7;
  EXPECT_EQ(ReadError(WriteTreeFixture(tree, 230, 23000)), kUnknownItemType);
}

TEST_F(DamagedModelTest, FoldersNestedBeyondAnyUseAreRefused) {
  TreeFixture tree;
  tree.rootFields = DefaultListFixture();
  ItemFixture folder;
  folder.type = kItemTypeFolder;
  folder.name = "level";
  ItemFixture* level = nullptr;
  tree.items.push_back(folder);
  level = &tree.items.back();
  for (int i = 0; i < 1500; ++i) {
    level->children.push_back(folder);
    level = &level->children.back();
  }
  const std::string message = ReadError(WriteTreeFixture(tree, 230, 23000));
  EXPECT_TRUE(IsDamaged(message)) << message;
  // A nesting people make reads fine.
  tree.items.clear();
  tree.items.push_back(folder);
  level = &tree.items.back();
  for (int i = 0; i < 100; ++i) {
    level->children.push_back(folder);
    level = &level->children.back();
  }
  EXPECT_EQ(ReadError(WriteTreeFixture(tree, 230, 23000)), "");
}

TEST_F(DamagedModelTest, AFailedReadLeavesAnEmptyUsableDatabase) {
  TreeFixture tree = OneRecord(PackU32(100) + "x");
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  AddRecord(*base, {{0, "before"}});
  const std::string bytes = WriteTreeFixture(tree, 230, 23000);
  TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  TCryptStream container(in, kPassword, "", true);
  EXPECT_THROW(base->LoadTree(container), EDatabaseDamaged);
  EXPECT_EQ(base->GetItems()->Count(), 0);
  EXPECT_EQ(base->AllRecords().Count(), 0);
  EXPECT_EQ(base->OwnFields()->Count(), 10);
  EXPECT_EQ(base->UpdateCount(), 0);
  AddRecord(*base, {{0, "after"}});
  EXPECT_EQ(base->AllRecords().Count(), 1);
}

// Every cut of the plain and the encrypted values of a real tree fails cleanly.
TEST_F(DamagedModelTest, TreesCutAnywhereFailCleanly) {
  auto source = NewOpenBase();
  TPwdFolder* folder = AddFolder(*source, "Folder");
  folder->CreateOwnFields(2);
  AddRecord(*folder, {{-2, "title"}, {-10, "secret"}, {-9, "01/01/2030"}});
  AddRecord(*source, {{0, "root"}});
  // The tree's values, split into its plain and encrypted sequences.
  const auto [plain, encrypted] = SplitSequences(SaveTree(*source));
  auto rebuild = [](const std::string& p, const std::string& e) { return JoinSequences(p, e); };
  EXPECT_EQ(ReadError(rebuild(plain, encrypted)), "");
  int failures = 0;
  for (size_t cut = 0; cut < plain.size(); ++cut) {
    const std::string message = ReadError(rebuild(plain.substr(0, cut), encrypted));
    failures += !message.empty();
    EXPECT_TRUE(message.empty() || IsDamaged(message) || message == kUnknownItemType) << message;
  }
  for (size_t cut = 0; cut < encrypted.size(); cut += 3) {
    const std::string message = ReadError(rebuild(plain, encrypted.substr(0, cut)));
    failures += !message.empty();
    EXPECT_TRUE(message.empty() || IsDamaged(message)) << message;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace pelorin
