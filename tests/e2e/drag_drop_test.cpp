// Drag and drop in the main window with the mouse, as a user does it with xdotool: a record
// dragged onto another folder is moved, with Ctrl copied; each step is saved and the file read
// back.
#include <filesystem>
#include <sstream>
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
  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
  };

  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"]; }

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

  // The screen box in which two pictures differ inside the region.
  static Box DifferenceIn(const std::string& a, const std::string& b, const Box& region) {
    const std::string crop = std::to_string(region.width) + "x" + std::to_string(region.height) +
                             "+" + std::to_string(region.x) + "+" + std::to_string(region.y);
    const std::string out =
        RunCommand("convert \\( '" + a + "' -crop " + crop + " +repage \\) \\( '" + b + "' -crop " +
                   crop +
                   " +repage \\) -compose difference -composite -threshold 10% -format '%@' info:")
            .out;
    Box box;
    char x = 0;
    char plus1 = 0;
    char plus2 = 0;
    std::istringstream in(out);
    in >> box.width >> x >> box.height >> plus1 >> box.x >> plus2 >> box.y;
    if (!in || box.width >= region.width) return {};
    box.x += region.x;
    box.y += region.y;
    return box;
  }

  void Xdo(const std::string& arguments) { RunCommand(Display() + " xdotool " + arguments); }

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
  const std::string bank = SettledScreenshot("2-bank");
  SendKeys(main, "Down");
  const std::string mail = SettledScreenshot("3-mail");

  // Where the two folders' nodes and the record's row stand: the tree's selection moved from
  // "Bank" to the next line, "Mail", and the list shows the record.
  const Geometry g = WindowGeometry(main);
  // (The left quarter: the list's first row, with its record icon, starts soon after a third.)
  const Box tree = DifferenceIn(bank, mail, {g.x, g.y + g.height / 8, g.width / 4, g.height / 2});
  ASSERT_FALSE(tree.Empty()) << "the tree's selection was not seen";
  const Box row = DifferenceIn(
      bank, mail, {g.x + g.width / 3, g.y + g.height / 8, g.width * 2 / 3, g.height / 2});
  ASSERT_FALSE(row.Empty()) << "the record's row was not seen";
  const int node_x = tree.x + tree.width / 3;
  const int bank_y = tree.y + tree.height / 4;
  const int mail_y = tree.y + tree.height * 3 / 4;
  const int row_x = row.x + 8;
  const int row_y = row.y + row.height / 2;

  // Move: "webmail" leaves "Mail" for "Bank".
  Drag(row_x, row_y, node_x, bank_y, false);
  SettledScreenshot("4-moved");
  ASSERT_TRUE(SavedAs(main, {1, 0})) << run.ErrorOutput();

  // Copy: from "Bank" back onto "Mail" with Ctrl; both hold it then.
  Xdo("mousemove --sync " + std::to_string(node_x) + " " + std::to_string(bank_y) + " click 1");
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
