// The databases side of the main window: the record list's cells (rows past the records, the
// password mask by rights), the folders of the tree by rights, the selected database kept by
// file name across a refresh, and the custom icons of the databases in the tree and the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/attachments/icon_list.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/custom_icons.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/databases_view_start.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::NewOpenBase;
using testing::WriteDatabase;

TPwdBaseUser* AddUser(TPwdBase& base, const std::string& name, const std::string& rights) {
  TPwdBaseUser* user = base.Users().AddNew();
  user->SetName(name);
  user->SetKind(kUserKindDatabaseUser);
  user->SetRights(rights);
  return user;
}

// The index of the record list's column that shows the first field of this kind, or -1.
int VisibleColumnOfKind(TPwdPassword& record, uint8_t kind) {
  for (int column = 0;; ++column) {
    TPwdField* field = record.GetFields()->GetVisibleColumn(column);
    if (field == nullptr) {
      return -1;
    }
    if (field->Kind() == kind) {
      return column;
    }
  }
}

std::vector<std::string> ChildCaptions(gui::TreeNode& node) {
  std::vector<std::string> captions;
  for (int i = 0; i < node.ChildCount(); ++i) {
    captions.push_back(node.Child(i)->Text());
  }
  return captions;
}

class DatabasesViewsTest : public testing::MainFormTest {
 protected:
  TMainForm& Mf() { return *mf_; }
  std::string Cell(int row, int column) { return GetListItemText(*mf_, row, column); }
};

TEST_F(DatabasesViewsTest, ARowPastTheRecordsGetsNoText) {
  auto db = NewOpenBase();
  TPwdFolder* folder = AddFolder(*db, "Mail");
  for (const char* title : {"one", "two", "three"}) {
    AddRecord(*folder, {{0, title}});
  }
  ShowFolderRecords(folder, *Mf().Ui().RecordList);
  ASSERT_EQ(Mf().Ui().RecordList->RowCount(), 3);
  EXPECT_EQ(Cell(2, 0), "three");

  // The records are collected again (another caller) while the list still counts three.
  db->CollectRecords([](TPwdPassword& record) { return model_testing::Text(record, 0) == "two"; });
  ASSERT_EQ(db->Records().Count(), 1);
  EXPECT_EQ(Mf().Ui().RecordList->RowCount(), 3);
  EXPECT_EQ(Cell(0, 0), "two");
  EXPECT_EQ(Cell(1, 0), "");
  EXPECT_EQ(Cell(2, 0), "");
  EXPECT_EQ(Cell(-1, 0), "");
  EXPECT_EQ(GetListItemImage(Mf(), 2), -1);
  EXPECT_EQ(Cell(0, 1000), "");  // a column past the visible fields

  // None left at all.
  db->CollectRecords([](TPwdPassword&) { return false; });
  EXPECT_EQ(Cell(0, 0), "");
}

TEST_F(DatabasesViewsTest, ADatabaseClosedUnderTheListGivesNoText) {
  // The expired-records view shows the database itself; it outlives its close.
  auto db = NewOpenBase();
  AddRecord(*db, {{0, "top"}});
  ShowFolderRecords(db.get(), *Mf().Ui().RecordList);
  ASSERT_EQ(Mf().Ui().RecordList->RowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "top");
  db->Close();
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_EQ(GetListItemImage(Mf(), 0), -1);
}

