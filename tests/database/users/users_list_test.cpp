// Users and groups: rights letters, memberships linked both ways, the administrator check, the
// root's permissions that mirror the users, sorting, and the stream layout with its migrations
// and its handling of GUIDs that name nobody.
#include "crypto/password_digest.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace model_testing;

class UsersTest : public ModelTest {};

TPwdBaseUser* AddUser(TPwdBase& base, const std::string& name, const std::string& rights,
                      uint8_t kind = kUserKindDatabaseUser) {
  TPwdBaseUser* user = base.Users().AddNew();
  user->SetName(name);
  user->SetKind(kind);
  user->SetRights(rights);
  return user;
}

std::vector<std::string> Names(const TPwdBaseUsersList& list) {
  std::vector<std::string> names;
  for (const TPwdBaseUser* u : list.Items()) names.push_back(u->Name());
  return names;
}

std::string RootEntries(TPwdBase& base) {
  std::string out;
  const TPwdPermissionsList& root = *base.Permissions();
  for (int32_t i = 0; i < root.Count(); ++i) {
    const TPwdPermission& p = *root.GetItem(i);
    const TPwdBaseUser* user = base.Users().FindByGuid(p.Guid());
    out += (user != nullptr ? user->Name() : "?") + ":" + p.Rights() + "/" + p.DeniedRights() + ";";
  }
  return out;
}

TEST_F(UsersTest, MergeRightsAndHasRights) {
  const struct {
    const char* a;
    const char* b;
    const char* merged;
  } merges[] = {{"-", "", "-A"}, {"", "IU", "AIU"}, {"-IU", "UD", "-IUD"},
                {"", "", "A"},   {"-", "-", "-"},   {"V", "-V", "V-"}};
  for (const auto& m : merges) {
    EXPECT_EQ(MergeRights(m.a, m.b), m.merged) << m.a << " + " << m.b;
  }

  auto base = NewOpenBase();
  TPwdBaseUser* user = AddUser(*base, "u", "A");
  EXPECT_EQ(user->GetRights(), "-A");
  EXPECT_FALSE(user->HasRights("U"));  // "A" is a letter like the others here
  EXPECT_TRUE(user->HasRights("A"));
  user->SetRights("-");
  EXPECT_EQ(user->GetRights(), "-");
  EXPECT_TRUE(user->HasRights(""));
  EXPECT_FALSE(user->HasRights("V"));
  user->SetRights("IUV");
  EXPECT_TRUE(user->HasRights("VI"));
  EXPECT_FALSE(user->HasRights("VD"));
  // The default user's empty rights merge as "A".
  EXPECT_EQ(base->Users().GetItem(0)->GetRights(), "-A");
}

TEST_F(UsersTest, GroupsPassTheirRightsOnAndCachedRightsFollowChanges) {
  auto base = NewOpenBase();
  TPwdBaseUser* editors = AddUser(*base, "Editors", "IU", kUserKindDatabaseGroup);
  TPwdBaseUser* auditors = AddUser(*base, "Auditors", "PV", kUserKindDatabaseGroup);
  TPwdBaseUser* ann = AddUser(*base, "ann", "V");
  EXPECT_EQ(ann->GetRights(), "-V");  // computed and cached

  ann->GetMembership().Add(editors);
  ann->GetMembership().Add(auditors);
  ann->GetMembership().Add(auditors);  // once only
  EXPECT_EQ(ann->Membership()->Count(), 2);
  ASSERT_NE(editors->Membership(), nullptr);
  EXPECT_EQ(editors->Membership()->Items(), std::vector<TPwdBaseUser*>{ann});  // the link back
  EXPECT_TRUE(ann->HasGroups());
  EXPECT_FALSE(editors->HasGroups());  // a group has members, not groups
  EXPECT_EQ(ann->GetRights(), "-VIUP");
  EXPECT_EQ(editors->GetRights(), "-IU");

  // A change of a group's rights reaches its members' cached rights.
  editors->SetRights("IUD");
  EXPECT_EQ(ann->GetRights(), "-VIUDP");
  // Leaving a group from the group's side cuts both links and the rights.
  auditors->GetMembership().Delete(0);
  EXPECT_EQ(ann->Membership()->Items(), std::vector<TPwdBaseUser*>{editors});
  EXPECT_EQ(ann->GetRights(), "-VIUD");
  ann->GetMembership().Clear();
  EXPECT_TRUE(editors->Membership()->Empty());
  EXPECT_EQ(ann->GetRights(), "-V");
  EXPECT_THROW(ann->GetMembership().Add(ann), Exception);

  // The session's GUIDs: the user, then its groups in membership order.
  ann->GetMembership().Add(auditors);
  ann->GetMembership().Add(editors);
  base->Login(ann->Guid());
  EXPECT_EQ(base->SessionGuids(),
            (std::vector<TGuid>{ann->Guid(), auditors->Guid(), editors->Guid()}));
  EXPECT_EQ(base->SessionRights(), "-VPIUD");
  EXPECT_EQ(base->UserName(), "ann");
  EXPECT_FALSE(base->IsFirstUser());
}

