// Writing the customize-fields dialog's result into a fixture tree: a folder with fields of its
// own, one that inherits them, and the owner folder; deletes before adds, the ids of copies and
// new fields, the sections, a list that ends equal to its parent's, and the modified flag when
// an engine error stops the work midway.
#include "shell/customize/field_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::Text;
using model_testing::TextByName;

// Root (the default fields) -> "Web" (inherits) and "Mail" (own fields: the default ones and an
// Integer "PIN"); one record in each folder.
class FieldEditsTest : public ::testing::Test {
 protected:
  // The table tests call this again for each row, so it has to set every member anew. Assigning
  // db_ destroys the previous base, and folder, field or record pointers taken before the call
  // must not be used after it.
  void SetUp() override {
    SetUserFormatSettings(model_testing::TestFormat());
    db_ = model_testing::NewOpenBase();
    web_ = AddFolder(*db_, "Web");
    mail_ = AddFolder(*db_, "Mail");
    mail_->CreateOwnFields(2);
    // The default fields get their new ids before PIN is added, so the loop leaves the id kept in
    // pin_id_ alone.
    for (int32_t i = 0; i < mail_->OwnFields()->Count(); ++i) {
      mail_->OwnFields()->GetItem(i)->AssignNewId();
    }
    pin_id_ = mail_->OwnFields()->AddNew("PIN", kDataTypeInteger, -1, kKindRegular)->Id();
    // The numbers are positions in the field list: 0 is "Title" and 1 is "User name", which the
    // tests later read back by name.
    web_record_ = AddRecord(*web_, {{0, "shop"}, {1, "ann"}});
    mail_record_ = AddRecord(*mail_, {});
    mail_record_->Edit();
    mail_record_->GetFields()->FindByName("Title")->SetAsText("post");
    mail_record_->GetFields()->FindByName("PIN")->SetAsText("1234");
    mail_record_->GetFields()->FindByName("Account")->SetAsText("acc");
    mail_record_->Post();
  }

  static std::vector<std::string> Names(const TPwdFieldsList& list) {
    std::vector<std::string> names;
    for (const auto& field : list.Fields()) names.push_back(field->Name());
    return names;
  }
  // The result points into the vector, so adding, erasing or reordering entries makes it stale;
  // the tests look the entry up again each time. It is null when no entry has the name, and after
  // a rename only the new name finds it.
  static gui::TFieldEditRec* Named(std::vector<gui::TFieldEditRec>& edits,
                                   const std::string& name) {
    auto found = std::find_if(edits.begin(), edits.end(),
                              [&](const gui::TFieldEditRec& e) { return e.Name == name; });
    return found != edits.end() ? &*found : nullptr;
  }
  // The working list as the dialog returns it: sorted by section, then order.
  static std::vector<gui::TFieldEditRec> Sorted(std::vector<gui::TFieldEditRec> edits) {
    // Entries with (Group, Order) of (1,0), (0,2), (0,1) come out as (0,1), (0,2), (1,0). Equal
    // pairs keep their relative order.
    std::stable_sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) {
      return a.Group != b.Group ? a.Group < b.Group : a.Order < b.Order;
    });
    return edits;
  }

  std::unique_ptr<TPwdBase> db_;
  TPwdFolder* web_ = nullptr;
  TPwdFolder* mail_ = nullptr;
  TPwdPassword* web_record_ = nullptr;
  TPwdPassword* mail_record_ = nullptr;
  int32_t pin_id_ = 0;
};

