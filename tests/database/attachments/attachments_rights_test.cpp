// Rights on attachments with real users and groups: "L" to add, replace or delete, "S" to open
// or extract. A refused operation changes nothing: no file, no content, no unit member marked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "database/changes/change_log.h"
#include "database/support/attachments_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

class AttachmentRightsTest : public AttachmentTest {};

template <typename F>
void ExpectDenied(F&& operation) {
  try {
    operation();
    ADD_FAILURE() << "not refused";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Access denied.");
  }
}

// Users: reader (S of its own), viewer (V), editor (no rights of its own, member of the group
// Files, which has L and S). The record Docs inherits the root's list; the record Locked has its
// own list that gives Files L and S but denies S. Docs holds three small attachments that were
// saved into one unit.
struct World {
  std::unique_ptr<TPwdBase> base = NewBase();
  std::map<std::string, TGuid> users;
  TPwdPassword* docs = nullptr;
  TPwdPassword* locked = nullptr;

  explicit World(const std::string& path) {
    TPwdBaseUser* files = AddUser("Files", "LS", kUserKindDatabaseGroup);
    AddUser("reader", "S", kUserKindDatabaseUser);
    AddUser("viewer", "V", kUserKindDatabaseUser);
    TPwdBaseUser* editor = AddUser("editor", "-", kUserKindDatabaseUser);
    editor->GetMembership().Add(files);
    docs = AddRecord(*base, {{0, "Docs"}});
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) Attach(*docs, name, name);
    locked = AddRecord(*base, {{0, "Locked"}});
    Attach(*locked, "l.txt", "locked content");
    locked->Edit();
    locked->SetInheritPermissions(false);
    locked->Permissions()->Clear();
    locked->Permissions()->AddNew(files->Guid(), "LS", "S");
    locked->Post();
    SaveBase(*base, path);
    base->SetModified(false);
  }
  TPwdBaseUser* AddUser(const std::string& name, const std::string& rights, uint8_t kind) {
    TPwdBaseUser* user = base->Users().AddNew();
    user->SetName(name);
    user->SetKind(kind);
    user->SetRights(rights);
    users[name] = user->Guid();
    return user;
  }
};

TEST_F(AttachmentRightsTest, ExtractingNeedsS) {
  struct Case {
    const char* user;
    const char* record;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"reader", "Docs", true},
      {"editor", "Docs", true},
      {"viewer", "Docs", false},
      {"editor", "Locked", false},  // the group's S is denied on this record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " on " + c.record);
    World w(Path("db"));
    w.base->Login(w.users[c.user]);
    TPwdPassword* record = std::string(c.record) == "Docs" ? w.docs : w.locked;
    TPwdFileAttach& file = record->Files()->GetItem(0);
    const std::string folder = Path(std::string("out-") + c.user + c.record);
    std::filesystem::create_directory(folder);
    if (c.allowed) {
      EXPECT_EQ(ReadContent(file), file.Name);
      EXPECT_EQ(FileBytes(file.ExtractTo(folder)), file.Name);
    } else {
      ExpectDenied([&] { file.OpenData(); });
      ExpectDenied([&] { file.ExtractTo(folder); });
      ExpectDenied([&] { file.SaveToFile(folder + "/exact"); });
      EXPECT_TRUE(std::filesystem::is_empty(folder));  // nothing was created
    }
  }
}

TEST_F(AttachmentRightsTest, AddingReplacingAndDeletingNeedL) {
  for (const char* user : {"reader", "viewer", "editor"}) {
    SCOPED_TRACE(user);
    const bool allowed = std::string(user) == "editor";
    World w(Path(std::string("db-") + user));
    w.base->Login(w.users[user]);
    TPwdFilesList& list = *w.docs->Files();
    TPwdFileAttach& middle = list.GetItem(1);
    const TPwdFilesUnit* unit = middle.Unit();
    ASSERT_NE(unit, nullptr);
    const int32_t members = unit->Count();  // small contents of both records
    ASSERT_GE(members, 3);
    const uint32_t stored = middle.StoredSize;
    const int32_t changes = w.base->ChangesLog().Count();
    std::ofstream(Path("new.txt")) << "new content";
    TStdMemoryStream replacement;
    replacement.WriteBuffer("replaced", 8);
    replacement.SetPosition(0);

    if (!allowed) {
      ExpectDenied([&] { list.Delete(1); });
      ExpectDenied([&] { middle.SetContent(replacement, 8); });
      ExpectDenied([&] { middle.LoadFromFile(Path("new.txt")); });
      // Nothing moved: the unit keeps its members unchanged, nothing is to be saved.
      EXPECT_EQ(list.Count(), 3);
      EXPECT_EQ(unit->Count(), members);
      for (const TPwdFileAttach* m : unit->Members) EXPECT_FALSE(m->Changed()) << m->Name;
      EXPECT_EQ(middle.StoredSize, stored);
      EXPECT_EQ(middle.TempFile(), nullptr);
      EXPECT_FALSE(w.base->Archive().Modified());
      EXPECT_FALSE(w.base->Modified());
      EXPECT_EQ(w.base->ChangesLog().Count(), changes);
      EXPECT_EQ(TempFileCount(), 0u);
    } else {
      middle.LoadFromFile(Path("new.txt"));
      EXPECT_EQ(middle.Name, "new.txt");
      list.GetItem(0).SetContent(replacement, 8);
      list.Delete(2);
      EXPECT_EQ(list.Count(), 2);
      SaveBase(*w.base, Path(std::string("db-") + user));
      auto again = Reopen(*w.base, Path(std::string("db-") + user));
      EXPECT_EQ(ReadContent(*FindFile(*again, "new.txt")), "new content");
      EXPECT_EQ(ReadContent(*FindFile(*again, "a.txt")), "replaced");
      EXPECT_EQ(FindFile(*again, "c.txt"), nullptr);
    }
  }
}

// Deleting a record deletes its attachments: "D" alone is not enough then, and the refusal
// comes before anything changes. A record without attachments needs "D" alone.
TEST_F(AttachmentRightsTest, DeletingARecordWithAttachmentsNeedsL) {
  World w(Path("db"));
  const TGuid deleter = w.AddUser("deleter", "DV", kUserKindDatabaseUser)->Guid();
  const TGuid cleaner = w.AddUser("cleaner", "DLV", kUserKindDatabaseUser)->Guid();
  TPwdPassword* plain = AddRecord(*w.base, {{0, "Plain"}});
  TPwdItemsList& items = *w.base->GetItems();
  const int32_t count = items.Count();

  w.base->Login(deleter);
  const int32_t changes = w.base->ChangesLog().Count();
  const int32_t undo = w.base->UndoList().Count();
  ExpectDenied([&] { items.Delete(items.IndexOf(w.docs)); });
  ASSERT_EQ(items.Count(), count);
  EXPECT_EQ(w.docs->Files()->Count(), 3);
  EXPECT_EQ(w.base->ChangesLog().Count(), changes);
  EXPECT_EQ(w.base->UndoList().Count(), undo);
  items.Delete(items.IndexOf(plain));
  EXPECT_EQ(items.Count(), count - 1);

  w.base->Logout();
  w.base->Login(cleaner);
  items.Delete(items.IndexOf(w.docs));
  EXPECT_EQ(items.Count(), count - 2);
  SaveBase(*w.base, Path("db"));
  auto again = Reopen(*w.base, Path("db"));
  EXPECT_EQ(FindFile(*again, "a.txt"), nullptr);
  EXPECT_EQ(ReadContent(*FindFile(*again, "l.txt")), "locked content");
}

}  // namespace
}  // namespace pelorin