TEST_F(UsersTest, AWindowsLogonSetsTheSessionFromItsGroups) {
  auto base = NewOpenBase();
  TPwdBaseUser* win = AddUser(*base, "HOST\\ann", "V", kUserKindWindowsUser);
  TPwdBaseUser* g1 = AddUser(*base, "HOST\\staff", "IU", kUserKindWindowsGroup);
  TPwdBaseUser* g2 = AddUser(*base, "HOST\\audit", "P", kUserKindWindowsGroup);
  // A Windows group entry: its groups alone make up the session.
  base->SetSessionGroups({g1->Guid(), g2->Guid()}, false);
  EXPECT_EQ(base->SessionGuids(), (std::vector<TGuid>{g1->Guid(), g2->Guid()}));
  EXPECT_EQ(base->SessionRights(), "-IUP");
  // A Windows user: its groups add to its own rights.
  base->Login(win->Guid());
  base->SetSessionGroups({g2->Guid()}, true);
  EXPECT_EQ(base->SessionGuids(), (std::vector<TGuid>{win->Guid(), g2->Guid()}));
  EXPECT_EQ(base->SessionRights(), "-VP");
  // A GUID that names nobody is refused and changes nothing.
  EXPECT_THROW(base->SetSessionGroups({g1->Guid(), NewGuid()}, false), Exception);
  EXPECT_EQ(base->SessionRights(), "-VP");
  EXPECT_THROW(base->Users().GetItem(1)->GetMembership().AddNew(), std::logic_error);
}

// Nobody logged on is the session [null]; a logon through groups that follows it keeps the null
// GUID in front, one that starts afresh with no GUIDs leaves nobody logged on.
TEST_F(UsersTest, TheSessionOfNobodyIsTheNullGuid) {
  auto base = NewOpenBase();
  TPwdBaseUser* g = AddUser(*base, "HOST\\staff", "IU", kUserKindWindowsGroup);
  const std::vector<TGuid> nobody{TGuid{}};
  base->Logout();
  EXPECT_EQ(base->SessionGuids(), nobody);
  base->SetSessionGroups({g->Guid()}, true);
  EXPECT_EQ(base->SessionGuids(), (std::vector<TGuid>{TGuid{}, g->Guid()}));
  base->SetSessionGroups({}, false);
  EXPECT_EQ(base->SessionGuids(), nobody);
  EXPECT_EQ(base->SessionRights(), "-");
  // Another database's logon leaves this one's session of nobody as it is.
  auto other = NewOpenBase();
  TPwdBaseUser* og = AddUser(*other, "HOST\\audit", "P", kUserKindWindowsGroup);
  other->SetSessionGroups({og->Guid()}, false);
  EXPECT_EQ(base->SessionGuids(), nobody);
  base->Logout();
  EXPECT_EQ(base->SessionGuids(), nobody);
  EXPECT_EQ(other->SessionGuids(), std::vector<TGuid>{og->Guid()});
}

