// Editing from the main window as a user does it, from an empty database folder on: a database
// made from the menu, a folder added and renamed, a record added through the record window, cut
// and pasted into another folder, copied into a second database, the copy undone, a record, a
// folder and a database deleted with their questions. Every step is saved and the files are read
// back with the engine. A second scenario edits one shared database from two running programs.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kVaultPassword = "vault password";
const std::string kWorkPassword = "work password";

std::string FieldText(TPwdPassword& record, int32_t id) {
  TPwdField* field = record.GetFields()->FindById(id);
  if (field == nullptr) return "?";
  TFieldBypass bypass(*field);
  return field->GetDisplayText();
}

// A folder's items as text: a folder as "Name{...}", a record as "title/user name", in the
// stored order, separated by blanks.
std::string Contents(TPwdFolder& folder) {
  std::string text;
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (!text.empty()) text += ' ';
    if (item->IsFolder()) {
      auto* sub = static_cast<TPwdFolder*>(item);
      text += sub->Name() + "{" + Contents(*sub) + "}";
    } else {
      auto* record = static_cast<TPwdPassword*>(item);
      text += FieldText(*record, 0) + "/" + FieldText(*record, 1);
    }
  }
  return text;
}

// The database file as the engine reads it: "Name: contents", or the error.
std::string FileContents(const std::string& file, const std::string& password) {
  try {
    TPwdBase base;
    base.SetFileName(file);
    base.Open(password);
    const std::string text = base.Name() + ": " + Contents(base);
    base.Close();
    return text;
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
}

class EditingChainTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"]; }
  void Xdo(const std::string& arguments) { RunCommand(Display() + " xdotool " + arguments); }

  // The screen once it is still, numbered in the scenario's order.
  void Still(const std::string& name) { SettledScreenshot(std::to_string(++shots_) + "-" + name); }

  // Waits until the file reads as `expected`.
  bool FileReads(const std::string& file, const std::string& password,
                 const std::string& expected) {
    std::string text;
    const bool reached = WaitFor(
        [&] {
          text = FileContents(file, password);
          return text == expected;
        },
        10s);
    EXPECT_EQ(text, expected) << run_->ErrorOutput();
    return reached;
  }

  // Saves the current database with Ctrl+S and waits until its file reads as `expected`.
  bool SavedAs(const std::string& file, const std::string& password, const std::string& expected) {
    SendKeys(main_, "ctrl+s");
    return FileReads(file, password, expected);
  }

  // The line of the `index`-th shown item whose line starts with `kind` ("node ", "row "); ""
  // when there are not that many.
  static std::string ShownItem(const std::string& report, const std::string& kind, int index) {
    std::istringstream lines(report);
    int shown = 0;
    for (std::string line; std::getline(lines, line);) {
      const size_t text = line.find_first_not_of(' ');
      if (text == std::string::npos || line.compare(text, kind.size(), kind) != 0) continue;
      if (!PlaceOf(line).Empty() && shown++ == index) return line;
    }
    return {};
  }
  // A click on the `index`-th shown item of this kind in the run's main window.
  void ClickShown(const std::string& kind, int index) {
    const std::string report = WaitForState(
        *run_, [&](const std::string& r) { return !ShownItem(r, kind, index).empty(); },
        "no shown " + kind + std::to_string(index));
    const Place place = PlaceOf(ShownItem(report, kind, index));
    if (place.Empty()) return;
    // A click where the one before was, soon after it, would be a double click: the clicks
    // move 10 points to the side and back in turn.
    const Point at = OnScreen(main_, place.x + std::min(place.width / 2, 40) + 10 * (clicks_++ % 2),
                              place.y + place.height / 2);
    Xdo("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  }
  // The toolbar's "Create new folder" (the menus' way has a scenario of its own,
  // new_folder_from_menus_test.cpp).
  void NewFolderFromTheToolbar() {
    const std::string report = StateReport(*run_);
    ASSERT_TRUE(ClickItem(
        main_, LineWith(WindowPart(report, "Pelorin"), {"button \"Create new folder\"", " at="})))
        << report;
  }
  // A click on the tree's row (0 = the first node).
  void ClickNode(int row) { ClickShown("node ", row); }
  // A click on the record list's first row: it selects the record and focuses the list.
  void ClickFirstRecord() { ClickShown("row ", 0); }

  // "Create new..." from the Database menu: the properties dialog of the new database, the
  // name and the password typed in, OK.
  void CreateDatabase(const std::string& name, const std::string& password) {
    // The start's own work after the first paint is done once the window stands still.
    SettledScreenshot("before-new-database");
    SendKeys(main_, "alt+d n");
    const std::string dialog = WaitForWindow("New database properties");
    ASSERT_FALSE(dialog.empty()) << run_->ErrorOutput();
    Still("new-database");
    // The name box has the focus first; the password boxes come next.
    SendKeys(dialog, "ctrl+a " + Typed(name) + "Tab " + Typed(password) + "Tab " + Typed(password) +
                         "Return");
    ASSERT_TRUE(WaitWindowGone(name + " properties")) << run_->ErrorOutput();
  }

  // Asked a question: its text, then the answer (Yes from the default No, or No by Escape).
  std::string Answer(bool yes, const std::string& name) {
    const std::string box = WaitForWindow("Confirmation");
    EXPECT_FALSE(box.empty()) << run_->ErrorOutput();
    if (box.empty()) return {};
    Still(name);
    std::string text;
    if (yes) {
      SendKeys(box, "shift+Tab space");
    } else {
      text = BoxText(box);
      SendKeys(box, "Escape");
    }
    // Gone, although a next question may stand under the same title already.
    EXPECT_TRUE(WaitFor(
        [&] {
          return RunCommand(Display() + " xdotool search --onlyvisible --name '^Confirmation$'")
                     .out.find(box) == std::string::npos;
        },
        10s));
    return text;
  }

  static mode_t FileMode(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  ProgramRun* run_ = nullptr;
  std::string main_;
  int shots_ = 0;
  int clicks_ = 0;
};

TEST_F(EditingChainTest, FromANewDatabaseToDeletingWithTheQuestions) {
  RegisterDefaultCryptAlgorithms();
  run_ = &Start();
  main_ = WaitForWindow("Pelorin", 60s);
  ASSERT_FALSE(main_.empty()) << run_->ErrorOutput();
  Still("no-databases");

  // A new database: written at once, readable with its password, for its owner only.
  const std::string vault = Folder() + "/RJV1.dat";
  ASSERT_NO_FATAL_FAILURE(CreateDatabase("Vault", kVaultPassword));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(vault); }, 10s)) << run_->ErrorOutput();
  EXPECT_EQ(FileMode(vault), 0600u);
  ASSERT_TRUE(FileReads(vault, kVaultPassword, "Vault: "));
  Still("vault-created");

  // A new folder under the selected database, its name edited in place; then F2 renames it.
  // (The names keep the tree's rows in the order a rebuilt tree sorts them in: Vault, Bank,
  // Mail, then the second database, Work.)
  SendKeys(main_, "alt+e f");
  WaitForLabelEditor(*run_, "New folder");
  Still("new-folder-label");
  SendKeys(main_, "Return");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: New folder{}"));
  SendKeys(main_, "F2");
  WaitForLabelEditor(*run_, "New folder");
  Still("rename-label");
  SendKeys(main_, Typed("Bank") + "Return");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Bank{}"));
  ClickNode(0);
  NewFolderFromTheToolbar();
  WaitForLabelEditor(*run_, "New folder");
  SendKeys(main_, Typed("Mail") + "Return");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Bank{} Mail{}"));

  // A record added to "Bank" through the record window.
  ClickNode(1);
  SendKeys(main_, "alt+e Down Return");
  const std::string record_window = WaitForWindow("New record");
  ASSERT_FALSE(record_window.empty()) << run_->ErrorOutput();
  Still("record-window");
  SendKeys(record_window, Typed("Webmail") + "Tab " + Typed("joe") + "Return");
  ASSERT_TRUE(WaitWindowGone("Webmail")) << run_->ErrorOutput();
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Bank{Webmail/joe} Mail{}"));

  // Cut from the list (reached with Tab from the tree, the row taken with Space) and pasted
  // into "Mail" from the tree.
  ClickNode(1);
  SendKeys(main_, "Tab space ctrl+x");
  Still("cut");
  ClickNode(2);
  SendKeys(main_, "ctrl+v");
  Still("pasted");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Bank{} Mail{Webmail/joe}"));

  // A second database; the record copied into it and the copy undone there.
  const std::string work = Folder() + "/RJV2.dat";
  ASSERT_NO_FATAL_FAILURE(CreateDatabase("Work", kWorkPassword));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(work); }, 10s)) << run_->ErrorOutput();
  EXPECT_EQ(FileMode(work), 0600u);
  ASSERT_TRUE(FileReads(work, kWorkPassword, "Work: "));
  ClickNode(2);
  ClickFirstRecord();
  SendKeys(main_, "ctrl+c");
  ClickNode(3);
  SendKeys(main_, "ctrl+v");
  Still("copied");
  ASSERT_TRUE(SavedAs(work, kWorkPassword, "Work: Webmail/joe"));
  EXPECT_TRUE(FileReads(vault, kVaultPassword, "Vault: Bank{} Mail{Webmail/joe}"));
  SendKeys(main_, "ctrl+z");
  Still("undone");
  ASSERT_TRUE(SavedAs(work, kWorkPassword, "Work: "));

  // Deleting the record: No keeps it, Yes deletes it.
  ClickNode(2);
  ClickFirstRecord();
  SendKeys(main_, "Delete");
  EXPECT_EQ(Answer(false, "delete-record"), "Do you want to delete 'Webmail' ?");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Bank{} Mail{Webmail/joe}"));
  SendKeys(main_, "Delete");
  Answer(true, "delete-record-again");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Bank{} Mail{}"));

  // Deleting the empty folder "Bank" from the tree.
  ClickNode(1);
  SendKeys(main_, "Delete");
  EXPECT_EQ(Answer(false, "delete-folder"), "Delete folder 'Bank' ?");
  SendKeys(main_, "Delete");
  Answer(true, "delete-folder-again");
  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Mail{}"));

  // Deleting the second database asks twice; its file goes.
  ClickNode(2);
  SendKeys(main_, "Delete");
  EXPECT_EQ(Answer(false, "delete-database"), "Do you want to delete the database 'Work' ?");
  SendKeys(main_, "Delete");
  Answer(true, "delete-database-yes");
  EXPECT_EQ(Answer(false, "delete-database-really"),
            "Do you REALLY want to DELETE the database 'Work' ?");
  EXPECT_TRUE(fs::exists(work));
  SendKeys(main_, "Delete");
  Answer(true, "delete-database-again");
  Answer(true, "delete-database-really-again");
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(work); }, 10s)) << run_->ErrorOutput();
  Still("database-deleted");

  ASSERT_TRUE(SavedAs(vault, kVaultPassword, "Vault: Mail{}"));
  EndsCleanly(*run_);
}

