// Customising from the main window's menus: "Customize fields..." gives a folder a field of its
// own that its records then show, and "Create debug copy..." makes a copy that opens with the
// password its dialog showed.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

const std::string kPassword = "e2e password";

class CustomizeE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // "Home" with a folder "Bank" holding one record.
  void WriteDatabase() {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Home");
    auto* f = AddFolder(base.GetItems(), "Bank");
    auto* record = NewRecord(f->GetItems(), {{0, "bank login"}, {8, "secret"}});
    record->Post();
    base.Save();
    base.Close();
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Starts the program, opens the database and selects "Bank"; the main window's id.
  std::string StartInBank(ProgramRun*& run) {
    run = &Start();
    const std::string main = WaitForWindow("Pelorin");
    EXPECT_FALSE(main.empty()) << run->ErrorOutput();
    if (main.empty()) return main;
    // Right expands the database once the tree, filled after the first paint, holds it.
    ExpandWithPassword(main, kPassword, *run);
    if (HasFatalFailure()) return {};
    SendKeys(main, "Down");
    return main;
  }
};

TEST_F(CustomizeE2eTest, CustomizeFieldsAddsAFieldThatTheFoldersListShows) {
  WriteDatabase();
  ProgramRun* run = nullptr;
  const std::string main = StartInBank(run);
  ASSERT_FALSE(main.empty());
  const std::string before = WaitForState(
      *run,
      [](const std::string& r) {
        return HasLine(r, {"node \"Bank\"", " selected"});
      },
      "\"Bank\" is not selected");
  SettledScreenshot("1-bank-list");
  EXPECT_FALSE(HasLine(before, {"header \"Pager\""})) << before;

  // Edit menu: past "New record" and "Rename" (the disabled items are skipped).
  SendKeys(main, "alt+e");
  SettledScreenshot("2-edit-menu");
  SendKeys(main, "Down Down Down");
  SettledScreenshot("3-customize-item");
  SendKeys(main, "Return");
  // Bank inherits its fields: Yes gives it fields of its own.
  const std::string question = WaitForWindow("Confirmation");
  ASSERT_FALSE(question.empty()) << run->ErrorOutput();
  SettledScreenshot("3b-inherit-question");
  SendKeys(question, "Return");  // Yes, the default
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  const std::string dialog = WaitForWindow("Customize fields");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  SettledScreenshot("4-customize-fields");
  // The fields list has the focus; next comes "Add...".
  SendKeys(dialog, "Tab space");
  const std::string field = WaitForWindow("New field");
  ASSERT_FALSE(field.empty()) << run->ErrorOutput();
  SendKeys(field, Typed("Pager"));
  SettledScreenshot("5-new-field");
  SendKeys(field, "Return");
  ASSERT_TRUE(WaitWindowGone("New field"));
  // "Add..." has the focus again: past "Edit...", "Delete" and "Up" (the disabled "Down" is
  // skipped) to OK.
  SendKeys(dialog, "Tab Tab Tab Tab");
  SettledScreenshot("6-field-added");
  SendKeys(dialog, "space");
  ASSERT_TRUE(WaitWindowGone("Customize fields")) << run->ErrorOutput();
  WaitForState(
      *run, [](const std::string& r) { return HasLine(r, {"header \"Pager\""}); },
      "the folder's list has no column for the new field");
  SettledScreenshot("7-list-with-pager");

  // Saved, the folder holds the field of its own.
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor(
      [&] {
        TPwdBase base;
        base.SetFileName(Folder() + "/RJV1.dat");
        try {
          base.Open(kPassword);
        } catch (const std::exception&) {
          return false;
        }
        for (TPwdItem* item : base.GetItems()->Items()) {
          auto* bank = dynamic_cast<TPwdFolder*>(item);
          if (bank != nullptr && bank->HasOwnFields() &&
              bank->OwnFields()->FindByName("Pager") != nullptr) {
            return true;
          }
        }
        return false;
      },
      10s));
  // The record window of the record shows the new field.
  // A click on the record's row gives the list the focus; Enter edits the selected record.
  const std::string listed = WaitForState(
      *run,
      [](const std::string& r) {
        return HasLine(r, {"row \"bank login\"", " at="});
      },
      "the list does not show the record");
  const Place row = PlaceOf(LineWith(listed, {"row \"bank login\""}));
  const Point on_row = OnScreen(main, row.x + 20, row.y + row.height / 2);
  Xdo("mousemove --sync " + std::to_string(on_row.x) + " " + std::to_string(on_row.y) + " click 1");
  SendKeys(main, "Return");
  const std::string record = WaitForWindow("bank login");
  ASSERT_FALSE(record.empty()) << run->ErrorOutput();
  SettledScreenshot("8-record-window");
  // The field was added without a section: it stands in the last one, "Advanced".
  SendKeys(record, "ctrl+Tab");
  SettledScreenshot("9-record-window-advanced");
  SendKeys(record, "Escape");
  ASSERT_TRUE(WaitWindowGone("bank login"));
  EndsCleanly(*run);
}

