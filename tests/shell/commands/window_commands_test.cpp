// The main window's remaining commands and its record-list events over real database files:
// row colours, typing in the list, the attachment entries, the permissions and change-password
// commands under the database's lock, the read-only explanation and the status line.
#include "shell/commands/window_commands/window_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/password_digest.h"
#include "database/attachments/record_attachments.h"
#include "database/items/fields.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "gui/application/timer.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/controls/status_bar.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/editor_services.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/date_time.h"
#include "shell/commands/command_test_support.h"
#include "shell/commands/window_commands/description_preview.h"
#include "shell/commands/window_commands/record_list_events.h"
#include "shell/program/app_options.h"

namespace pelorin::shell {
namespace {

using command_testing::CommandTest;
using model_testing::AddRecord;

// Field ids, not column numbers: which column shows a field depends on the visible fields, and
// ColumnOf translates.
constexpr int32_t kTitleId = 0;
constexpr int32_t kUrlId = 3;
constexpr int32_t kExpiresId = 7;

// Every control of a form, depth first.
void Controls(gui::Control& parent, std::vector<gui::Control*>& out) {
  // A control is added before its own children and the parent itself is left out. The password
  // test relies on this fixed order to tell its three edits apart.
  for (size_t i = 0; i < parent.ChildCount(); ++i) {
    out.push_back(parent.Child(i));
    Controls(*parent.Child(i), out);
  }
}

// Permissions and attachments as the editors would handle them, recorded.
class RecordingEditors : public gui::EditorServices {
 public:
  // The answer of the permissions editor. It also decides whether the item is changed at all.
  bool edit_result = true;
  // Runs while the dialog would still be up, after the item was changed and before the answer is
  // given. It may be empty.
  std::function<void()> while_editing;
  std::vector<std::string> calls;

  bool EditPermissions(TPwdItem& item, const std::string& title, bool read_only) override {
    calls.push_back("EditPermissions " + title + (read_only ? " read-only" : ""));
    // Gives the item permissions of its own, which the test later looks for on the other selected
    // record. This has to come before while_editing, which may delete the item.
    if (edit_result) item.SetInheritPermissions(false);
    if (while_editing) while_editing();
    return edit_result;
  }
  void ExtractAttachments(const std::vector<TPwdFileAttach*>& files) override {
    std::string names;
    // Names are joined with commas in the order received, so tests can check the order as well as
    // the choice of files.
    for (const TPwdFileAttach* f : files) names += (names.empty() ? "" : ",") + f->Name;
    calls.push_back("ExtractAttachments " + names);
  }
};

class WindowCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Adds the window commands to the program-wide handlers that Run and the actions use.
    InstallWindowCommandHandlers(Handlers());
  }
  void TearDown() override {
    // A test that stops early can leave answers in the queue; they would otherwise answer the
    // dialogs of the next test.
    gui::ClearModalAnswers();
    CommandTest::TearDown();
  }
  static void SetExpiry(TPwdPassword& record, TDateTime when) {
    record.Edit();
    record.GetFields()->FindById(kExpiresId)->SetAsDateTime(when);
    record.Post();
  }
  // The visible column that shows the field.
  static int ColumnOf(TPwdPassword& record, int32_t id) {
    // Counts the visible columns until the first null one. A field that is not shown gives -1,
    // which callers have to rule out before using the result as a column.
    TPwdFieldsList* fields = record.GetFields();
    for (int column = 0; fields->GetVisibleColumn(column) != nullptr; ++column) {
      if (fields->GetVisibleColumn(column)->Id() == id) return column;
    }
    return -1;
  }
  gui::ListView& List() { return *mf_->Ui().RecordList; }

  RecordingEditors editors_;
  gui::ServiceSlot<gui::EditorServices> editors_slot_{gui::Services().editors, &editors_};
};