// The dialogs of the chain at one and a half times the size: the new database's properties, the
// label editor of a new folder, the record window and the folder's delete question.
TEST_F(EditingChainTest, TheDialogsAtOneAndAHalf) {
  RegisterDefaultCryptAlgorithms();
  environment_["QT_SCALE_FACTOR"] = "1.5";
  run_ = &Start();
  main_ = WaitForWindow("Pelorin", 60s);
  ASSERT_FALSE(main_.empty()) << run_->ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(CreateDatabase("Vault", kVaultPassword));
  ASSERT_TRUE(FileReads(Folder() + "/RJV1.dat", kVaultPassword, "Vault: "));
  NewFolderFromTheToolbar();
  WaitForLabelEditor(*run_, "New folder");
  Still("new-folder-label");
  SendKeys(main_, "Return");
  SendKeys(main_, "alt+e Down Return");
  const std::string record_window = WaitForWindow("New record");
  ASSERT_FALSE(record_window.empty()) << run_->ErrorOutput();
  Still("record-window");
  SendKeys(record_window, "Escape");
  ASSERT_TRUE(WaitWindowGone("New record"));
  SendKeys(main_, "Delete");
  EXPECT_EQ(Answer(false, "delete-folder"), "Delete folder 'New folder' ?");
  // The new folder is not saved: the end asks first, and No ends it.
  run_->Signal(SIGTERM);
  const std::string box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  Still("save-question");
  EXPECT_EQ(BoxText(box), "The database 'Vault' was modified.\n\nDo you wish to save changes ?");
  SendKeys(box, "Tab space");  // from the default Yes to No
  EndsCleanly(*run_);
}

