// The search of the main window: the matching, the walk over one or all open databases with
// the resume position, the rights on passwords, a last hit that went away, and the dialog.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "gui/controls/button.h"
#include "gui/controls/control.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/settings/settings_store.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"
#include "shell/search/search_dialog.h"
#include "shell/search/search_handlers.h"
#include "shell/search/search_match.h"
#include "shell/search/search_state.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::NewOpenBase;

// The ids of the record fields these tests fill. AddRecord takes them paired with a text, and the
// password tests rely on id 8 being masked for a user without the rights.
constexpr int32_t kTitle = 0;
constexpr int32_t kUserName = 1;
constexpr int32_t kPasswordField = 8;

// Each row runs one text and one needle through SearchMatch. The sharp s rows change the letter
// count: "Straße" has six letters and the needle "STRASSE" seven, so a length check made before
// the case conversion would wrongly reject the pair.
TEST(SearchMatchTest, CaseAndLocaleRules) {
  struct Case {
    const char* text;
    const char* needle;
    bool case_sensitive;
    bool match;
  };
  const Case cases[] = {
      {"Webmail", "MAIL", false, true},
      {"Webmail", "MAIL", true, false},
      {"Webmail", "mail", true, true},
      {"Webmail", "Webmail!", false, false},  // longer than the text
      {"", "a", false, false},
      {"Äpfel und Birnen", "äpfel", false, true},  // non-ASCII letters by the locale
      {"Äpfel", "äpfel", true, false},
      {"Straße", "STRASSE", false, true},  // ß goes to SS in upper case
      {"strasse", "straße", false, true},
      {"x-1,5E+3", "e+3", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
    EXPECT_EQ(SearchMatch(c.text, c.needle, c.case_sensitive), c.match);
  }
  // The answer comes from the needle alone, before any text is seen: "mail" cannot occur in a
  // number, while "12." can.
  EXPECT_FALSE(SearchMatcher("mail", false).MayMatchNumberText());
  EXPECT_TRUE(SearchMatcher("12.", false).MayMatchNumberText());
  EXPECT_TRUE(SearchMatcher("**", false).MayMatchNumberText());  // masked values
}

// Drives the search through the global SearchState and the real commands. A test adds its
// databases, fills the tree with ShowTree, sets the terms with Search and then reads the hits with
// Next or Walk.
class SearchTest : public testing::MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SearchState() = TSearchState{};
    // A form that no test queued an answer for fails the test, and is cancelled so that the modal
    // run ends instead of waiting for a user.
    gui::SetUnansweredModalHandler([](gui::Form& form) {
      ADD_FAILURE() << "unexpected modal run: " << form.Caption();
      form.SetModalResult(gui::kModalCancel);
    });
  }
  void TearDown() override {
    // Left-over answers and the handler are global too, and would otherwise reach into the next
    // test.
    gui::ClearModalAnswers();
    gui::SetUnansweredModalHandler(nullptr);
    SearchState() = TSearchState{};
    MainFormTest::TearDown();
  }

  TPwdBase& AddDatabase(const std::string& name) { return AddOpenDatabase(name); }
  // Call this after the folders are in place, and again after one is deleted, since the nodes are
  // made from the databases as they are now. The selected root decides which database is the
  // current one.
  void ShowTree(int selected_root) {
    ASSERT_TRUE(FillDatabasesTree(*mf_->Ui().Tree, {}));
    mf_->Ui().Tree->Select(mf_->Ui().Tree->Top(selected_root));
  }
  // Sets what the dialog would set but runs nothing. Clearing both found items makes the next step
  // start from the beginning instead of after an earlier hit.
  void Search(const std::string& text, bool case_sensitive, bool all_bases) {
    TSearchState& s = SearchState();
    s.SearchText = text;
    s.SearchCaseSensitive = case_sensitive;
    s.SearchAllBases = all_bases;
    s.SearchFoundFolder = {};
    s.SearchFoundRecord = {};
  }
  // What Search again selects: "folder:<caption>", "record:<title>", or "none" after the
  // message that nothing was found.
  std::string Next() {
    bool not_found = false;
    // Queued before the command because the message runs modally inside it. Whether this answer
    // gets used is how a miss is told from a hit.
    gui::QueueModalAnswer([&not_found](gui::Form& form) {
      not_found = true;
      form.SetModalResult(gui::kModalOk);
    });
    SearchAgainCommand(*mf_);
    if (not_found) {
      return "none";
    }
    // After a hit the answer is still queued. It refers to the local not_found and would also
    // answer some later form, so it has to go before the return.
    gui::ClearModalAnswers();
    const TSearchState& s = SearchState();
    // A hit without a record is a folder. Its caption is read from the tree's selection, which
    // also checks that the window followed the search.
    if (s.SearchFoundRecord.IsNull()) {
      return "folder:" + mf_->Ui().Tree->Selected()->Text();
    }
    const std::vector<int> rows = mf_->Ui().RecordList->SelectedRows();
    if (rows.size() != 1) {
      return "record without a selected row";
    }
    TPwdBase* db = mf_->Workspace().CurrentDatabase;
    // The row number serves as the index into the database's Records(), so the list and that
    // collection must have the same order.
    auto* record = dynamic_cast<TPwdPassword*>(db->Records().GetItem(rows[0]));
    return "record:" + model_testing::Text(*record, kTitle);
  }
  // Every step resumes from the position the one before left in SearchState, so a walk longer than
  // the number of hits also shows the miss and the new start after it.
  std::vector<std::string> Walk(int steps) {
    std::vector<std::string> hits;
    for (int i = 0; i < steps; ++i) {
      hits.push_back(Next());
    }
    return hits;
  }
  // Only creates the user. The session changes when the test logs in with the returned user's
  // Guid.
  TPwdBaseUser* AddUser(TPwdBase& db, const std::string& name, const std::string& rights) {
    TPwdBaseUser* user = db.Users().AddNew();
    user->SetName(name);
    user->SetKind(kUserKindDatabaseUser);
    user->SetRights(rights);
    return user;
  }
};