// Three records cover an expiry an hour ago, one an hour ahead and none at all. A comparison by
// date alone could not tell the first two apart, except around midnight.
TEST_F(WindowCommandsTest, ExpiredRowsAreRedByTheTimeOfDayAndWebAddressesBlue) {
  TPwdBase& db = OpenListed("RJV1.dat", "Colours");
  // Read once, so both expiry times are offsets from the same moment. A TDateTime counts in days,
  // so 1.0 / 24 is one hour.
  const TDateTime now = Now();
  TPwdPassword* past = AddRecord(db, {{kTitleId, "past"}, {kUrlId, "https://a.example"}});
  SetExpiry(*past, now - 1.0 / 24);  // an hour ago, today
  TPwdPassword* later = AddRecord(db, {{kTitleId, "later"}, {kUrlId, "https://b.example"}});
  SetExpiry(*later, now + 1.0 / 24);  // in an hour
  AddRecord(db, {{kTitleId, "none"}});
  FillTree();
  Select(&db);
  ASSERT_EQ(List().RowCount(), 3);
  MainWindowOptions().AlternateColors = false;

  const int url = ColumnOf(*past, kUrlId);
  const int title = ColumnOf(*past, kTitleId);
  ASSERT_GE(url, 0);
  // The row's colour is asked for first and the cell's only if the row left the text at its
  // default. That order lets the red of an expired row win over the blue of its web address.
  auto colors = [&](int row, int column) {
    gui::Color text = gui::kColorDefault, background = gui::kColorDefault;
    RecordListRowColors(*mf_, row, text, background);
    if (text == gui::kColorDefault) RecordListCellColor(*mf_, row, column, text);
    return text;
  };
  for (int row = 0; row < 3; ++row) {
    // The record is taken from the row, so the expectations hold whatever order the list sorts in.
    TPwdPassword* record = RecordAtRow(List(), row);
    const bool expired = record == past;
    SCOPED_TRACE(model_testing::Text(*record, kTitleId));
    // Red in every column, the web address's too.
    EXPECT_EQ(colors(row, title), expired ? gui::Rgb(255, 0, 0) : gui::kColorDefault);
    // The record titled "none" has no web address and is still expected to give blue: the colour
    // follows the column's field, not whether there is text in it.
    EXPECT_EQ(colors(row, url), expired ? gui::Rgb(255, 0, 0) : gui::Rgb(0, 0, 255));
  }
  // A selected row keeps the list's colours; alternate rows are shaded when asked.
  List().SetSelected(0, true);
  // Whichever record is in row 0, its red or blue must give way, so that the text stays readable
  // on the selection colour.
  EXPECT_EQ(colors(0, url), gui::kColorDefault);
  List().ClearSelection();
  MainWindowOptions().AlternateColors = true;
  MainWindowOptions().AlternateRowColor = gui::Rgb(1, 2, 3);
  for (int row : {0, 1}) {
    gui::Color text = gui::kColorDefault, background = gui::kColorDefault;
    RecordListRowColors(*mf_, row, text, background);
    // Rows count from 0, so row 1 is the first shaded one and row 0 keeps the window colour.
    EXPECT_EQ(background, row == 1 ? gui::Rgb(1, 2, 3) : gui::kColorWindow);
  }
}