// One shared database (concurrent write access) open in two running programs, each with its own
// settings and runtime folders so that the second does not hand over to the first: one adds a
// record, the other sees it after its refresh and edits the first record; the file holds both
// changes and no lock is left behind.
class SharedEditingTest : public EditingChainTest {
 protected:
  std::string File() const { return Folder() + "/RJV1.dat"; }

  // "Team" with the folder "Shared" and its record "Alpha".
  void WriteTeam() {
    fs::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(File());
    base.SetPassword(kVaultPassword);
    base.SetName("Team");
    base.SetConcurrentWrite(true);
    auto* folder = AddFolder(base.GetItems(), "Shared");
    auto* record = NewRecord(folder->GetItems(), {{0, "Alpha"}});
    record->Post();
    base.Save();
    base.Close();
  }

  // A program with settings and runtime folders of its own (`name` under the test's folder);
  // its main window is moved to `x`, `y` and returned.
  std::string StartSeparately(const std::string& name, int x, int y) {
    std::map<std::string, std::string> environment = environment_;
    if (!name.empty()) {
      for (const char* dir : {"config", "run", "home"}) {
        fs::create_directories(root_ + "/" + name + "/" + dir);
        fs::permissions(root_ + "/" + name + "/" + dir, fs::perms::owner_all);
      }
      environment["PELORIN_CONFIG_DIR"] = root_ + "/" + name + "/config";
      environment["XDG_RUNTIME_DIR"] = root_ + "/" + name + "/run";
      environment["HOME"] = root_ + "/" + name + "/home";
    }
    ProgramRun& run = StartProgram(PELORIN_BINARY, {}, environment);
    // The new main window: the one with the title that is not yet known.
    std::string window;
    WaitFor(
        [&] {
          const std::string ids =
              RunCommand(Display() + " xdotool search --onlyvisible --name '^Pelorin$'").out;
          std::istringstream lines(ids);
          for (std::string id; std::getline(lines, id);) {
            if (id != a_ && id != b_) window = id;
          }
          return !window.empty();
        },
        60s);
    EXPECT_FALSE(window.empty()) << run.ErrorOutput();
    Xdo("windowmove --sync " + window + " " + std::to_string(x) + " " + std::to_string(y));
    return window;
  }