TEST_F(FieldEditsTest, OwnFieldsDeleteBeforeAddAndTakeTheirPositionsAsOrder) {
  std::vector<gui::TFieldEditRec> edits = Sorted(FieldEditsOf(*mail_));
  ASSERT_NE(Named(edits, "PIN"), nullptr);
  EXPECT_EQ(Named(edits, "PIN")->Id, pin_id_) << "own fields carry their ids";
  // Taken before the entry is erased, since Named would return null afterwards. The id then shows
  // that the field itself is gone, not just its name.
  const int32_t account_id = Named(edits, "Account")->Id;
  std::erase_if(edits, [](const auto& e) { return e.Name == "Account"; });
  // Only the name changes; the entry keeps its Id, by which the renamed field is recognised
  // further down.
  Named(edits, "URL")->Name = "Site";
  gui::TFieldEditRec pager;
  pager.Name = "Pager";
  pager.DataType = kDataTypeString;
  edits.push_back(pager);
  // PIN moves to the front.
  auto pin =
      std::find_if(edits.begin(), edits.end(), [](const auto& e) { return e.Name == "PIN"; });
  // Moves one entry and shifts those before it by one: A, B, PIN, C becomes PIN, A, B, C. The
  // Order members still hold the old values, so the expected order can come only from the
  // positions.
  std::rotate(edits.begin(), pin, pin + 1);
  // Read before the edits are applied: Pager must get exactly the next id, which also proves that
  // no other field used one up.
  const int32_t last_id = db_->LastFieldId();
  db_->SetModified(false);

  EXPECT_TRUE(ApplyFieldEdits(*mail_, edits, SectionNamesOf(*mail_)));

  EXPECT_TRUE(db_->Modified());
  TPwdFieldsList& list = *mail_->OwnFields();
  EXPECT_EQ(list.FindById(account_id), nullptr);
  ASSERT_NE(list.FindByName("Pager"), nullptr) << "an added field is not taken for a deleted one";
  EXPECT_EQ(list.FindByName("Pager")->Id(), last_id + 1);
  EXPECT_EQ(list.FindByName("Site")->Id(), Named(edits, "Site")->Id);
  // The expected order is the index in the whole vector, so it does not start again at 0 for each
  // section.
  for (size_t k = 0; k < edits.size(); ++k) {
    EXPECT_EQ(list.FindByName(edits[k].Name)->Order(), static_cast<int32_t>(k)) << edits[k].Name;
  }
  EXPECT_EQ(list.GetSortedItem(0)->Name(), "PIN");
  // The record keeps the values of the fields that stayed; the deleted one's is gone.
  EXPECT_EQ(TextByName(*mail_record_, "Title"), "post");
  EXPECT_EQ(TextByName(*mail_record_, "PIN"), "1234");
  // An empty text means that the field exists without a value, while "<no field>" below means that
  // the record has no such field at all.
  EXPECT_EQ(TextByName(*mail_record_, "Pager"), "");
  EXPECT_EQ(TextByName(*mail_record_, "Account"), "<no field>");
  // The owner's list and the inheriting folder are untouched.
  EXPECT_NE(db_->GetFields()->FindByName("Account"), nullptr);
  EXPECT_EQ(Text(*web_record_, 1), "ann");
}

TEST_F(FieldEditsTest, AnInheritingFolderGetsCopiesWithNewIdsOnlyWhenSomethingChanged) {
  struct Row {
    const char* what;
    bool rename;
    bool earlier;
  };
  for (const Row& row :
       {Row{"unchanged, was unmodified", false, false}, Row{"unchanged, was modified", false, true},
        Row{"renamed", true, false}}) {
    SCOPED_TRACE(row.what);
    // Each row needs an untouched tree, because the renaming row leaves "Web" with fields of its
    // own.
    SetUp();
    std::vector<gui::TFieldEditRec> edits = Sorted(FieldEditsOf(*web_));
    for (const auto& edit : edits) {
      const TPwdField* owner = db_->GetFields()->FindByName(edit.Name);
      ASSERT_NE(owner, nullptr);
      // An owner id of 5 gives -7, and the same formula turns -7 back into 5. Ids from 0 up map to
      // -2 and below, so the two ranges cannot meet.
      EXPECT_EQ(edit.Id, -owner->Id() - 2) << "the id its copy will carry";
    }
    if (row.rename) Named(edits, "User name")->Name = "Login";
    const int32_t last_id = db_->LastFieldId();
    db_->SetModified(row.earlier);

    // The result tells whether this call changed anything, not whether the database is modified:
    // the second row returns false although the flag is set and stays set.
    EXPECT_EQ(ApplyFieldEdits(*web_, edits, SectionNamesOf(*web_)), row.rename);

    EXPECT_EQ(db_->Modified(), row.earlier || row.rename);
    EXPECT_EQ(web_->HasOwnFields(), row.rename) << "an unchanged copy is dropped again";
    EXPECT_EQ(Names(*db_->GetFields())[1], "User name");
    if (row.rename) {
      for (const auto& field : web_->OwnFields()->Fields()) {
        EXPECT_GT(field->Id(), last_id) << field->Name() << " has a fresh id";
      }
      // The record's values must follow the fields to their copies, although the copies have other
      // ids and one has another name.
      EXPECT_EQ(TextByName(*web_record_, "Login"), "ann");
      EXPECT_EQ(TextByName(*web_record_, "Title"), "shop");
    }
  }
}