// Two titles begin with "al" in different case, so the cases can check both the ignored case and
// the step from one hit to the next.
TEST_F(WindowCommandsTest, TypingFindsTheNextTitleOnlyForward) {
  TPwdBase& db = OpenListed("RJV1.dat", "Find");
  for (const char* title : {"Alpha", "beta", "alpine", "Gamma"}) {
    AddRecord(db, {{kTitleId, title}});
  }
  FillTree();
  Select(&db);
  // The titles are read back from the list, because the rows depend on its sort order and not on
  // the order of adding.
  std::vector<std::string> rows;
  for (int row = 0; row < List().RowCount(); ++row) {
    rows.push_back(model_testing::Text(*RecordAtRow(List(), row), kTitleId));
  }
  auto row_of = [&](const std::string& title) {
    return static_cast<int>(std::find(rows.begin(), rows.end(), title) - rows.begin());
  };
  // Whichever of the two titles is shown first becomes the first hit. If the list shows Alpha,
  // alpine, beta, Gamma, these are rows 0 and 1.
  const int first_al = std::min(row_of("Alpha"), row_of("alpine"));
  const int second_al = std::max(row_of("Alpha"), row_of("alpine"));
  struct Case {
    const char* text;
    int start;
    int found;
  };
  // Starting one row after a hit moves on to the next. With the hits in rows 0 and 1, "al" from 0
  // gives 0, "AL" from 1 gives 1 and "al" from 2 gives -1, although row 0 would match.
  const Case cases[] = {
      {"al", 0, first_al},         {"AL", first_al + 1, second_al},
      {"al", second_al + 1, -1},  // no wrap-around
      {"gam", 0, row_of("Gamma")}, {"x", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordListFindItem(*mf_, c.text, c.start), c.found) << c.text << " " << c.start;
  }
}

TEST_F(WindowCommandsTest, TheFirstTenAttachmentsByNameBecomeTheExtractEntries) {
  TPwdBase& db = OpenListed("RJV1.dat", "Files");
  TPwdPassword* record = AddRecord(db, {{kTitleId, "files"}});
  // 45 characters, more than a caption shows: it keeps the first 40, the "j" and 39 of the "z",
  // and adds three dots.
  const std::string long_name = "j" + std::string(44, 'z');
  // Eleven attachments stored out of name order; the one that sorts last is left out.
  for (const std::string& name :
       {std::string("k.txt"), std::string("b.txt"), long_name, std::string("A.txt"),
        std::string("c.txt"), std::string("d.txt"), std::string("e.txt"), std::string("f.txt"),
        std::string("g.txt"), std::string("h.txt"), std::string("i.txt")}) {
    TPwdFileAttach& file = record->GetFiles().AddNew(true);
    file.Name = name;
    // 1536 bytes are 1.5 times 1024, hence "1.50 KB" in the captions.
    file.Size = 1536;
  }
  FillTree();
  Select(&db);
  List().SetSelected(0, true);
  // Besides the preview text this call refreshes the extract entries, so it has to follow each
  // change of the selection here.
  UpdateDescriptionPreview(*mf_);
  std::vector<std::string> captions;
  for (gui::Action* entry : mf_->Ui().actExtractFileN) {
    if (entry->Visible()) captions.push_back(entry->Caption());
  }
  ASSERT_EQ(captions.size(), 10u);
  EXPECT_EQ(captions.front(), "A.txt\t1.50 KB");
  // In name order A.txt is entry 0 and b.txt to i.txt are entries 1 to 8. The long name takes
  // entry 9, the last one, and k.txt finds no place.
  EXPECT_EQ(captions[8], "i.txt\t1.50 KB");
  EXPECT_EQ(captions[9], "j" + std::string(39, 'z') + "...\t1.50 KB");
  // The number is an entry's position in name order, so 1 is b.txt.
  ExtractFileEntry(*mf_, 1);
  Run(Command::kExtractAllFiles);
  ASSERT_EQ(editors_.calls.size(), 2u);
  EXPECT_EQ(editors_.calls[0], "ExtractAttachments b.txt");
  // Extracting all files is not bound to the ten entries: k.txt, which has no entry, comes first
  // because it was stored first. The 25 characters include the comma, which shows that more names
  // follow.
  EXPECT_EQ(editors_.calls[1].substr(0, 25), "ExtractAttachments k.txt,");
  // No record: every entry hidden.
  List().ClearSelection();
  UpdateDescriptionPreview(*mf_);
  for (gui::Action* entry : mf_->Ui().actExtractFileN) EXPECT_FALSE(entry->Visible());
}

