// The rights of a session on an item: the nearest permissions list against the session's user
// and groups, allowed and denied letters, administrators, read-only databases and databases
// without password.
#include <map>

#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace model_testing;

class HasRightTest : public ModelTest {};

TPwdBaseUser* AddUser(TPwdBase& base, const std::string& name, const std::string& rights,
                      uint8_t kind = kUserKindDatabaseUser) {
  TPwdBaseUser* user = base.Users().AddNew();
  user->SetName(name);
  user->SetKind(kind);
  user->SetRights(rights);
  return user;
}

// Gives the item its own list with exactly these entries (GUID, allowed, denied).
void OwnList(TPwdItem& item, std::initializer_list<std::tuple<TGuid, std::string, std::string>> e) {
  item.SetInheritPermissions(false);
  item.Permissions()->Clear();
  for (const auto& [guid, allowed, denied] : e) item.Permissions()->AddNew(guid, allowed, denied);
}

// Users: the default administrator (null GUID), alice (IUV), bob (V), carol (no rights of her
// own, member of Editors and Viewers), boss (A); groups Editors (IUD) and Viewers (V).
// Tree: Shared (Editors IU; bob VM but not M; boss everything but D) with the record Note
// (inherits) and the record Secret (Editors IUV but not V; carol M; boss everything but V);
// Private (alice IUDV) with the record Diary (inherits); Twice (bob three times, the last entry
// denying V).
struct World {
  std::unique_ptr<TPwdBase> base = NewOpenBase();
  std::map<std::string, TPwdBaseUser*> users;
  std::map<std::string, TPwdItem*> items;

  World() {
    TPwdBase& b = *base;
    users["default"] = b.Users().GetItem(0);
    users["editors"] = AddUser(b, "Editors", "IUD", kUserKindDatabaseGroup);
    users["viewers"] = AddUser(b, "Viewers", "V", kUserKindDatabaseGroup);
    users["alice"] = AddUser(b, "alice", "IUV");
    users["bob"] = AddUser(b, "bob", "V");
    users["carol"] = AddUser(b, "carol", "-");
    users["boss"] = AddUser(b, "boss", "A");
    users["carol"]->GetMembership().Add(users["editors"]);
    users["carol"]->GetMembership().Add(users["viewers"]);
    users["bob"]->GetMembership().Add(users["viewers"]);

    TPwdFolder* shared = AddFolder(b, "Shared");
    TPwdPassword* note = AddRecord(*shared, {{0, "Note"}});
    TPwdPassword* secret = AddRecord(*shared, {{0, "Secret"}, {8, "pw"}});
    TPwdFolder* priv = AddFolder(b, "Private");
    TPwdPassword* diary = AddRecord(*priv, {{0, "Diary"}});
    TPwdFolder* twice = AddFolder(b, "Twice");
    OwnList(*shared, {{G("editors"), "IU", ""}, {G("bob"), "VM", "M"}, {G("boss"), "", "D"}});
    OwnList(*secret, {{G("editors"), "IUV", "V"}, {G("carol"), "M", ""}, {G("boss"), "", "V"}});
    OwnList(*priv, {{G("alice"), "IUDV", ""}});
    // As many entries for bob as his session has GUIDs (bob and Viewers), then the denial.
    OwnList(*twice, {{G("bob"), "V", ""}, {G("bob"), "VM", ""}, {G("bob"), "V", "V"}});
    items = {{"root", &b},      {"Shared", shared}, {"Note", note},  {"Secret", secret},
             {"Private", priv}, {"Diary", diary},   {"Twice", twice}};
  }
  TGuid G(const std::string& name) { return users.at(name)->Guid(); }
};