TEST_F(FieldEditsTest, DefinitionsThatEndEqualToTheParentsInheritAgain) {
  std::vector<gui::TFieldEditRec> edits = Sorted(FieldEditsOf(*mail_));
  // PIN is the only difference between this list and the root's, so deleting it makes the two
  // equal.
  std::erase_if(edits, [](const auto& e) { return e.Name == "PIN"; });
  db_->SetModified(false);

  // Deleting PIN counts as a change even though the folder ends without a list of its own.
  EXPECT_TRUE(ApplyFieldEdits(*mail_, edits, SectionNamesOf(*mail_)));

  EXPECT_FALSE(mail_->HasOwnFields());
  // Compares the pointers: the folder must use the root's list itself, not an equal copy of it.
  EXPECT_EQ(mail_->GetFields(), db_->GetFields());
  EXPECT_EQ(TextByName(*mail_record_, "Title"), "post");
  EXPECT_EQ(TextByName(*mail_record_, "Account"), "acc");
}

TEST_F(FieldEditsTest, SectionsAreRenamedAndThoseBeyondTheDialogsRemoved) {
  std::vector<gui::TFieldEditRec> edits = Sorted(FieldEditsOf(*mail_));
  // Group is an index into the section names. With a single name passed below, 0 is the only index
  // that still has a section.
  for (auto& edit : edits) edit.Group = 0;

  EXPECT_TRUE(ApplyFieldEdits(*mail_, edits, {"Main"}));

  EXPECT_EQ(mail_->OwnFields()->GroupNames(), (std::vector<std::string>{"Main"}));
  EXPECT_EQ(db_->GetFields()->GroupNames(), (std::vector<std::string>{"General", "Advanced"}));
  EXPECT_EQ(mail_->OwnFields()->FindByName("Description")->GetGroup(), 0);
}

// An engine error stops the work where it happens: what was changed before it stays, and the
// database counts as modified when it was before or when anything changed, so that it is not
// closed without the save question.
TEST_F(FieldEditsTest, AnErrorMidwayLeavesTheFlagAsEarlierOrChanged) {
  enum class Fault { kInvalidDefault, kAccessDenied };
  struct Row {
    const char* what;
    Fault fault;
    bool change_first;
    bool earlier;
    const char* message;
  };
  for (const Row& row :
       {Row{"rename, then an invalid default", Fault::kInvalidDefault, true, false,
            "Invalid field value."},
        Row{"rename, then an add without A", Fault::kAccessDenied, true, false, "Access denied."},
        Row{"an invalid default first, was modified", Fault::kInvalidDefault, false, true,
            "Invalid field value."},
        Row{"an invalid default first, was unmodified", Fault::kInvalidDefault, false, false,
            "Invalid field value."}}) {
    SCOPED_TRACE(row.what);
    SetUp();
    std::vector<gui::TFieldEditRec> edits = Sorted(FieldEditsOf(*mail_));
    // The first entry in order is renamed, so that this change is already made when the work
    // reaches the failing entry behind it.
    if (row.change_first) edits[0].Name = "Caption";
    if (row.fault == Fault::kInvalidDefault) {
      // PIN is an Integer field, and this text cannot be read as a number.
      Named(edits, "PIN")->DefaultValue = "twelve";
    } else {
      gui::TFieldEditRec added;
      added.Name = "Pager";
      added.DataType = kDataTypeString;
      edits.push_back(added);
      TPwdBaseUser* bob = db_->Users().AddNew();
      bob->SetName("bob");
      bob->SetRights("IUDVM");
      // Logging in comes after the tree is built, so the missing right affects only the call under
      // test. The next row's SetUp makes a new base without this user.
      db_->Login(bob->Guid());
    }
    // Set after all preparation, so that adding the user or logging in cannot influence the flag
    // checked at the end.
    db_->SetModified(row.earlier);

    try {
      (void)ApplyFieldEdits(*mail_, edits, SectionNamesOf(*mail_));
      // Reports the missing error without throwing, so the checks below and the remaining rows
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), row.message);
    }

    // With an error at the first change and a flag that was clear, the flag must stay clear: a
    // failed attempt alone does not count as a modification.
    EXPECT_EQ(db_->Modified(), row.earlier || row.change_first);
    EXPECT_EQ(mail_->OwnFields()->FindByName("Caption") != nullptr, row.change_first)
        << "what was done before the error stays";
  }
}

}  // namespace
}  // namespace pelorin::shell