TEST_F(WindowCommandsTest, TheDescriptionPreviewShowsTheSelectedRecordsDescription) {
  TPwdBase& db = OpenListed("RJV1.dat", "Notes");
  // Field 4 holds the description here; the second record gets none.
  AddRecord(db, {{kTitleId, "one"}, {4, "first line\nsecond line"}});
  AddRecord(db, {{kTitleId, "two"}});
  FillTree();
  Select(&db);
  // The command toggles the action's check mark, so a known state is set first.
  mf_->Ui().actDescriptionPreview->SetChecked(false);
  Run(Command::kDescriptionPreview);
  EXPECT_TRUE(mf_->Ui().actDescriptionPreview->Checked());
  // The panel's visibility is only required once the form itself is visible; the check mark counts
  // in either case.
  EXPECT_TRUE(mf_->Ui().DescriptionPanel->Visible() || !mf_->Ui().Form->Visible());
  // The list's order decides which row holds "one"; with two rows, 1 - one is the other.
  const int one = model_testing::Text(*RecordAtRow(List(), 0), kTitleId) == "one" ? 0 : 1;
  List().SetSelected(one, true);
  UpdateDescriptionPreview(*mf_);
  EXPECT_EQ(mf_->Ui().DescriptionText->Text(), "first line\nsecond line");
  // SetSelected adds to the selection, so without clearing it both records would be selected.
  List().ClearSelection();
  List().SetSelected(1 - one, true);
  UpdateDescriptionPreview(*mf_);
  // A record without a description has to empty the text, or the last record's would stay on view.
  EXPECT_EQ(mf_->Ui().DescriptionText->Text(), "");
  // The panel's close button turns the preview off.
  Run(Command::kDescriptionClose);
  EXPECT_FALSE(mf_->Ui().actDescriptionPreview->Checked());
  EXPECT_FALSE(mf_->Ui().DescriptionPanel->Visible());
}