  // Expands the database's node of `window` and gives the password.
  void OpenTeam(const std::string& window) {
    SendKeys(window, "Right");
    const std::string dialog = WaitForWindow("Enter password");
    ASSERT_FALSE(dialog.empty());
    SendKeys(dialog, Typed(kVaultPassword) + "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password"));
  }

  std::string a_, b_;
};

TEST_F(SharedEditingTest, TwoProgramsEditOneSharedDatabase) {
  RegisterDefaultCryptAlgorithms();
  WriteTeam();
  a_ = StartSeparately("", 0, 0);
  ASSERT_FALSE(a_.empty());
  ProgramRun& a = *runs_.back();
  b_ = StartSeparately("second", 640, 500);
  ASSERT_FALSE(b_.empty());
  ProgramRun& b = *runs_.back();
  run_ = &a;
  ASSERT_NO_FATAL_FAILURE(OpenTeam(a_));
  ASSERT_NO_FATAL_FAILURE(OpenTeam(b_));
  Still("both-open");

  // The first adds "Beta" to "Shared": stored at once, without a Save.
  main_ = a_;
  ClickNode(1);
  SendKeys(a_, "alt+e Down Return");
  const std::string record_window = WaitForWindow("New record");
  ASSERT_FALSE(record_window.empty()) << a.ErrorOutput();
  // A loaded machine may lose a typed key: the title is checked in its edit and typed again.
  TypeInto(a, record_window, "Beta");
  SendKeys(record_window, "Return");
  ASSERT_TRUE(WaitWindowGone("Beta"));
  ASSERT_TRUE(FileReads(File(), kVaultPassword, "Team: Shared{Alpha/ Beta/}"));
  Still("added-in-the-first");

  // The second, after F5, lists both records (the delete question counts them).
  main_ = b_;
  run_ = &b;
  SendKeys(b_, "F5");
  ClickNode(1);
  ClickFirstRecord();
  SendKeys(b_, "ctrl+a Delete");
  EXPECT_EQ(Answer(false, "second-sees-two"), "Do you want to delete 2 records ?");

  // It edits "Alpha" (the first row): its user name is stored at once as well.
  ClickFirstRecord();
  SendKeys(b_, "Return");
  const std::string alpha = WaitForWindow("Alpha");
  ASSERT_FALSE(alpha.empty()) << b.ErrorOutput();
  SendKeys(alpha, "Tab");
  TypeInto(b, alpha, "bob");
  SendKeys(alpha, "Return");
  ASSERT_TRUE(WaitWindowGone("Alpha"));
  EXPECT_TRUE(FileReads(File(), kVaultPassword, "Team: Shared{Alpha/bob Beta/}"));
  // The lock goes right after the save.
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(File() + ".lock"); }, 10s));
  Still("edited-in-the-second");

  EndsCleanly(a);
  EndsCleanly(b);
  EXPECT_TRUE(FileReads(File(), kVaultPassword, "Team: Shared{Alpha/bob Beta/}"));
  EXPECT_FALSE(fs::exists(File() + ".lock"));
}

}  // namespace
}  // namespace pelorin::e2e
