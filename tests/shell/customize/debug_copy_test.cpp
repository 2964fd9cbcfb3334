// The debug copy of a database file: random values of each field's own type, the folders that
// hold records renamed once and the root's name kept, attachments and change-log values gone,
// every user and the database under the copy's password; a failed copy leaves no file behind;
// the command's dialog shows a password of its own for each copy (or the stored one) and the
// copy opens with it.
#include "shell/customize/debug_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "crypto/password_digest.h"
#include "database/attachments/record_attachments.h"
#include "database/changes/change_log.h"
#include "database/items/fields.h"
#include "database/users/pwd_users.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "platform/settings/settings_store.h"
#include "shell/commands/command_test_support.h"
#include "shell/databases/backup_copies.h"

namespace pelorin::shell {
namespace {

using command_testing::ChildFolder;
using command_testing::CommandTest;
using model_testing::AddFolder;
using model_testing::TextByName;

// The title has 11 characters and the password 14. The random texts in the copy must have these
// same lengths, and both strings are searched for in the copy's change log.
constexpr const char kSecretTitle[] = "Secret bank";
constexpr const char kSecretPassword[] = "hunter2hunter2";
constexpr const char kCopyPassword[] = "copy-pass-1";

// True for an entry of any kind, directories included. Any failure of stat counts as not existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Collects bare names, without descending into subfolders. A set has a fixed order, so two
// snapshots of the folder can be compared with == or subtracted from each other.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Source builds the database that the tests copy, and OpenCopy reads a result back through a
// TPwdBase of its own. The expectations therefore look at what was written to the copy's file, not
// at objects of the source.
class DebugCopyTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Comes after the base SetUp, which prepares the fixture that Handlers() belongs to.
    // Run(Command::kDebugCopy) depends on this registration, while tests that call MakeDebugCopy
    // directly do not.
    InstallDebugCopyHandlers(Handlers());
  }
  // "Source": fields of every type; "Bank" holds two records (one with every value, one with
  // none), "Outer" holds only "Inner", which holds a record with an attachment; a user "bob".
  TPwdBase& Source(bool shared = false) {
    TPwdBase& db = OpenListed("RJV1.dat", "Source", shared);
    TPwdFieldsList& fields = *db.GetFields();
    // The four fields must exist before the records are made, because Add looks each field up by
    // name and uses the result without a null check.
    fields.AddNew("Born", kDataTypeDate, -1, kKindRegular);
    fields.AddNew("Count", kDataTypeInteger, -1, kKindRegular);
    fields.AddNew("Rate", kDataTypeFloat, -1, kKindRegular);
    fields.AddNew("Done", kDataTypeCheckbox, -1, kKindRegular);
    TPwdFolder* bank = AddFolder(db, "Bank");
    // Outer gets no record of its own, so it is the folder whose name must survive, while Inner
    // below it is renamed.
    TPwdFolder* inner = AddFolder(*AddFolder(db, "Outer"), "Inner");
    full_ = Add(*bank, {{"Title", kSecretTitle},
                        {"User name", "alice"},
                        {"Password", kSecretPassword},
                        {"Born", "03/04/2001 10:20:00"},
                        {"Count", "42"},
                        {"Rate", "2.5"},
                        {"Done", "1"}});
    empty_ = Add(*bank, {});
    TPwdPassword* attached = Add(*inner, {{"Title", "Inner title"}});
    // Add has already posted the record, so it is put into edit mode again for the attachment and
    // posted a second time.
    attached->Edit();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadFromFile reads it.
    std::ofstream(Path("statement.pdf")) << "account 1234";
    attached->GetFiles().AddNew(true).LoadFromFile(Path("statement.pdf"));
    std::filesystem::remove(Path("statement.pdf"));
    attached->Post();
    TPwdBaseUser* bob = db.Users().AddNew();
    bob->SetName("bob");
    bob->SetRights("IUDVM");
    // A password of bob's own, so that a match with the copy's password later proves that his was
    // replaced too.
    bob->SetPassword(Sha1Digest("bobs own"));
    db.Save();
    return db;
  }
  // Every name in values must be an existing field. With an empty list the record is posted with
  // nothing set, which is how empty_ is made.
  TPwdPassword* Add(TPwdFolder& folder,
                    std::initializer_list<std::pair<const char*, const char*>> values) {
    auto* record =
        static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    for (const auto& [name, text] : values) record->GetFields()->FindByName(name)->SetAsText(text);
    record->Post();
    return record;
  }
  // An exception from Open passes to the caller, and the unique_ptr frees the half-opened object.
  // Tests use this to show that a wrong password is refused.
  std::unique_ptr<TPwdBase> OpenCopy(const std::string& path, const std::string& password) {
    auto copy = std::make_unique<TPwdBase>();
    copy->SetFileName(path);
    copy->Open(password);
    return copy;
  }