// The editor's answer tells the command whether there is a lock to give back: none after a
// cancelled edit, exactly one after a change, even when the edited record has vanished in the
// meantime.
TEST_F(WindowCommandsTest, PermissionsUnlockTheDatabaseOnceWhenTheDialogSaidSo) {
  struct Case {
    const char* name;
    bool edit_result;
    bool deleted_meanwhile;
    int unlocks;
    const char* message;
  };
  const Case cases[] = {
      {"cancelled", false, false, 0, ""},
      {"changed", true, false, 1, ""},
      {"deleted by another program", true, true, 1, "Record was deleted by other user."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list and the tree let go of the last case's records and folders before the database list
    // is cleared.
    ShowFolderRecords(nullptr, List());
    mf_->Ui().Tree->Clear();
    DatabaseList().clear();
    // Each case has a file of its own, so none starts with the records of the case before it.
    TPwdBase& db = OpenListed(std::string("RJV-") + c.name + ".dat", "Rights", true);
    ASSERT_TRUE(db.LockDatabase(1));
    AddRecord(db, {{kTitleId, "first"}});
    AddRecord(db, {{kTitleId, "second"}});
    db.Save();
    db.UnlockDatabase(false);
    FillTree();
    Select(&db);
    // Two selected records make the command edit the first and pass the result on to the second,
    // hence the title "first, ... (2)".
    List().SelectRows({0, 1});
    // GUIDs are kept instead of pointers, because the first record may be deleted during the
    // command.
    const TGuid first = RecordAtRow(List(), 0)->Guid();
    const TGuid second = RecordAtRow(List(), 1)->Guid();
    editors_.calls.clear();
    editors_.edit_result = c.edit_result;
    editors_.while_editing = [&] {
      if (!c.deleted_meanwhile) return;
      // The record goes while the dialog is up: found no more by its GUID afterwards.
      TPwdItem* gone = db.FindByGuid(first, true);
      gone->Owner()->Delete(gone->Owner()->IndexOf(gone));
    };
    std::string shown;
    // An answer is queued only where a message is expected; left unused, it would be taken by a
    // dialog of a later case.
    if (*c.message != '\0') {
      gui::QueueModalAnswer([&](gui::Form& f) {
        shown = f.FindChild("MsgText")->Text();
        f.SetModalResult(IDOK);
      });
    }
    // Counting starts here, so only the command's own unlocking is compared.
    workspace_.unlocks = 0;
    Run(Command::kPermissions);
    ASSERT_EQ(editors_.calls.size(), 1u);
    EXPECT_EQ(editors_.calls[0], "EditPermissions first, ... (2)");
    EXPECT_EQ(workspace_.unlocks, c.unlocks);
    EXPECT_EQ(shown, c.message);
    TPwdItem* other = db.FindByGuid(second, true);
    ASSERT_NE(other, nullptr);
    // The other selected record takes over the edited one's own permissions.
    EXPECT_EQ(other->InheritsPermissions(), !c.edit_result || c.deleted_meanwhile);
    // The lambda refers to variables of this loop pass and must not outlive it.
    editors_.while_editing = nullptr;
  }
}

TEST_F(WindowCommandsTest, ChangeUserPasswordStoresTheNewDigestUnderTheLock) {
  TPwdBase& db = OpenListed("RJV1.dat", "Users", true);
  ASSERT_TRUE(db.LockDatabase(1));
  TPwdBaseUser* admin = db.Users().AddNew();
  admin->SetName("admin");
  admin->SetKind(kUserKindDatabaseUser);
  TPwdBaseUser* user = db.Users().AddNew();
  user->SetName("ann");
  user->SetKind(kUserKindDatabaseUser);
  user->SetRights("UV");
  user->SetPassword(Sha1Digest("old secret"));
  // The GUID finds the same user again in the copy of the database that is opened from the file
  // later.
  const TGuid ann = user->Guid();
  db.Save();
  db.UnlockDatabase(false);
  // The command works on the user who is logged in, so the test logs in as "ann" and not as the
  // administrator.
  db.Login(ann);
  FillTree();
  Select(&db);

  std::string user_shown;
  // The two queued answers are used in order: this one fills in the password dialog, the next one
  // takes the message that reports success.
  gui::QueueModalAnswer([&](gui::Form& f) {
    std::vector<gui::Control*> all;
    Controls(f, all);
    std::vector<gui::Edit*> passwords;
    for (gui::Control* c : all) {
      auto* edit = dynamic_cast<gui::Edit*>(c);
      if (edit == nullptr) continue;
      // Password edits are told apart by their masking. The remaining edit shows the user's name,
      // which the test compares after the command.
      if (edit->Password()) {
        passwords.push_back(edit);
      } else {
        user_shown = edit->Text();
      }
    }
    // Fewer edits would make the indexes below run past the end. In the form's order they are the
    // old password, the new one and its repetition.
    ASSERT_EQ(passwords.size(), 3u);
    passwords[0]->SetText("old secret");
    passwords[1]->SetText("new secret");
    passwords[2]->SetText("new secret");
    // Pressing the button, rather than setting a modal result, makes the dialog go through its own
    // handling of OK.
    EXPECT_TRUE(gui::ClickButton(f, "OK"));
  });
  std::string done;
  gui::QueueModalAnswer([&](gui::Form& f) {
    done = f.FindChild("MsgText")->Text();
    f.SetModalResult(IDOK);
  });
  workspace_.locks = workspace_.unlocks = 0;
  Run(Command::kChangePassword);
  EXPECT_EQ(user_shown, "ann");
  EXPECT_EQ(done, "Password was changed.");
  // One lock and one unlock: the change is written under a single lock, which is given back
  // afterwards.
  EXPECT_EQ(workspace_.locks, 1);
  EXPECT_EQ(workspace_.unlocks, 1);
  // Saved at once: another program reads the new digest.
  std::unique_ptr<TPwdBase> other = OpenOther(db);
  TPwdBaseUser* stored = other->Users().FindByGuid(ann);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->PasswordMatches("new secret"));
  EXPECT_FALSE(stored->PasswordMatches("old secret"));

  // Another program deletes the user: the command says so and changes nothing.
  ASSERT_TRUE(other->LockDatabase(1));
  // The user is removed through the second copy, under its lock and with a save, so the command
  // can learn of it only from the file.
  other->Users().Delete(other->Users().IndexOf(stored));
  other->Save();
  other->UnlockDatabase(false);
  // The inner handler checks the text and throws again, because EXPECT_THROW sees only the type.
  // No dialog answer is queued: the command has to fail before it asks for a password.
  EXPECT_THROW(
      {
        try {
          Run(Command::kChangePassword);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "User account was deleted by other user.");
          throw;
        }
      },
      Exception);
}