TEST_F(SearchTest, WalksOneOrAllDatabasesFoldersBeforeTheirRecords) {
  struct Case {
    bool case_sensitive;
    bool all_bases;
    std::vector<std::string> hits;
  };
  // With case ignored, "Other" and "deep" are hits through their user names "MAIL" and "MaIl".
  // With case kept, only "mailbox" and "Webmail" contain "mail" in Alpha. Entries after "none"
  // check that the walk starts over.
  const std::vector<Case> cases = {
      {false,
       false,
       {"folder:Mail", "record:mailbox", "record:Other", "folder:Webmail", "record:deep", "none",
        "folder:Mail"}},
      {true, false, {"record:mailbox", "folder:Webmail", "none", "record:mailbox"}},
      {false,
       true,
       {"folder:Mail", "record:mailbox", "record:Other", "folder:Webmail", "record:deep",
        "record:the mail order", "none", "folder:Mail"}},
      {true, true, {"record:mailbox", "folder:Webmail", "record:the mail order", "none"}},
  };
  TPwdBase& alpha = AddDatabase("Alpha");
  TPwdFolder* mail = AddFolder(alpha, "Mail");
  AddRecord(*mail, {{kTitle, "Other"}, {kUserName, "MAIL"}});  // two fields, found once
  // Added after "Other" but expected before it: the walk takes the records in the order of the
  // list, not of their creation.
  AddRecord(*mail, {{kTitle, "mailbox"}, {kUserName, "mail"}});
  AddRecord(*mail, {{kTitle, "Printer"}});
  TPwdFolder* web = AddFolder(*mail, "Webmail");
  AddRecord(*web, {{kTitle, "deep"}, {kUserName, "MaIl"}});
  AddFolder(alpha, "Zeta");
  TPwdBase& beta = AddDatabase("Beta");
  AddRecord(*AddFolder(beta, "Bank"), {{kTitle, "the mail order"}});
  ShowTree(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.case_sensitive ? "case sensitive" : "any case") +
                 (c.all_bases ? ", all databases" : ", the current database"));
    // The previous case leaves the tree on its last hit, so each one goes back to Alpha first.
    mf_->Ui().Tree->Select(mf_->Ui().Tree->Top(0));
    Search("mail", c.case_sensitive, c.all_bases);
    EXPECT_EQ(Walk(static_cast<int>(c.hits.size())), c.hits);
  }
}