TEST_F(DatabasesViewsTest, APasswordCellIsMaskedWithoutViewAndModifyRights) {
  struct Case {
    const char* rights;
    bool clear;
  };
  // The engine shows a password in clear only with both "V" and "M" on the record.
  const Case cases[] = {{"VM", true}, {"VMIUD", true}, {"V", false}, {"M", false}, {"IU", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    auto db = NewOpenBase();
    TPwdFolder* folder = AddFolder(*db, "Mail");
    TPwdPassword* record = AddRecord(*folder, {{0, "Webmail"}});
    const int column = VisibleColumnOfKind(*record, kKindPassword);
    ASSERT_GE(column, 0) << "no visible password column";
    model_testing::SetText(*record, record->GetFields()->GetVisibleColumn(column)->Id(), "s3cret");
    TPwdBaseUser* user = AddUser(*db, "user", c.rights);
    db->Login(user->Guid());
    ShowFolderRecords(folder, *Mf().Ui().RecordList);
    ASSERT_EQ(Mf().Ui().RecordList->RowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "Webmail");
    EXPECT_EQ(Cell(0, column), c.clear ? "s3cret" : "******");
    ShowFolderRecords(nullptr, *Mf().Ui().RecordList);
  }
}

TEST_F(DatabasesViewsTest, RecordsAndFoldersTheUserMayNotSeeAreLeftOut) {
  auto owned = NewOpenBase();
  TPwdBase& db = *owned;
  db.SetFileName(Path("RJV1.dat"));
  db.SetName("Office");
  TPwdBaseUser* bob = AddUser(db, "bob", "VM");
  TPwdBaseUser* alice = AddUser(db, "alice", "VM");
  TPwdFolder* shared = AddFolder(db, "Shared");
  TPwdFolder* secret = AddFolder(db, "Secret");
  AddFolder(*shared, "Inner");
  AddRecord(*shared, {{0, "Printer"}});
  TPwdPassword* hidden = AddRecord(*shared, {{0, "Payroll"}});
  for (TPwdItem* item : std::initializer_list<TPwdItem*>{secret, hidden}) {
    item->SetInheritPermissions(false);
    item->Permissions()->Clear();
    item->Permissions()->AddNew(alice->Guid(), "VM", "");
  }
  DatabaseList().push_back(std::move(owned));

  db.Login(bob->Guid());
  ASSERT_TRUE(FillDatabasesTree(*Mf().Ui().Tree, {}));
  ASSERT_EQ(Mf().Ui().Tree->TopCount(), 1);
  gui::TreeNode& root = *Mf().Ui().Tree->Top(0);
  EXPECT_EQ(ChildCaptions(root), (std::vector<std::string>{"Shared"}));
  ASSERT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(ChildCaptions(*root.Child(0)), (std::vector<std::string>{"Inner"}));
  ShowFolderRecords(shared, *Mf().Ui().RecordList);
  ASSERT_EQ(Mf().Ui().RecordList->RowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "Printer");

  db.Login(alice->Guid());
  ASSERT_TRUE(FillDatabasesTree(*Mf().Ui().Tree, {}));
  EXPECT_EQ(ChildCaptions(*Mf().Ui().Tree->Top(0)), (std::vector<std::string>{"Secret", "Shared"}));
  ShowFolderRecords(shared, *Mf().Ui().RecordList);
  EXPECT_EQ(Mf().Ui().RecordList->RowCount(), 2);
  ShowFolderRecords(nullptr, *Mf().Ui().RecordList);
}

TEST_F(DatabasesViewsTest, ARefreshKeepsTheSelectedDatabaseByItsFileName) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV2.dat"), "Beta");
  WriteDatabase(Path("RJV3.dat"), "Gamma");
  (void)RefreshDatabases({.keep_list = false, .changed_only = false, .keep_loaded = false});
  ASSERT_TRUE(FillDatabasesTree(*Mf().Ui().Tree, {}));
  gui::TreeView& tree = *Mf().Ui().Tree;
  ASSERT_EQ(tree.TopCount(), 3);
  tree.Select(tree.Top(1));
  ASSERT_EQ(GetSelectedDatabase(&tree)->FileName(), Path("RJV2.dat"));

  // Another process: the first database goes, one sorting before the selected one comes, and
  // the selected one is saved again (it is read anew).
  fs::remove(Path("RJV1.dat"));
  WriteDatabase(Path("RJV4.dat"), "Aardvark");
  WriteDatabase(Path("RJV5.dat"), "Abacus");
  WriteDatabase(Path("RJV2.dat"), "Beta renamed");
  ASSERT_TRUE(RebuildTreeAndList(
      tree, Mf().Ui().RecordList,
      {.keep_list_selection = true, .changed_only = true, .reset_current = false, .rescan = true}));
  ASSERT_EQ(tree.TopCount(), 4);
  std::vector<std::string> roots;
  for (int i = 0; i < tree.TopCount(); ++i) {
    roots.push_back(tree.Top(i)->Text());
  }
  EXPECT_EQ(roots, (std::vector<std::string>{"Aardvark", "Abacus", "Beta renamed", "Gamma"}));
  ASSERT_NE(tree.Selected(), nullptr);
  EXPECT_EQ(tree.Selected()->Text(), "Beta renamed");
  EXPECT_EQ(GetSelectedDatabase(&tree)->FileName(), Path("RJV2.dat"));

  // The selected file gone: the first root is selected.
  fs::remove(Path("RJV2.dat"));
  ASSERT_TRUE(RebuildTreeAndList(
      tree, Mf().Ui().RecordList,
      {.keep_list_selection = true, .changed_only = true, .reset_current = false, .rescan = true}));
  ASSERT_NE(tree.Selected(), nullptr);
  EXPECT_EQ(tree.Selected()->Text(), "Aardvark");
}