TEST_F(CustomizeE2eTest, TheDebugCopyOpensWithThePasswordItsDialogShowed) {
  WriteDatabase();
  std::filesystem::create_directories(root_ + "/config");
  std::ofstream(root_ + "/config/registry.reg")
      << "[Software\\Brevanta\\Pelorin\\Options]\n\"ShowDebugCopy\"=\"1\"\n";
  ProgramRun* run = nullptr;
  const std::string main = StartInBank(run);
  ASSERT_FALSE(main.empty());
  SendKeys(main, "Up");  // the database itself
  const std::set<std::string> before = Files();

  // Database menu: up from "Create new...", round past "Exit" and the four items below the
  // debug copy (going up keeps the count whatever is enabled above it).
  SendKeys(main, "alt+d");
  SendKeys(main, "Up Up Up Up Up Up");
  SettledScreenshot("1-debug-copy-item");
  SendKeys(main, "Return");
  const std::string dialog = WaitForWindow("Create DEBUG database");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  SettledScreenshot("2-debug-copy-dialog");
  // The text with the password has the focus: select and copy it like a user.
  SendKeys(dialog, "ctrl+a ctrl+c");
  std::string text;
  ASSERT_TRUE(WaitFor(
      [&] {
        text = RunCommand("DISPLAY=" + environment_["DISPLAY"] +
                          " xclip -selection clipboard -o 2>/dev/null")
                   .out;
        return !text.empty();
      },
      5s));
  const std::string lead = "all user passwords will be ";
  const size_t at = text.find(lead);
  ASSERT_NE(at, std::string::npos) << text;
  std::string password = text.substr(at + lead.size());
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
    password.pop_back();
  }
  EXPECT_GE(password.size(), 12u) << password;
  EXPECT_NE(password, "73907391");
  SendKeys(dialog, "Return");
  const std::string done = WaitForWindow("Confirmation", 30s);
  ASSERT_FALSE(done.empty()) << run->ErrorOutput();
  SettledScreenshot("3-copy-created");
  SendKeys(done, "Tab space");  // from the default Yes to No
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  SettledScreenshot("4-tree-with-copy");

  std::set<std::string> added;
  for (const std::string& name : Files()) {
    if (!before.contains(name)) added.insert(name);
  }
  ASSERT_EQ(added.size(), 1u);
  TPwdBase copy;
  copy.SetFileName(Folder() + "/" + *added.begin());
  ASSERT_NO_THROW(copy.Open(password));
  EXPECT_EQ(copy.Name(), "Home (DEBUG)");
  copy.Close();
  EndsCleanly(*run);
}

TEST_F(CustomizeE2eTest, TheDebugCopyDialogAtOneAndAHalfTimesTheSize) {
  WriteDatabase();
  std::filesystem::create_directories(root_ + "/config");
  std::ofstream(root_ + "/config/registry.reg")
      << "[Software\\Brevanta\\Pelorin\\Options]\n\"ShowDebugCopy\"=\"1\"\n";
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ProgramRun* run = nullptr;
  const std::string main = StartInBank(run);
  ASSERT_FALSE(main.empty());
  SendKeys(main, "Up alt+d");
  SendKeys(main, "Up Up Up Up Up Up Return");
  const std::string dialog = WaitForWindow("Create DEBUG database");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  SettledScreenshot("debug-copy-dialog-1.5x");
  EXPECT_GE(WindowGeometry(dialog).width, 402 * 3 / 2 - 2);
  const std::set<std::string> before = Files();
  SendKeys(dialog, "Escape");
  ASSERT_TRUE(WaitWindowGone("Create DEBUG database"));
  EXPECT_EQ(Files(), before) << "Cancel makes no copy";
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