TEST_F(UsersTest, FreeingAUserOrGroupCutsEveryLinkBothWays) {
  auto base = NewOpenBase();
  TPwdBaseUser* g1 = AddUser(*base, "G1", "I", kUserKindDatabaseGroup);
  TPwdBaseUser* g2 = AddUser(*base, "G2", "U", kUserKindDatabaseGroup);
  TPwdBaseUser* a = AddUser(*base, "a", "V");
  TPwdBaseUser* b = AddUser(*base, "b", "V");
  a->GetMembership().Add(g1);
  a->GetMembership().Add(g2);
  b->GetMembership().Add(g1);
  EXPECT_EQ(a->GetRights(), "-VIU");

  // Deleting a group from the database's list: no member keeps pointing to it (the
  // sanitizer would report any use of the freed group).
  base->Users().Delete(base->Users().IndexOf(g1));
  EXPECT_EQ(a->Membership()->Items(), std::vector<TPwdBaseUser*>{g2});
  EXPECT_TRUE(b->Membership()->Empty());
  EXPECT_EQ(a->GetRights(), "-VU");
  EXPECT_EQ(b->GetRights(), "-V");
  // Deleting a user: the group forgets its member.
  base->Users().Delete(base->Users().IndexOf(a));
  EXPECT_TRUE(g2->Membership()->Empty());
  EXPECT_EQ(RootEntries(*base), "Default:/;G2:U/;b:V/;");

  // Clear of the database's list frees every entry with its links.
  b->GetMembership().Add(g2);
  base->Users().Clear();
  EXPECT_EQ(base->Users().Count(), 0);
  EXPECT_EQ(base->Permissions()->Count(), 0);
  base->CreateDefaultUser();
  EXPECT_EQ(RootEntries(*base), "Default:/;");
  EXPECT_EQ(base->Users().GetItem(0)->Description(), "Default user rights");
}

TEST_F(UsersTest, OnlyAnAdministratorChangesUsersOnceThereIsMoreThanOne) {
  auto base = NewOpenBase();
  // With the default user alone, anybody may change the list, and the root's permissions
  // follow without a check of their own.
  TPwdBaseUser* def = base->Users().GetItem(0);
  def->SetRights("V");
  base->Login(TGuid{});
  EXPECT_EQ(base->SessionRights(), "-V");
  def->SetRights("IU");
  EXPECT_EQ(RootEntries(*base), "Default:IU/;");
  base->Logout();
  TPwdBaseUser* clerk = AddUser(*base, "clerk", "IUV");
  TPwdBaseUser* other = AddUser(*base, "other", "V");
  def->SetRights("");
  clerk->SetPassword(Sha1Digest("old"));
  base->Login(clerk->Guid());

  auto denied = [](auto&& f) {
    try {
      f();
      return false;
    } catch (const Exception& e) {
      return std::string(e.what()) == "Access denied.";
    }
  };
  EXPECT_TRUE(denied([&] { base->Users().AddNew(); }));
  EXPECT_TRUE(denied([&] { base->Users().Delete(2); }));
  EXPECT_TRUE(denied([&] { base->Users().Clear(); }));
  EXPECT_TRUE(denied([&] { clerk->SetRights("A"); }));
  EXPECT_TRUE(denied([&] { other->SetName("x"); }));
  EXPECT_TRUE(denied([&] { other->SetPassword(Sha1Digest("taken over")); }));
  EXPECT_TRUE(denied([&] { other->GetMembership().Add(clerk); }));
  EXPECT_EQ(base->Users().Count(), 3);
  EXPECT_EQ(clerk->Rights(), "IUV");

  // A user may change its own password, compared in constant time as a digest.
  clerk->SetPassword(Sha1Digest("new"));
  EXPECT_TRUE(clerk->PasswordMatches("new"));
  EXPECT_FALSE(clerk->PasswordMatches("old"));
  EXPECT_FALSE(clerk->PasswordMatches(""));
  EXPECT_TRUE(other->PasswordMatches(""));  // no password
  EXPECT_FALSE(other->PasswordMatches("x"));
  EXPECT_EQ(std::string(clerk->GetPassword().view()), Sha1Digest("new"));

  // A disabled user other than the first is refused at logon; the first never is.
  base->Login(TGuid{});
  other->SetEnabled(false);
  try {
    base->Login(other->Guid());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "User 'other' is disabled.");
  }
  def->SetEnabled(false);
  EXPECT_NO_THROW(base->Login(TGuid{}));
  EXPECT_TRUE(base->IsFirstUser());
}