TEST_F(HasRightTest, EveryAccessFollowsTheNearestPermissionsList) {
  struct Row {
    const char* who;    // a user logged on, "group:<name>" for a group-only session
    const char* where;  // an item of the world
    const char* rights;
    bool all;
    bool readOnly;
    bool expected;
  };
  const Row rows[] = {
      // 2-4: only entries for the user or its groups count; none means invisible.
      {"alice", "Shared", "", true, false, false},
      {"alice", "Note", "V", false, false, false},
      {"alice", "Private", "", true, false, true},
      {"alice", "Diary", "D", true, false, true},  // inherited from Private
      {"alice", "Diary", "A", true, false, false},
      {"alice", "root", "IUV", true, false, true},  // the root mirrors her own rights
      {"alice", "root", "D", true, false, false},
      {"default", "Private", "", true, false, false},  // an administrator without entry too
      // Groups: carol has no rights of her own; her groups' entries decide.
      {"carol", "Shared", "I", true, false, true},
      {"carol", "Shared", "U", true, false, true},
      {"carol", "Shared", "D", true, false, false},
      {"carol", "Shared", "ID", true, false, false},
      {"carol", "Shared", "ID", false, false, true},
      {"carol", "Note", "IU", true, false, true},
      {"carol", "root", "IUDV", true, false, true},  // Editors and Viewers at the root
      {"group:editors", "Shared", "IU", true, false, true},
      {"group:editors", "Shared", "V", false, false, false},
      // 3: allowed letters merge over every matching entry, denied letters unite.
      {"carol", "Secret", "M", true, false, true},
      {"carol", "Secret", "V", true, false, false},
      {"carol", "Secret", "VM", true, false, false},
      {"carol", "Secret", "VM", false, false, true},
      {"bob", "Shared", "V", true, false, true},
      {"bob", "Shared", "M", true, false, false},
      {"bob", "Twice", "V", true, false, false},  // a repeated entry still denies
      {"bob", "Twice", "", true, false, true},
      {"bob", "Twice", "M", true, false, true},
      // 6: an administrator session is allowed everything but what is denied.
      {"boss", "Secret", "VM", true, false, false},
      {"boss", "Secret", "A", true, false, true},
      {"boss", "Secret", "DIUM", true, false, true},
      {"boss", "Shared", "D", true, false, false},
      {"boss", "Shared", "IUVSFLP", true, false, true},
      {"default", "root", "ADIUVMPLSF", true, false, true},
      // 7: a read-only database refuses A, D, I and U to everybody.
      {"default", "root", "U", true, true, false},
      {"default", "root", "A", true, true, false},
      {"default", "root", "VMPLSF", true, true, true},
      {"default", "root", "UV", false, true, true},
      {"boss", "Shared", "I", true, true, false},
      {"alice", "Diary", "DV", false, true, true},
      {"alice", "Diary", "DI", false, true, false},
  };
  World w;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.who) + " " + row.where + " '" + row.rights + "'" +
                 (row.all ? " all" : " any") + (row.readOnly ? " read-only" : ""));
    const std::string who = row.who;
    if (who.rfind("group:", 0) == 0) {
      w.base->SetSessionGroups({w.G(who.substr(6))}, false);
    } else {
      w.base->Login(w.G(who));
    }
    w.base->SetReadOnly(row.readOnly);
    EXPECT_EQ(w.items.at(row.where)->HasRight(row.rights, row.all), row.expected);
  }
}

TEST_F(HasRightTest, EveryRightHoldsWithoutPasswordWhileUpdatingAndWithoutDatabase) {
  World w;
  w.base->Login(w.G("alice"));
  TPwdItem& shared = *w.items.at("Shared");
  EXPECT_FALSE(shared.HasRight("", true));
  w.base->BeginUpdate();
  EXPECT_TRUE(shared.HasRight("ADIU", true));
  w.base->EndUpdate();

  // A database that is not open (no password) lists its tree to anybody.
  TPwdBase closed;
  closed.Users().AddNew()->SetRights("-");
  TPwdFolder* folder = AddFolder(closed, "F");
  folder->SetInheritPermissions(false);
  folder->Permissions()->Clear();
  closed.SetReadOnly(true);
  EXPECT_TRUE(folder->HasRight("ADIUV", true));

  auto free = std::make_unique<TPwdFolder>(nullptr);
  EXPECT_TRUE(free->HasRight("A", true));
}

TEST_F(HasRightTest, CheckRightRaisesAccessDenied) {
  World w;
  w.base->Login(w.G("carol"));
  TPwdItem& shared = *w.items.at("Shared");
  EXPECT_NO_THROW(shared.CheckRight("IU"));
  try {
    shared.CheckRight("D");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Access denied.");
  }
  // A refused deletion leaves the folder in place.
  EXPECT_THROW(w.base->GetItems()->Delete(w.base->GetItems()->IndexOf(&shared)), Exception);
  EXPECT_EQ(w.base->FindByGuid(shared.Guid(), true), &shared);
}

}  // namespace
}  // namespace pelorin