TEST_F(WindowCommandsTest, TheReadOnlyExplanationNamesTheReason) {
  TPwdBase& db = OpenListed("RJV1.dat", "Locked");
  FillTree();
  Select(&db);
  // A writable database: nothing to explain.
  Run(Command::kReadOnlyReason);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  struct Case {
    uint8_t reason;
    std::string text;
  };
  // Each text is only a part of the message, searched for after the common first line. Reason 9
  // has no text of its own and gets the general one.
  const Case cases[] = {
      {kReadOnlyFileHeld, "Database file '" + db.FileName() + "' can not be opened in write mode."},
      {kReadOnlyNoRights, "does not have permissions to modify anything in this database."},
      {9, "The reason is unknown."},
  };
  for (const Case& c : cases) {
    db.SetReadOnly(true);
    db.SetReadOnlyReason(c.reason);
    std::string shown;
    gui::QueueModalAnswer([&](gui::Form& f) {
      shown = f.FindChild("MsgText")->Text();
      f.SetModalResult(IDOK);
    });
    Run(Command::kReadOnlyReason);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the line naming the database.
    EXPECT_EQ(
        shown.rfind("Database 'Locked' is marked as Read Only due to the following reason:", 0), 0u)
        << shown;
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
  }
  db.SetReadOnly(false);
}

TEST_F(WindowCommandsTest, TheStatusLineCountsSelectedAndShownRecords) {
  TPwdBase& db = OpenListed("RJV1.dat", "Count");
  for (const char* title : {"a", "b", "c"}) AddRecord(db, {{kTitleId, title}});
  FillTree();
  Select(&db);
  // The test puts in a status bar with two fields: field 0 for the selected records and field 1
  // for all those shown.
  mf_->Ui().StatusBar = gui::NewStatusBar(*mf_->Ui().Form, 2);
  // The form and the list have to be visible, since a hidden list leaves the count empty, as the
  // last check shows.
  mf_->Ui().Form->Show();
  List().Show();
  UpdateStatusLine(*mf_);
  // With nothing selected the field is empty instead of showing a zero.
  EXPECT_EQ(mf_->Ui().StatusBar->FieldText(0), "");
  EXPECT_EQ(mf_->Ui().StatusBar->FieldText(1), "Records count: 3");
  List().SelectRows({0, 2});
  UpdateStatusLine(*mf_);
  EXPECT_EQ(mf_->Ui().StatusBar->FieldText(0), "Records selected: 2");
  // The records are still in the list, but the count goes by what is on view.
  List().Hide();
  UpdateStatusLine(*mf_);
  EXPECT_EQ(mf_->Ui().StatusBar->FieldText(1), "");
  mf_->Ui().Form->Hide();
}