TEST_F(UsersTest, TheRootPermissionsMirrorTheUsersOwnRights) {
  auto base = NewOpenBase();
  TPwdBaseUser* g = AddUser(*base, "G", "IU", kUserKindDatabaseGroup);
  TPwdBaseUser* u = AddUser(*base, "u", "V");
  const TGuid uGuid = u->Guid();
  EXPECT_EQ(RootEntries(*base), "Default:/;G:IU/;u:V/;");
  u->SetRights("VM");
  g->SetRights("D");
  EXPECT_EQ(RootEntries(*base), "Default:/;G:D/;u:VM/;");

  // Replacing the list from a working copy (a dialog's): groups are copied first, memberships
  // are linked again between the copies, and the root follows.
  TPwdBaseUsersList copy(nullptr);
  copy.Assign(base->Users());
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"Default", "G", "u"}));
  TPwdBaseUser* cg = copy.FindByName("g");
  TPwdBaseUser* cu = copy.FindByName("U");
  cu->GetMembership().Add(cg);
  cu->SetRights("-");
  TPwdBaseUser* added = copy.AddNew();
  added->SetName("Auditors");
  added->SetKind(kUserKindDatabaseGroup);
  added->SetRights("P");
  cu->GetMembership().Add(added);
  base->Users().Assign(copy);
  EXPECT_EQ(Names(base->Users()), (std::vector<std::string>{"Default", "Auditors", "G", "u"}));
  TPwdBaseUser* nu = base->Users().FindByGuid(uGuid);
  ASSERT_NE(nu, nullptr);
  EXPECT_NE(nu, cu);
  ASSERT_NE(nu->Membership(), nullptr);
  ASSERT_EQ(nu->Membership()->Count(), 2);
  EXPECT_EQ(nu->Membership()->GetItem(0)->Owner(), &base->Users());
  EXPECT_EQ(nu->GetRights(), "-DP");
  EXPECT_EQ(RootEntries(*base), "Default:/;Auditors:P/;G:D/;u:-/;");

  // The root kept from inheriting again starts from an empty list, as a new one would, until
  // the users are next changed; each database has its own. (A root that inherits has no
  // permissions at all: only the update counter lets it have its own again.)
  base->SetInheritPermissions(true);
  EXPECT_EQ(base->Permissions(), nullptr);
  {
    const TPwdUpdateScope update(base.get());
    base->SetInheritPermissions(false);
    ASSERT_NE(base->Permissions(), nullptr);
    EXPECT_EQ(base->Permissions()->Count(), 0);
    nu->SetRights("V");
  }
  EXPECT_EQ(RootEntries(*base), "Default:/;Auditors:P/;G:D/;u:V/;");
  auto other = NewOpenBase();
  EXPECT_NE(other->Permissions(), base->Permissions());
  EXPECT_EQ(RootEntries(*other), "Default:/;");
}

