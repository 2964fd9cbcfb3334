// Drag and drop in the main window with the mouse, as a user does it with xdotool: a record
// dragged onto another folder is moved, with Ctrl copied; each step is saved and the file read
// back.
#include <algorithm>
#include <filesystem>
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

const std::string kVaultPassword = "e2e password";

TPwdFolder* ChildFolder(TPwdFolder& parent, const std::string& name) {
  for (TPwdItem* item : parent.GetItems()->Items()) {
    auto* folder = dynamic_cast<TPwdFolder*>(item);
    if (folder != nullptr && folder->Name() == name) return folder;
  }
  return nullptr;
}

int Records(TPwdFolder* folder) {
  if (folder == nullptr) return -1;
  int count = 0;
  for (TPwdItem* item : folder->GetItems()->Items()) count += item->IsFolder() ? 0 : 1;
  return count;
}

class DragDropE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }

  // "Vault" with the folders "Bank" (empty) and "Mail" (the record "webmail").
  void WriteVault() { e2e::WriteVault(File(), kVaultPassword, MailFolder::kWebmailRecord); }

  // The records of the two folders as the file holds them now.
  std::pair<int, int> BankAndMail() {
    TPwdBase base;
    base.SetFileName(File());
    base.Open(kVaultPassword);
    const std::pair<int, int> counts{Records(ChildFolder(base, "Bank")),
                                     Records(ChildFolder(base, "Mail"))};
    base.Close();
    return counts;
  }

  // The middle of the place a report line gives, on the screen.
  Point Middle(const std::string& main, const std::string& line) {
    const Place place = PlaceOf(line);
    EXPECT_FALSE(place.Empty()) << "no place in: " << line;
    return OnScreen(main, place.x + std::min(place.width / 2, 30), place.y + place.height / 2);
  }

  // Presses on the point, moves in steps to the target and releases there (with Ctrl held
  // from the first move when `copy`).
  void Drag(int from_x, int from_y, int to_x, int to_y, bool copy) {
    Xdo("mousemove --sync " + std::to_string(from_x) + " " + std::to_string(from_y));
    // The press selects the row (a click just before would make it a double click).
    Xdo("mousedown 1");
    if (copy) Xdo("keydown ctrl");
    for (int step = 1; step <= 8; ++step) {
      const int x = from_x + (to_x - from_x) * step / 8;
      const int y = from_y + (to_y - from_y) * step / 8;
      Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    }
    Xdo("mousemove --sync " + std::to_string(to_x + 1) + " " + std::to_string(to_y));
    Xdo("mouseup 1");
    if (copy) Xdo("keyup ctrl");
  }

  // Waits for the main window and opens the database with its password (expanding its node).
  void OpenVault(ProgramRun& run, std::string& main) {
    main = WaitForWindow("Pelorin", 60s);
    ASSERT_FALSE(main.empty()) << run.ErrorOutput();
    SettledScreenshot("0-start");
    SendKeys(main, "Right");
    const std::string dialog = WaitForWindow("Enter password");
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    std::string typed;
    for (const char c : kVaultPassword) {
      typed += (c == ' ' ? std::string("space") : std::string(1, c)) + " ";
    }
    SendKeys(dialog, typed + "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password"));
    SettledScreenshot("1-opened");
  }

  // The properties dialog from the Database menu ("Properties..." stands above "Exit").
  void PropertiesFromTheMenu(const std::string& scale) {
    WriteVault();
    if (!scale.empty()) environment_["QT_SCALE_FACTOR"] = scale;
    ProgramRun& run = Start();
    std::string main;
    ASSERT_NO_FATAL_FAILURE(OpenVault(run, main));
    SendKeys(main, "alt+d Up Up Return");
    const std::string dialog = WaitForWindow("Vault properties");
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    SettledScreenshot("2-general");
    for (const char* page : {"3-users", "4-encryption", "5-parameters", "6-backup"}) {
      SendKeys(dialog, "ctrl+Tab");
      SettledScreenshot(page);
    }
    SendKeys(dialog, "Escape");
    ASSERT_TRUE(WaitWindowGone("Vault properties"));
    EndsCleanly(run);
  }

  // Saves with Ctrl+S and waits until the file holds the counts.
  bool SavedAs(const std::string& window, std::pair<int, int> expected) {
    SendKeys(window, "ctrl+s");
    std::pair<int, int> counts;
    const bool saved = WaitFor(
        [&] {
          counts = BankAndMail();
          return counts == expected;
        },
        10s);
    EXPECT_EQ(counts, expected);
    return saved;
  }
};

TEST_F(DragDropE2eTest, ARecordDraggedOntoAnotherFolderMovesAndWithCtrlCopies) {
  WriteVault();
  ProgramRun& run = Start();
  std::string main;
  ASSERT_NO_FATAL_FAILURE(OpenVault(run, main));
  SendKeys(main, "Down");
  WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"node \"Bank\"", " selected"});
      },
      "\"Bank\" is not selected");
  Screenshot("2-bank");
  SendKeys(main, "Down");
  // Where the two folders' nodes and the record's row stand.
  const std::string mail = WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"node \"Mail\"", " selected", " at="}) &&
               HasLine(r, {"node \"Bank\"", " at="}) && HasLine(r, {"row \"webmail\"", " at="});
      },
      "\"Mail\" is not selected with its record shown");
  Screenshot("3-mail");
  const Point bank_node = Middle(main, LineWith(mail, {"node \"Bank\""}));
  const Point mail_node = Middle(main, LineWith(mail, {"node \"Mail\""}));
  const Point record = Middle(main, LineWith(mail, {"row \"webmail\""}));
  ASSERT_FALSE(HasFailure());
  const int node_x = bank_node.x;
  const int bank_y = bank_node.y;
  const int mail_y = mail_node.y;
  const int row_x = record.x;
  const int row_y = record.y;

  // Move: "webmail" leaves "Mail" for "Bank".
  Drag(row_x, row_y, node_x, bank_y, false);
  SettledScreenshot("4-moved");
  ASSERT_TRUE(SavedAs(main, {1, 0})) << run.ErrorOutput();

  // Copy: from "Bank" back onto "Mail" with Ctrl; both hold it then.
  Xdo("mousemove --sync " + std::to_string(node_x) + " " + std::to_string(bank_y) + " click 1");
  WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"node \"Bank\"", " selected"}) && HasLine(r, {"row \"webmail\""});
      },
      "\"Bank\" is not selected with the moved record");
  SettledScreenshot("5-bank-again");
  Drag(row_x, row_y, node_x, mail_y, true);
  SettledScreenshot("6-copied");
  ASSERT_TRUE(SavedAs(main, {1, 1})) << run.ErrorOutput();

  EndsCleanly(run);
}

class PropertiesE2eTest : public DragDropE2eTest {};

TEST_F(PropertiesE2eTest, ThePropertiesDialogFromTheMenu) { PropertiesFromTheMenu(""); }

TEST_F(PropertiesE2eTest, ThePropertiesDialogFromTheMenuAtOneAndAHalf) {
  PropertiesFromTheMenu("1.5");
}

}  // namespace
}  // namespace pelorin::e2e