TEST_F(SearchTest, TheCurrentDatabaseWithoutFoldersIsSearchedAlone) {
  TPwdBase& empty = AddDatabase("Alpha");
  AddRecord(empty, {{kTitle, "top secret"}});
  TPwdBase& beta = AddDatabase("Beta");
  // This folder would be a hit if the search left the current database, so the "none" in the
  // second step shows that it does not.
  AddRecord(*AddFolder(beta, "Secret things"), {{kTitle, "x"}});
  ShowTree(0);
  Search("secret", false, false);
  EXPECT_EQ(Walk(3), (std::vector<std::string>{"record:top secret", "none", "record:top secret"}));
  // The tree and the list are back where they were after the miss.
  EXPECT_EQ(mf_->Ui().Tree->Selected(), mf_->Ui().Tree->Top(0));
}

TEST_F(SearchTest, PasswordsAreSearchedOnlyWithViewAndModifyRights) {
  struct Case {
    const char* rights;
    bool found;
  };
  const Case cases[] = {{"VM", true}, {"VMIUD", true}, {"V", false}, {"M", false}, {"IU", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    DatabaseList().clear();
    TPwdBase& db = AddDatabase("Alpha");
    AddRecord(*AddFolder(db, "Mail"), {{kTitle, "Webmail"}, {kPasswordField, "s3cret"}});
    // The login comes last, so the rights of the case bear on the search and not on building the
    // data.
    db.Login(AddUser(db, "user", c.rights)->Guid());
    ShowTree(0);
    Search("S3CRET", false, false);
    EXPECT_EQ(Next(), c.found ? "record:Webmail" : "none");
    // A masked value reads "******" to the session, as the list shows it.
    Search("***", false, false);
    // The reverse of the first search: whoever may see "s3cret" finds no asterisks in it, and
    // everyone else finds only the mask.
    EXPECT_EQ(Next(), c.found ? "none" : "record:Webmail");
  }
}

// The user gets a hit, the admin then deletes, moves or hides that record, and the user searches
// on from a position that no longer holds.
TEST_F(SearchTest, ALastHitThatWentAwayNoLongerHoldsTheWalkBack) {
  enum class Gone { kDeleted, kMoved, kHidden };
  for (const Gone gone : {Gone::kDeleted, Gone::kMoved, Gone::kHidden}) {
    SCOPED_TRACE(static_cast<int>(gone));
    DatabaseList().clear();
    TPwdBase& db = AddDatabase("Alpha");
    TPwdBaseUser* admin = AddUser(db, "admin", "A");
    TPwdBaseUser* user = AddUser(db, "user", "VM");
    TPwdFolder* first = AddFolder(db, "First");
    TPwdFolder* second = AddFolder(db, "Second");
    TPwdFolder* third = AddFolder(db, "Third");
    TPwdPassword* hit = AddRecord(*first, {{kTitle, "a key"}});
    AddRecord(*first, {{kTitle, "b"}});
    AddRecord(*second, {{kTitle, "c key"}});
    db.Login(user->Guid());
    ShowTree(0);
    Search("key", false, false);
    ASSERT_EQ(Next(), "record:a key");
    db.Login(admin->Guid());
    switch (gone) {
      case Gone::kDeleted:
        hit->Destroy();
        break;
      case Gone::kMoved:
        hit->MoveTo(*third);
        break;
      case Gone::kHidden:
        // Nothing is inherited from the folder any more and the admin's entry is the only one
        // left, so the user loses sight of the record.
        hit->SetInheritPermissions(false);
        hit->Permissions()->Clear();
        hit->Permissions()->AddNew(admin->Guid(), "VM", "");
        break;
    }
    db.Login(user->Guid());
    // The walk goes on in the next folder instead of skipping every record after the gone one.
    const std::string moved_hit = gone == Gone::kMoved ? "record:a key" : "none";
    // The moved record now lies in "Third", after "c key", and is found a second time there. In
    // the other two cases the second step misses and the third starts over at "c key".
    EXPECT_EQ(Walk(3), (std::vector<std::string>{"record:c key", moved_hit,
                                                 gone == Gone::kMoved ? "none" : "record:c key"}));
  }
}

// Unlike a lost record, a lost folder costs one miss: the walk cannot find its place, reports
// nothing and only then starts again.
TEST_F(SearchTest, ADeletedLastHitFolderResetsThePositionAtTheMiss) {
  TPwdBase& db = AddDatabase("Alpha");
  TPwdFolder* keys = AddFolder(db, "Keys");
  AddRecord(*AddFolder(db, "Other"), {{kTitle, "keys of the car"}});
  ShowTree(0);
  Search("keys", false, false);
  ASSERT_EQ(Next(), "folder:Keys");
  keys->Destroy();
  // Filled again so that no node stands for the destroyed folder.
  ShowTree(0);
  EXPECT_EQ(Walk(2), (std::vector<std::string>{"none", "record:keys of the car"}));
}

TEST_F(SearchTest, TheDialogStoresItsValuesAndAnEmptyTextSearchesNothing) {
  TPwdBase& db = AddDatabase("Alpha");
  AddRecord(*AddFolder(db, "Mail"), {{kTitle, "Webmail"}});
  ShowTree(0);
  SearchState().SearchText = "old";
  // The dialog comes up with the last values; the text is replaced and OK pressed.
  gui::QueueModalAnswer([](gui::Form& form) {
    // The cast also checks that the dialog opens with the focus in its text field.
    auto* edit = dynamic_cast<gui::Edit*>(form.ActiveControl());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Text(), "old");
    edit->SetText("webMAIL");
    ASSERT_TRUE(gui::ClickButton(form, "Search in all opened databases"));
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  // Returns after the dialog has closed and the first search has run, so the hit can be checked at
  // once.
  SearchCommand(*mf_);
  EXPECT_EQ(SearchState().SearchText, "webMAIL");
  EXPECT_TRUE(SearchState().SearchAllBases);
  EXPECT_EQ(mf_->Ui().RecordList->SelectedRows(), (std::vector<int>{0}));
  {
    SettingsGroup group(false);
    // The defaults in these three reads are the opposite of what is expected, so a key that was
    // never written fails the check.
    EXPECT_EQ(AppSettings().ReadString(kSearchSection, kSearchTextKey, ""), "webMAIL");
    EXPECT_TRUE(AppSettings().ReadBool(kSearchSection, kSearchAllBasesKey, false));
    EXPECT_FALSE(AppSettings().ReadBool(kSearchSection, kSearchCaseSensitiveKey, true));
  }
  TSearchState loaded;
  LoadSearchSettings(loaded);
  EXPECT_EQ(loaded.SearchText, "webMAIL");

  // OK on an empty text: no walk and no message, the settings stay.
  gui::QueueModalAnswer([](gui::Form& form) {
    dynamic_cast<gui::Edit*>(form.ActiveControl())->SetText("");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  // No answer is queued for a "nothing found" message, so if one appeared the handler from SetUp
  // would fail the test.
  SearchCommand(*mf_);
  EXPECT_EQ(SearchState().SearchText, "webMAIL");
  // The hit of the first search is still kept, so the empty text did not reset the position
  // either.
  EXPECT_FALSE(SearchState().SearchFoundRecord.IsNull());
}

TEST_F(SearchTest, TheDialogRendersForALook) {
  std::unique_ptr<TSearchDialog> dialog = SearchDialog(nullptr);
  EXPECT_EQ(dialog->Form->Caption(), "Search");
  EXPECT_EQ(dialog->TextEdit->MaxLength(), kSearchTextMaxLength);
  EXPECT_EQ(dialog->Form->ActiveControl(), dialog->TextEdit);
  dialog->TextEdit->SetText("webmail");
  dialog->AllBasesBox->SetChecked(true);
  // The scale becomes part of the picture's name, "search_dialog_2" for a factor of 2, so runs at
  // different scales stay apart.
  const char* scale = ::getenv("QT_SCALE_FACTOR");
  Render(*dialog->Form,
         std::string("search_dialog") + (scale != nullptr ? std::string("_") + scale : ""));
}

}  // namespace
}  // namespace pelorin::shell