TEST_F(UsersTest, SortingIsAStrictOrderAndLookupIgnoresCase) {
  TPwdBaseUsersList list(nullptr);
  const struct {
    const char* name;
    uint8_t kind;
    bool nullGuid;
  } entries[] = {{"zed", 0, false}, {"beta", 3, false}, {"Alpha", 3, false}, {"Default", 0, true},
                 {"amy", 1, false}, {"Win", 2, false},  {"bob", 0, false}};
  for (const auto& e : entries) {
    TPwdBaseUser* u = list.AddNew();
    u->SetName(e.name);
    u->SetKind(e.kind);
    if (e.nullGuid) u->SetGuid(TGuid{});
  }
  list.Sort();
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"Default", "Alpha", "beta", "amy", "bob", "Win", "zed"}));
  EXPECT_EQ(list.FindByName("WIN"), list.GetItem(5));
  EXPECT_EQ(list.FindByName("nobody"), nullptr);
  EXPECT_TRUE(list.HasUserOfKind(kUserKindAnyWindows));
  EXPECT_TRUE(list.HasUserOfKind(kUserKindWindowsGroup));
  EXPECT_FALSE(list.HasUserOfKind(4));

  const std::string sid("\x01\x02\x00\x00\x00\x00\x00\x16\x01\x00\x00\x00\xe8\x03\x00\x00", 16);
  list.GetItem(3)->SetSid(sid);
  EXPECT_EQ(list.FindBySid(sid), list.GetItem(3));
  EXPECT_EQ(list.FindBySid(""), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stream layout

std::string SaveUsers(TPwdBase& base) {
  TStdMemoryStream out;
  TCryptStream c(out, kPassword, kCipherIds, true);
  base.Users().SaveToStream(c);
  c.Finish();
  return Bytes(out);
}

std::unique_ptr<TPwdBase> LoadUsers(const std::string& bytes, uint16_t major = 230) {
  auto base = NewOpenBase();
  base->SetVersionMajor(major);
  TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  TCryptStream c(in, kPassword, "", true);
  TPwdUpdateScope update(base.get());
  base->Users().LoadFromStream(c);
  return base;
}

// One stored entry in the layout of a given major version, for hand-made files.
struct StoredUser {
  StoredUser(TGuid g, std::string n, std::string r, uint8_t k = 0, std::vector<TGuid> gs = {})
      : guid(g), name(std::move(n)), rights(std::move(r)), kind(k), groups(std::move(gs)) {}
  TGuid guid;
  std::string name, digest, rights, description;
  uint8_t kind = 0;
  std::vector<TGuid> groups;
};

std::string WriteUsers(const std::vector<StoredUser>& users, uint16_t major) {
  TStdMemoryStream out;
  TCryptStream c(out, kPassword, kCipherIds, true);
  c.WriteValue<uint32_t>(static_cast<uint32_t>(users.size()), false);
  for (const StoredUser& u : users) {
    c.WriteData(u.guid.bytes.data(), 16, false);
    c.WriteString(u.name, false);
    c.WriteString(u.digest, false);
    c.WriteString(u.rights, false);
    c.WriteString(u.description, false);
    if (major >= 196) {
      c.WriteValue<uint8_t>(u.kind, false);
      c.WriteString("", false);
    }
    if (major >= 218) c.WriteValue<uint8_t>(1, false);
    if (major >= 214) {
      c.WriteValue<uint32_t>(static_cast<uint32_t>(u.groups.size()), false);
      for (const TGuid& g : u.groups) c.WriteData(g.bytes.data(), 16, false);
    }
  }
  c.Finish();
  return Bytes(out);
}

TEST_F(UsersTest, TheUsersListSurvivesTheStreamWithItsMemberships) {
  auto base = NewOpenBase();
  TPwdBaseUser* def = base->Users().GetItem(0);
  TPwdBaseUser* zed = AddUser(*base, "zed", "IUV");
  TPwdBaseUser* staff = AddUser(*base, "Staff", "P", kUserKindDatabaseGroup);
  TPwdBaseUser* win = AddUser(*base, "HOST\\win", "V", kUserKindWindowsUser);
  win->SetSid(std::string("\x01\x01\x00\x00\x00\x00\x00\x16\xe9\x03\x00\x00", 12));
  zed->SetPassword(Sha1Digest("zed's"));
  zed->SetDescription("the last one");
  win->SetEnabled(false);
  zed->GetMembership().Add(staff);
  def->GetMembership().Add(staff);  // the user written before every group keeps it too

  auto loaded = LoadUsers(SaveUsers(*base));
  const TPwdBaseUsersList& users = loaded->Users();
  EXPECT_EQ(Names(users), (std::vector<std::string>{"Default", "Staff", "HOST\\win", "zed"}));
  EXPECT_EQ(users.DroppedLinks(), 0);
  const TPwdBaseUser* z = users.FindByGuid(zed->Guid());
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(z->PasswordMatches("zed's"));
  EXPECT_EQ(z->Description(), "the last one");
  EXPECT_EQ(z->GetRights(), "-IUVP");
  const TPwdBaseUser* w = users.FindByGuid(win->Guid());
  EXPECT_EQ(w->Kind(), kUserKindWindowsUser);
  EXPECT_EQ(w->Sid(), win->Sid());
  EXPECT_FALSE(w->Enabled());
  const TPwdBaseUser* s = users.FindByGuid(staff->Guid());
  ASSERT_NE(s->Membership(), nullptr);
  EXPECT_EQ(s->Membership()->Count(), 2);
  EXPECT_EQ(users.GetItem(0)->Membership()->Count(), 1);
  EXPECT_EQ(RootEntries(*loaded), "Default:/;Staff:P/;HOST\\win:V/;zed:IUV/;");
}

TEST_F(UsersTest, RightsLettersAreMigratedByFileVersion) {
  const struct {
    uint16_t major;
    const char* stored;
    const char* loaded;
  } cases[] = {{190, "OP", "IUDPVMLSF"}, {190, "-", "-VMLSF"},  {190, "", ""},
               {190, "VO", "VIUDMLSF"},  {196, "IU", "IUMLSF"}, {196, "-", "-"},
               {216, "V", "VMLSF"},      {217, "V", "V"},       {230, "OP", "OP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + " " + c.stored);
    // An administrator first, so that the case's user keeps what it migrates to.
    auto base = LoadUsers(
        WriteUsers({{TGuid{}, "Default", "A"}, {NewGuid(), "u", c.stored}}, c.major), c.major);
    ASSERT_EQ(base->Users().Count(), 2);
    EXPECT_EQ(base->Users().GetItem(1)->Rights(), c.loaded);
  }
  // Without any administrator the first user becomes one.
  auto base = LoadUsers(WriteUsers({{NewGuid(), "first", "IU"}, {NewGuid(), "second", "V"}}, 230));
  EXPECT_EQ(base->Users().GetItem(0)->Rights(), "");
  EXPECT_EQ(base->Users().GetItem(1)->Rights(), "V");
}

TEST_F(UsersTest, MembershipGuidsThatNameNoGroupAreDroppedNotFollowed) {
  const TGuid group = NewGuid(), user = NewGuid(), other = NewGuid(), unknown = NewGuid();
  const std::string bytes =
      WriteUsers({{TGuid{}, "Default", ""},
                  {group, "G", "I", kUserKindDatabaseGroup, {user}},  // a group names members: no
                  {user, "u", "V", 0, {unknown, group, group, other, user}},
                  {other, "o", "V", 0, {group}}},
                 230);
  auto base = LoadUsers(bytes);
  const TPwdBaseUsersList& users = base->Users();
  EXPECT_EQ(users.DroppedLinks(), 5);  // the group's, unknown, the repeat, a user, itself
  const TPwdBaseUser* g = users.FindByGuid(group);
  ASSERT_NE(g->Membership(), nullptr);
  EXPECT_EQ(g->Membership()->Count(), 2);
  EXPECT_EQ(users.FindByGuid(user)->Membership()->Items(),
            std::vector<TPwdBaseUser*>{users.FindByGuid(group)});
  EXPECT_EQ(users.FindByGuid(user)->GetRights(), "-VI");
  EXPECT_EQ(users.FindByGuid(other)->GetRights(), "-VI");

  // Permission entries for GUIDs that name nobody are kept (they never match) and reported.
  TPwdFolder* folder = AddFolder(*base, "F");
  folder->SetInheritPermissions(false);
  folder->Permissions()->AddNew(unknown, "IUD", "");
  EXPECT_EQ(users.UnknownGuids(*folder->Permissions()), std::vector<TGuid>{unknown});
  base->Login(user);
  EXPECT_FALSE(folder->HasRight("D", true));

  // A count beyond the data ends with a read error, nothing allocated for it.
  std::string cut = WriteUsers({{NewGuid(), "x", ""}}, 230);
  auto [plain, encrypted] = SplitSequences(cut);
  encrypted[0] = '\x7f';
  encrypted[3] = '\x7f';
  EXPECT_THROW(LoadUsers(JoinSequences(plain, encrypted)), EReadError);
}

}  // namespace
}  // namespace pelorin