// The start-up scan keeps the plain items of the closed databases when asked (the expired-records
// report that follows reads them), and drops them otherwise.
TEST_F(DatabasesViewsTest, TheStartupScanKeepsThePlainItemsWhenAsked) {
  {
    TPwdBase base;
    base.SetFileName(Path("RJV1.dat"));
    base.SetPassword(testing::kTestPassword);
    base.SetName("Alpha");
    AddFolder(base, "Mail");
    base.Save();
  }
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    gui::Message deferred{Mf().Ui().Form, app_message::kDeferred, keep ? 1 : 0, 0, 0};
    ASSERT_TRUE(DatabaseViewsMessage(Mf(), deferred));
    ASSERT_EQ(DatabaseList().size(), 1u);
    EXPECT_FALSE(DatabaseList()[0]->IsOpen());
    EXPECT_EQ(DatabaseList()[0]->GetItems()->Empty(), !keep);
    EXPECT_EQ(Mf().Ui().Tree->TopCount(), 1);
  }
}

// An "Expired records" node lists the expired records under its own folder's columns: those of
// the folder's field list (sub-folders sharing it included, the database's others not), sorted
// as the folder sorts; the list and the current folder are that folder.
TEST_F(DatabasesViewsTest, TheExpiredNodeListsTheRecordsOfItsFoldersFieldsSortedAsItSorts) {
  constexpr int32_t kTitle = 0, kExpires = 7;
  auto owned = NewOpenBase();
  TPwdBase& db = *owned;
  db.SetFileName(Path("RJV1.dat"));
  db.SetName("Office");
  TPwdFolder* bank = AddFolder(db, "Bank");
  bank->CreateOwnFields(1);
  TPwdFolder* cards = AddFolder(*bank, "Cards");
  AddRecord(db, {{kTitle, "root old"}, {kExpires, "01/01/2000"}});
  AddRecord(db, {{kTitle, "root future"}, {kExpires, "31/12/2099"}});
  AddRecord(*bank, {{kTitle, "b-alpha"}, {kExpires, "01/01/2000"}});
  AddRecord(*bank, {{kTitle, "b-gamma"}, {kExpires, "02/02/2001"}});
  AddRecord(*bank, {{kTitle, "b-fresh"}, {kExpires, "31/12/2099"}});
  AddRecord(*bank, {{kTitle, "b-none"}});
  AddRecord(*cards, {{kTitle, "b-beta"}, {kExpires, "03/03/2002"}});
  bank->SetSortColumn(kTitle);
  bank->SetSortDescending(true);
  DatabaseList().push_back(std::move(owned));
  ASSERT_TRUE(FillDatabasesTree(*Mf().Ui().Tree, {}));

  struct Case {
    TPwdFolder* folder;
    std::vector<std::string> titles;
  };
  for (const Case& c : {Case{bank, {"b-gamma", "b-beta", "b-alpha"}}, Case{&db, {"root old"}}}) {
    SCOPED_TRACE(c.folder->Name());
    gui::TreeNode* node = FindTreeNode(*Mf().Ui().Tree, c.folder);
    ASSERT_NE(node, nullptr);
    ASSERT_GT(node->ChildCount(), 0);
    ASSERT_EQ(node->Child(0)->Text(), "Expired records");
    Mf().Ui().Tree->Select(node->Child(0));
    ShowFolderContents(Mf(), false);
    std::vector<std::string> titles;
    for (int row = 0; row < Mf().Ui().RecordList->RowCount(); ++row) titles.push_back(Cell(row, 0));
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(Mf().Ui().RecordList->Tag(), reinterpret_cast<intptr_t>(c.folder));
    EXPECT_EQ(Mf().Workspace().CurrentFolder, c.folder);
  }
}