TEST_F(WindowCommandsTest, TheStartupLinksRunTheCommandTheirStateNames) {
  std::vector<Command> ran;
  // Recorders take the place of the four commands the links can reach, so no dialog opens and the
  // choice itself can be compared.
  for (Command c : {Command::kNewDatabase, Command::kOpen, Command::kBackup, Command::kRestore}) {
    Handlers().commands[static_cast<size_t>(c)] = [&ran, c](TMainForm&) { ran.push_back(c); };
  }
  for (gui::Action* a :
       {mf_->Ui().actNewDatabase, mf_->Ui().actOpen, mf_->Ui().actBackup, mf_->Ui().actRestore}) {
    // A disabled action would not run its command, and the test would see an empty list whichever
    // link was clicked.
    a->SetEnabled(true);
  }
  struct Case {
    bool database;
    int link;
    const char* second_caption;
    Command command;
  };
  // Link 0 creates a database when none is selected and otherwise opens the selected one. Link 1
  // does what its caption says, backup or restore, and link 2 restores.
  const Case cases[] = {
      {false, 0, "", Command::kNewDatabase},
      {true, 0, "", Command::kOpen},
      {true, 1, "Backup database", Command::kBackup},
      {true, 1, "Restore database from backup", Command::kRestore},
      {true, 2, "", Command::kRestore},
  };
  TPwdBase& db = OpenListed("RJV1.dat", "Links");
  FillTree();
  for (const Case& c : cases) {
    if (c.database) {
      Select(&db);
    } else {
      mf_->Ui().Tree->Select(nullptr);
    }
    // Set by hand because the click reads the second link's caption to choose between backup and
    // restore.
    mf_->Ui().StartupLink2->SetText(c.second_caption);
    ran.clear();
    StartupLinkClick(*mf_, c.link);
    EXPECT_EQ(ran, std::vector<Command>{c.command}) << c.link << " " << c.second_caption;
  }
}

// The hook library as the watchdog sees it.
class WatchedHook : public gui::IntegrationServices {
 public:
  // The answer to the liveness test, independent of the hook state: a dead hook is one whose state
  // says running while this is false.
  bool alive = true;
  std::vector<std::string> calls;
  std::vector<uintptr_t> tested_windows;
  bool TestHookAlive(uintptr_t window) override {
    // Records each test, so the number of entries also tells which ticks tested at all.
    tested_windows.push_back(window);
    return alive;
  }
  void StopHook() override {
    calls.push_back("stop");
    // The base class still does its own part of stopping; only the entry in the log is added.
    gui::IntegrationServices::StopHook();
  }
  uint8_t StartHook() override {
    calls.push_back("start");
    // Marks the hook as running without calling the base class, so the test starts no real hook.
    SetHookState(1);
    return 1;
  }
};

// Three ticks for three situations: no hook running, a running hook that answers, and a running
// hook that does not. Only the last may lead to a stop and a start.
TEST_F(WindowCommandsTest, TheWatchdogStartsADeadHookAgain) {
  WatchedHook hook;
  gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &hook);
  // No hook running: nothing to watch.
  hook.alive = false;
  HookWatchdogTick(*mf_);
  EXPECT_TRUE(hook.calls.empty());
  // From here on the hook counts as running, so the watchdog has something to test.
  hook.SetHookState(1);
  hook.alive = true;
  HookWatchdogTick(*mf_);
  EXPECT_TRUE(hook.calls.empty());
  hook.alive = false;
  mf_->Ui().WatchdogTimer->SetEnabled(true);
  HookWatchdogTick(*mf_);
  // The order matters: the dead hook is stopped before a new one is started.
  EXPECT_EQ(hook.calls, (std::vector<std::string>{"stop", "start"}));
  // The watchdog goes on after a restart, so a hook that dies again is noticed too.
  EXPECT_TRUE(mf_->Ui().WatchdogTimer->Enabled());
  // The hook side is asked to test the browser window it finds, never this program's window.
  EXPECT_EQ(hook.tested_windows, (std::vector<uintptr_t>{0, 0}));
}

}  // namespace
}  // namespace pelorin::shell
