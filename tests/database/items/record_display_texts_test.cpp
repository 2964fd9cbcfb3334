// The display texts of a record read together (every value decrypted once): the same texts as
// each field's own GetDisplayText, for every data type, and masked as the session's rights on
// the record say.
#include "database/items/record_display_texts.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/users/permissions.h"

namespace pelorin {
namespace {

using namespace model_testing;

class RecordDisplayTextsTest : public ModelTest {};

// A folder of one field of every data type and a password, with its own permissions: alice sees
// the records with their passwords, bob the records without passwords, carol nothing.
struct World {
  std::unique_ptr<TPwdBase> base = NewOpenBase();
  TPwdFolder* folder = nullptr;
  TPwdPassword* filled = nullptr;
  TPwdPassword* empty = nullptr;
  TGuid alice, bob, carol;

  World() {
    TPwdBase& b = *base;
    alice = AddDatabaseUser(b, "alice", "V")->Guid();
    bob = AddDatabaseUser(b, "bob", "V")->Guid();
    carol = AddDatabaseUser(b, "carol", "V")->Guid();
    folder = AddFolder(b, "Typed");
    folder->CreateOwnFields(0);
    TPwdFieldsList& list = *folder->OwnFields();
    list.AddNew("Text", kDataTypeString, 1, kKindRegular);
    list.AddNew("Secret", kDataTypeString, 2, kKindPassword);
    list.AddNew("Date", kDataTypeDate, 3, kKindRegular);
    list.AddNew("Integer", kDataTypeInteger, 4, kKindRegular);
    list.AddNew("Float", kDataTypeFloat, 5, kKindRegular);
    list.AddNew("Check", kDataTypeCheckbox, 6, kKindRegular);
    list.AddNew("Notes", kDataTypeString, 7, kKindMultiline);
    filled = AddRecord(*folder, {{1, "Grüße, 日本"},
                                 {2, "pw-Xy7!q"},
                                 {3, "29/02/2024 23:59:58"},
                                 {4, "-7"},
                                 {5, "1.25"},
                                 {6, "1"},
                                 {7, "two\r\nlines"}});
    empty = AddRecord(*folder, {});
    folder->SetInheritPermissions(false);
    folder->Permissions()->Clear();
    folder->Permissions()->AddNew(alice, "VM", "");
    folder->Permissions()->AddNew(bob, "V", "M");
  }
};

// Every field of the record through TRecordDisplayTexts, and each field's own text.
std::string Together(TRecordDisplayTexts& texts, TPwdPassword& record) {
  TPwdFieldsList* list = texts.Read(record);
  std::string out;
  for (const auto& field : list->Fields()) out += std::string(texts.Text(*field)) + "|";
  return out;
}

std::string OneByOne(TPwdPassword& record) {
  TPwdFieldsList* list = record.GetFields();
  std::string out;
  for (const auto& field : list->Fields()) out += field->GetDisplayText() + "|";
  return out;
}

TEST_F(RecordDisplayTextsTest, TextsMatchEachFieldsOwnForEverySession) {
  struct Row {
    const char* who;
    bool filled;
    const char* texts;
  };
  const Row rows[] = {
      {"alice", true, "Grüße, 日本|pw-Xy7!q|29/02/2024 23:59:58|-7|1.25|+|two\r\nlines|"},
      {"bob", true, "Grüße, 日本|******|29/02/2024 23:59:58|-7|1.25|+|two\r\nlines|"},
      {"carol", true, "******|******|******|******|******|******|******|"},
      {"alice", false, "|||0|0|||"},
      {"bob", false, "|******||0|0|||"},
      {"carol", false, "******|******|******|******|******|******|******|"},
  };
  World w;
  TRecordDisplayTexts texts;  // one reader for every row: its memory is reused
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.who) + (row.filled ? " filled" : " empty"));
    const std::string who = row.who;
    w.base->Login(who == "alice" ? w.alice : who == "bob" ? w.bob : w.carol);
    TPwdPassword& record = row.filled ? *w.filled : *w.empty;
    EXPECT_EQ(Together(texts, record), row.texts);
    EXPECT_EQ(OneByOne(record), row.texts);
  }
}

// After BeginFolder the records that inherit the folder's permissions take the folder's rights,
// asked once; a record of the folder with permissions of its own keeps its own, and a new
// BeginFolder after another logon asks again.
TEST_F(RecordDisplayTextsTest, FolderRightsServeOnlyTheRecordsThatInheritThem) {
  World w;
  // carol may see this record and its password, alice and bob nothing of it (made while the
  // database updates, when every right holds).
  w.base->BeginUpdate();
  TPwdPassword* own = AddRecord(*w.folder, {{1, "mine"}, {2, "pw-own"}});
  own->SetInheritPermissions(false);
  own->Permissions()->Clear();
  own->Permissions()->AddNew(w.carol, "VM", "");
  w.base->EndUpdate();
  const std::string masked = "******|******|******|******|******|******|******|";
  const std::string filledText = "Grüße, 日本|pw-Xy7!q|29/02/2024 23:59:58|-7|1.25|+|two\r\nlines|";
  const std::string ownText = "mine|pw-own||0|0|||";
  struct Row {
    const TGuid* who;
    std::vector<std::pair<TPwdPassword*, std::string>> reads;  // in this order
  };
  const Row rows[] = {
      {&w.alice, {{w.filled, filledText}, {own, masked}, {w.filled, filledText}}},
      {&w.carol, {{own, ownText}, {w.filled, masked}, {own, ownText}}},
      {&w.bob,
       {{w.filled, "Grüße, 日本|******|29/02/2024 23:59:58|-7|1.25|+|two\r\nlines|"},
        {own, masked}}},
  };
  TRecordDisplayTexts texts;
  for (const Row& row : rows) {
    w.base->Login(*row.who);
    texts.BeginFolder(*w.folder);
    for (const auto& [record, expected] : row.reads) {
      SCOPED_TRACE(expected);
      EXPECT_EQ(Together(texts, *record), expected);
      EXPECT_EQ(OneByOne(*record), expected);
    }
  }
}

TEST_F(RecordDisplayTextsTest, BypassShowsTheValueAndAFieldOfAnotherListIsRefused) {
  World w;
  w.base->Login(w.carol);
  TRecordDisplayTexts texts;
  TPwdFieldsList* list = texts.Read(*w.filled);
  TPwdField* secret = list->FindById(2);
  EXPECT_EQ(texts.Text(*secret), "******");
  {
    TFieldBypass bypass(*secret);
    EXPECT_EQ(texts.Text(*secret), "pw-Xy7!q");
  }
  // The root's fields are not the ones the record's values are laid out against.
  TPwdField* rootField = w.base->GetFields()->Fields().front().get();
  EXPECT_THROW((void)texts.Text(*rootField), std::logic_error);
  // A record outside any folder has no fields.
  TRecordDisplayTexts fresh;
  EXPECT_THROW((void)fresh.Text(*secret), std::logic_error);
}

}  // namespace
}  // namespace pelorin