// Stored icons of these tests are one colour each, written as its hexadecimal ARGB value; an
// icon of other bytes cannot be read.
class ColourIcons : public gui::EditorServices {
 public:
  gui::Image CustomIconImage(const std::string& block) const override {
    if (block.size() != 8) return gui::Image();
    return gui::Image::Blank(16, 16, static_cast<uint32_t>(std::stoul(block, nullptr, 16)));
  }
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080;

std::string Block(uint32_t colour) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", colour);
  return text;
}

void AddIcon(TPwdBase& db, const std::string& block) { db.Icons().Add(block, block, nullptr); }

void GiveIcon(TPwdItem& item, int32_t icon) {
  item.Edit();
  item.SetIcon(icon);
  item.Post();
}

uint32_t Colour(int image) {
  const gui::Image picture = AppImages().Get(image);
  return picture.IsNull() ? 0 : picture.Pixel(8, 8);
}

gui::TreeNode* ChildNamed(gui::TreeNode& node, const std::string& caption) {
  for (int i = 0; i < node.ChildCount(); ++i) {
    if (node.Child(i)->Text() == caption) return node.Child(i);
  }
  return nullptr;
}

// The main window's tree and list with the custom icons of the listed databases.
class DatabasesCustomIconsTest : public DatabasesViewsTest {
 protected:
  void SetUp() override {
    DatabasesViewsTest::SetUp();
    made_globals_ = !GlobalsMade();
    if (made_globals_) MakeAppImages();
  }
  void TearDown() override {
    AppImages().Truncate(BuiltInIconCount());
    if (made_globals_) FreeAppImages();
    DatabasesViewsTest::TearDown();
  }
  TPwdBase& Listed(const std::string& name) {
    DatabaseList().push_back(NewOpenBase());
    TPwdBase& db = *DatabaseList().back();
    db.SetFileName(Path(name + ".dat"));
    db.SetName(name);
    return db;
  }
  gui::TreeNode& Root(const std::string& caption) {
    gui::TreeView& tree = *Mf().Ui().Tree;
    for (int i = 0; i < tree.TopCount(); ++i) {
      if (tree.Top(i)->Text() == caption) return *tree.Top(i);
    }
    throw std::runtime_error("no root " + caption);
  }

  ColourIcons icons_;
  gui::ServiceSlot<gui::EditorServices> slot_{gui::Services().editors, &icons_};
  bool made_globals_ = false;
};