  // Both point at records inside the source database, not the copy. They are null until Source()
  // has run and are usable only while that database keeps the records.
  TPwdPassword* full_ = nullptr;
  TPwdPassword* empty_ = nullptr;
};

// The index counts records only and skips subfolders. With index 1 the first record compares 0
// with 1 and is passed over, and the second one is returned. Past the last record the result is
// nullptr.
TPwdPassword* OnlyRecord(TPwdFolder& folder, int index = 0) {
  int seen = 0;
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (auto* record = dynamic_cast<TPwdPassword*>(item)) {
      if (seen++ == index) return record;
    }
  }
  return nullptr;
}

// Returns the first direct subfolder, for folders whose names are random in the copy. On the
// copy's root this is the former Bank, since Bank was added before Outer.
TPwdFolder* OnlyFolder(TPwdFolder& folder) {
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (auto* sub = dynamic_cast<TPwdFolder*>(item)) return sub;
  }
  return nullptr;
}

TEST_F(DebugCopyTest, TheCopyKeepsTheStructureAndTypesButNoSecretAndOpensWithItsPassword) {
  TPwdBase& source = Source();
  // Read before the copy is made, to compare with the copy's Created field, which must not be
  // randomised.
  const std::string created = TextByName(*full_, "Created");
  const std::optional<std::string> path = MakeDebugCopy(source, {}, kCopyPassword);
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(*path, source.FileName());
  EXPECT_THROW(OpenCopy(*path, testing::kTestPassword), std::exception);
  std::unique_ptr<TPwdBase> copy = OpenCopy(*path, kCopyPassword);

  EXPECT_EQ(copy->Name(), "Source (DEBUG)");
  // Folders: the ones holding records are renamed, a folder of folders and the root are not.
  ASSERT_EQ(command_testing::FolderNames(*copy).size(), 2u);
  EXPECT_EQ(ChildFolder(*copy, "Bank"), nullptr);
  TPwdFolder* outer = ChildFolder(*copy, "Outer");
  ASSERT_NE(outer, nullptr);
  TPwdFolder* inner = OnlyFolder(*outer);
  EXPECT_NE(inner->Name(), "Inner");
  // Each folder renamed once: one name change in the log per renamed folder.
  std::map<TGuid, int> renames;
  // Both values of every log entry are searched for the original texts as substrings, so a secret
  // buried in a longer value is found as well.
  for (int32_t i = 0; i < copy->ChangesLog().Count(); ++i) {
    const TPwdBaseChangeRec& change = copy->ChangesLog().GetItem(i);
    const std::string old_value(change.GetOldValue().view());
    const std::string new_value(change.GetNewValue().view());
    for (const char* secret : {kSecretTitle, kSecretPassword, "alice", "Bank", "Inner",
                               "statement.pdf", "Inner title"}) {
      EXPECT_EQ(old_value.find(secret), std::string::npos) << secret;
      EXPECT_EQ(new_value.find(secret), std::string::npos) << secret;
    }
    // A rename shows as an entry with FieldId -1 and a non-empty old value. The database's own
    // Guid is left out because its name changes too, from Source to Source (DEBUG). What remains
    // must be two folders, the former Bank and Inner.
    if (change.FieldId == -1 && !old_value.empty() && change.ItemGuid != copy->Guid()) {
      ++renames[change.ItemGuid];
    }
  }
  EXPECT_EQ(renames.size(), 2u);
  for (const auto& [guid, count] : renames) EXPECT_EQ(count, 1);

  // Values: random of the same type, texts of the same length; empty ones stay empty; the
  // system fields stay.
  TPwdFolder* bank = OnlyFolder(*copy);
  // Relies on the copy keeping the order of the records: the filled one was added first, the empty
  // one second.
  TPwdPassword& full = *OnlyRecord(*bank, 0);
  TPwdPassword& empty = *OnlyRecord(*bank, 1);
  EXPECT_NE(TextByName(full, "Title"), kSecretTitle);
  EXPECT_EQ(TextByName(full, "Title").size(), std::string(kSecretTitle).size());
  EXPECT_NE(TextByName(full, "Password"), kSecretPassword);
  EXPECT_EQ(TextByName(full, "Password").size(), std::string(kSecretPassword).size());
  TPwdFieldsList& fields = *full.GetFields();
  const double born = fields.FindByName("Born")->GetAsDateTime();
  EXPECT_GT(born, 36000.0) << "a date";
  EXPECT_NE(TextByName(full, "Born"), "03/04/2001 10:20:00");
  const std::string count = TextByName(full, "Count");
  // Checked first because find_first_not_of also returns npos for an empty string, so the digit
  // check alone would accept a lost value.
  EXPECT_FALSE(count.empty());
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
  // std::stod throws when the text does not begin with a number, so not throwing means that Rate
  // still holds one.
  EXPECT_NO_THROW((void)std::stod(TextByName(full, "Rate")));
  // A ticked box reads back as "+" and an unticked one as empty text. The random value may be
  // either, so both are accepted.
  EXPECT_TRUE(TextByName(full, "Done") == "+" || TextByName(full, "Done").empty());
  EXPECT_EQ(TextByName(full, "Created"), created);
  for (const char* name : {"Title", "User name", "Password", "Born", "Done"}) {
    EXPECT_EQ(TextByName(empty, name), "") << name;
  }
  // A number shows even when zero, so it is replaced too.
  EXPECT_EQ(TextByName(empty, "Count").find_first_not_of("0123456789"), std::string::npos);
  EXPECT_FALSE(OnlyRecord(*inner)->HasFiles());
  // Every user logs on with the copy's password.
  for (TPwdBaseUser* user : copy->Users().Items()) {
    EXPECT_TRUE(user->PasswordMatches(kCopyPassword)) << user->Name();
  }
  // The source is as it was.
  EXPECT_EQ(TextByName(*full_, "Title"), kSecretTitle);
  EXPECT_EQ(source.Name(), "Source");
}