TEST_F(DatabasesCustomIconsTest, ItemsShowTheImagesOfTheirOwnDatabase) {
  TPwdBase& alpha = Listed("Alpha");
  AddIcon(alpha, Block(kRed));
  AddIcon(alpha, Block(kGreen));
  TPwdBase& beta = Listed("Beta");
  AddIcon(beta, Block(kBlue));
  AddIcon(beta, "not an icon");

  struct Case {
    const char* name;
    int32_t icon;
  };
  // Alpha's folders: none, a built-in icon, its second custom icon, one past its icons.
  const Case folders[] = {{"Plain", 0}, {"Built-in", 5}, {"Green", 24}, {"Past", 25}};
  for (const Case& c : folders) GiveIcon(*AddFolder(alpha, c.name), c.icon);
  GiveIcon(*AddFolder(beta, "Blue"), kFirstCustomIcon);
  GiveIcon(*AddFolder(beta, "Unreadable"), kFirstCustomIcon + 1);
  TPwdFolder* records = AddFolder(beta, "Records");
  for (const Case& c : std::initializer_list<Case>{{"none", 0}, {"built-in", 3}, {"blue", 23}}) {
    GiveIcon(*AddRecord(*records, {{0, c.name}}), c.icon);
  }

  LoadCustomIcons();
  EXPECT_EQ(alpha.CustomIconBase(), BuiltInIconCount());
  EXPECT_EQ(beta.CustomIconBase(), BuiltInIconCount() + 2);
  ASSERT_EQ(AppImages().Count(), BuiltInIconCount() + 4);
  ASSERT_TRUE(FillDatabasesTree(*Mf().Ui().Tree, {}));

  gui::TreeNode& a = Root("Alpha");
  EXPECT_EQ(ChildNamed(a, "Plain")->Image(), kFolderImage);
  EXPECT_EQ(ChildNamed(a, "Built-in")->Image(), FirstRecordIconIndex() + 4);
  EXPECT_EQ(Colour(ChildNamed(a, "Green")->Image()), kGreen);
  EXPECT_EQ(ChildNamed(a, "Green")->SelectedImage(), ChildNamed(a, "Green")->Image());
  EXPECT_EQ(ChildNamed(a, "Past")->Image(), kFolderImage);
  gui::TreeNode& b = Root("Beta");
  EXPECT_EQ(Colour(ChildNamed(b, "Blue")->Image()), kBlue);
  // An icon that cannot be read keeps its place, blank.
  EXPECT_EQ(ChildNamed(b, "Unreadable")->Image(), BuiltInIconCount() + 3);
  EXPECT_EQ(Colour(BuiltInIconCount() + 3), 0u);

  ShowFolderRecords(records, *Mf().Ui().RecordList);
  ASSERT_EQ(Mf().Ui().RecordList->RowCount(), 3);
  EXPECT_EQ(GetListItemImage(Mf(), 0), FirstRecordIconIndex());
  EXPECT_EQ(GetListItemImage(Mf(), 1), FirstRecordIconIndex() + 2);
  EXPECT_EQ(Colour(GetListItemImage(Mf(), 2)), kBlue);

  // Alpha gains an icon: Beta's images move one on, and its nodes and rows follow them.
  AddIcon(alpha, Block(kGrey));
  LoadCustomIcons();
  EXPECT_EQ(beta.CustomIconBase(), BuiltInIconCount() + 3);
  EXPECT_EQ(Colour(ChildNamed(Root("Beta"), "Blue")->Image()), kBlue);
  EXPECT_EQ(Colour(ChildNamed(Root("Alpha"), "Green")->Image()), kGreen);
  EXPECT_EQ(Colour(GetListItemImage(Mf(), 2)), kBlue);
  ShowFolderRecords(nullptr, *Mf().Ui().RecordList);

  // Databases without custom icons leave nothing behind the built-in images.
  alpha.Icons().Clear();
  beta.Icons().Clear();
  LoadCustomIcons();
  EXPECT_EQ(AppImages().Count(), BuiltInIconCount());
  EXPECT_EQ(beta.CustomIconBase(), BuiltInIconCount());
}

}  // namespace
}  // namespace pelorin::shell