TEST_F(DebugCopyTest, UntickedOptionsKeepTitlesFolderNamesAndAttachments) {
  Source();
  // The source is taken from the list of open databases, where it is the only one. All three
  // options are off, yet the user name must still be replaced: they spare titles, folder names and
  // attachments, not other values.
  const std::optional<std::string> path = MakeDebugCopy(
      *DatabaseList().front(),
      {.destroy_titles = false, .destroy_folder_names = false, .destroy_attachments = false},
      kCopyPassword);
  ASSERT_TRUE(path.has_value());
  std::unique_ptr<TPwdBase> copy = OpenCopy(*path, kCopyPassword);
  TPwdFolder* bank = ChildFolder(*copy, "Bank");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(TextByName(*OnlyRecord(*bank), "Title"), kSecretTitle);
  EXPECT_NE(TextByName(*OnlyRecord(*bank), "User name"), "alice");
  TPwdFolder* inner = ChildFolder(*ChildFolder(*copy, "Outer"), "Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(OnlyRecord(*inner)->HasFiles());
}

// The two rows fail at different stages: one before any file is written, the other after the
// target exists, when it is opened. The second is the case where there is a file to remove.
TEST_F(DebugCopyTest, AFailedCopyLeavesNoFileBehind) {
  TPwdBase& source = Source();
  const std::set<std::string> before = FilesIn(folder_);
  struct Row {
    const char* what;
    std::function<void(const std::string&, const std::string&)> copy_file;
  };
  // BackupFiles() hands out a shared object by reference, so the replaced copy_file would stay in
  // force for later tests. The checks in the loop are EXPECT, not ASSERT, so a failed one still
  // reaches the line that restores it.
  const BackupFileOps saved = BackupFiles();
  for (const Row& row :
       {Row{"the copy fails",
            [](const std::string&, const std::string&) { throw Exception("Cannot copy file"); }},
        Row{"the copied file does not open", [](const std::string&, const std::string& target) {
              // Reports success but leaves text in the target that cannot be opened as a database.
              std::ofstream(target, std::ios::binary | std::ios::trunc) << "not a database";
            }}}) {
    SCOPED_TRACE(row.what);
    BackupFiles().copy_file = row.copy_file;
    EXPECT_THROW((void)MakeDebugCopy(source, {}, kCopyPassword), std::exception);
    // Comparing the complete folder listing catches a leftover under any name, not just the copy's
    // own.
    EXPECT_EQ(FilesIn(folder_), before);
  }
  BackupFiles() = saved;
}

TEST_F(DebugCopyTest, ACopyThatCannotBeLockedIsDeletedAndAnotherHoldersLockStays) {
  TPwdBase& source = Source(true);
  // Another program holds the lock of the name the copy will get.
  const std::string next = Path("RJV2.dat");
  TPwdBase other;
  other.SetFileName(next);
  ASSERT_TRUE(other.LockDatabase(1));
  gui::QueueModalResult(IDCANCEL);  // the Retry/Cancel question
  // Giving up on the lock is a user's choice and yields an empty optional, unlike the failures in
  // the test above, which throw.
  EXPECT_FALSE(MakeDebugCopy(source, {}, kCopyPassword).has_value());
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_FALSE(Exists(next));
  // Only the copy's data file may go. The lock file belongs to the other instance, which releases
  // it itself on the next line.
  EXPECT_TRUE(Exists(next + ".lock"));
  other.UnlockDatabase(true);
}

TEST_F(DebugCopyTest, TheDialogShowsAPasswordOfItsOwnPerCopyOrTheStoredOneAndTheCopyOpensWithIt) {
  TPwdBase& source = Source();
  FillTree();
  Select(&source);
  struct Row {
    const char* what;
    std::string stored;
  };
  // Collects the password of each row in order, so entries 0 and 1 can be compared after the loop.
  std::vector<std::string> shown;
  for (const Row& row :
       {Row{"first copy", ""}, Row{"second copy", ""}, Row{"stored password", "stored-debug"}}) {
    SCOPED_TRACE(row.what);
    AppSettings().WriteString("Options", "DebugCopyPassword", row.stored);
    const std::set<std::string> before = FilesIn(folder_);
    std::string password;
    gui::QueueModalAnswer([&password](gui::Form& dialog) {
      gui::Control* text = dialog.FindChild("DebugCopyText");
      ASSERT_NE(text, nullptr);
      const std::string label = text->Text();
      const std::string lead = "all user passwords will be ";
      const size_t at = label.find(lead);
      ASSERT_NE(at, std::string::npos) << label;
      // Takes everything after the lead text to the end of the label, so the password has to be
      // the last thing in it. A label ending in "will be stored-debug" gives "stored-debug".
      password = label.substr(at + lead.size());
      ASSERT_TRUE(gui::ClickButton(dialog, "OK"));
    });
    // Queued second because this question follows the dialog, once the copy has been made.
    gui::QueueModalResult(IDNO);  // "Locate debug database file?"
    Run(Command::kDebugCopy);
    EXPECT_EQ(gui::PendingModalAnswers(), 0u);
    std::set<std::string> added;
    // The new file is found as the difference between two listings, so the test need not know the
    // name that the copy gets.
    for (const std::string& name : FilesIn(folder_)) {
      if (!before.contains(name)) added.insert(name);
    }
    ASSERT_EQ(added.size(), 1u);
    if (!row.stored.empty()) {
      EXPECT_EQ(password, row.stored);
    }
    // Holds for the stored password as well, which has exactly 12 characters.
    EXPECT_GE(password.size(), 12u);
    EXPECT_NO_THROW(OpenCopy(Path(*added.begin()), password));
    shown.push_back(password);
  }
  EXPECT_NE(shown[0], shown[1]) << "each copy gets a password of its own";
}

TEST_F(DebugCopyTest, OnlyAnAdministratorGetsTheDialog) {
  TPwdBase& source = Source();
  TPwdBaseUser* bob = nullptr;
  for (TPwdBaseUser* user : source.Users().Items()) {
    if (user->Name() == "bob") bob = user;
  }
  ASSERT_NE(bob, nullptr);
  // Makes bob the current user. Source() gave him the rights "IUDVM", and with these the command
  // must stop before any dialog and leave the folder unchanged.
  source.Login(bob->Guid());
  FillTree();
  Select(&source);
  const std::set<std::string> before = FilesIn(folder_);
  Run(Command::kDebugCopy);  // no modal run: an unanswered one would fail the test
  EXPECT_EQ(FilesIn(folder_), before);
}

}  // namespace
}  // namespace pelorin::shell
