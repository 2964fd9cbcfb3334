// The main window's menus as a user opens them, at 1x and 1.5x: with a database open and one of
// its folders selected, each menu of the menu bar opens on its key and shows its items with
// their captions, shortcuts and states, and the toolbar its buttons.
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

// Used twice: the vault is written with this password, and the same one must be typed later to
// open it.
constexpr char kPassword[] = "menus password";

// The helper is static, so the waits' lambdas, which capture nothing, can call it on each new
// report.
class MainWindowMenusTest : public ScaledE2eTest {
 protected:
  // The lines of the open popup menu's section of `report` ("popup ..." and the lines under
  // it), or empty when no menu is open.
  static std::vector<std::string> PopupLines(const std::string& report) {
    // Lines before the first "popup " header are skipped, and the first line after it that is not
    // indented ends the section. Leading spaces are cut, so "  action \"Undo\"" comes back as
    // "action \"Undo\"".
    std::vector<std::string> lines;
    bool inside = false;
    size_t start = 0;
    while (start < report.size()) {
      size_t end = report.find('\n', start);
      // A last line without a newline still counts: it runs to the end of the report, and start
      // then lies past the end and stops the loop.
      if (end == std::string::npos) end = report.size();
      const std::string line = report.substr(start, end - start);
      start = end + 1;
      if (line.rfind("popup ", 0) == 0) {
        inside = true;
        // The header itself is not indented, so without this jump the check below would end the
        // section at once.
        continue;
      }
      if (inside && line.rfind(" ", 0) != 0) break;
      // A line that tells what is highlighted is dropped, so the expected lists hold menu items
      // alone.
      if (inside && line.find("highlighted ") == std::string::npos) {
        lines.push_back(line.substr(line.find_first_not_of(' ')));
      }
    }
    return lines;
  }
};

struct MenuCase {
  const char* keys;
  const char* name;
  std::vector<std::string> items;
};

TEST_P(MainWindowMenusTest, EveryMenuShowsItsItemsWithTheirShortcutsAndStates) {
  // The file has to be on disk before the program starts.
  WriteVault(root_ + "/data/pelorin/Bases/RJV1.dat", kPassword, MailFolder::kWebmailRecord);
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  // A fatal failure inside a helper only leaves that helper; the macro ends the test as well.
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
  // The folder "Mail" (after "Bank") with its record.
  SendKeys(main, "Down Down");
  // The record in the list shows that the folder's selection has taken effect, and the item states
  // checked below depend on that selection.
  WaitForState(
      *run, [](const std::string& now) { return HasLine(now, {"\"webmail\""}); },
      "the folder's record is not listed");
  ScaledShot("main-window");
  // The toolbar's buttons, by their hints, with their states.
  const std::string still = WaitForStillState(*run);
  // "at" straight after the caption leaves no room for "disabled", so those buttons must be
  // enabled. The closing quote keeps "Print" from matching "Print preview". The delete button is
  // checked for its presence only.
  for (const char* button :
       {"\"Save current database\" disabled", "\"Print\" at", "\"Print preview\" at",
        "\"Create new folder\" at", "\"Create new record\" at", "\"Edit selected record\" disabled",
        "\"Delete selected item\"", "\"Search\" at", "\"Clear clipboard\" at"}) {
    EXPECT_TRUE(HasLine(still, {"button " + std::string(button)})) << button << "\n" << still;
  }
  // Each string is a whole line of the report: an item listed without "disabled" must not be
  // disabled, and "&" stands before the caption's key letter.
  const std::vector<MenuCase> menus = {
      {"alt+d",
       "database",
       {"action \"Create &new...\"", "action \"&Open\" shortcut=\"Ctrl+O\" disabled",
        "action \"&Close\" shortcut=\"Ctrl+F4\"", "action \"&Save\" shortcut=\"Ctrl+S\" disabled",
        "action \"Save &all\" disabled", "action \"Print...\" shortcut=\"Ctrl+P\"",
        "action \"Print preview\"", "action \"Synchronize...\"", "action \"Backup...\"",
        "action \"Restore...\"", "action \"Import from file...\" shortcut=\"Ctrl+I\"",
        "action \"Export to file...\" shortcut=\"Ctrl+E\"",
        "action \"Refresh list\" shortcut=\"F5\"",
        "action \"Properties...\" shortcut=\"Alt+Return\"", "action \"E&xit\""}},
      {"alt+e",
       "edit",
       {"action \"New &Folder\"", "action \"New record\"", "action \"Clone record...\" disabled",
        "action \"Edit record\" disabled", "action \"Rename\" shortcut=\"F2\"",
        "action \"Delete\" shortcut=\"Del\" disabled", "action \"Customize fields...\"",
        "action \"Cut\" shortcut=\"Ctrl+X\" disabled",
        "action \"Copy\" shortcut=\"Ctrl+C\" disabled",
        "action \"Paste\" shortcut=\"Ctrl+V\" disabled",
        "action \"Undo\" shortcut=\"Ctrl+Z\" disabled", "action \"Search...\" shortcut=\"Ctrl+F\"",
        "action \"Search again\" shortcut=\"F3\"",
        "action \"Copy Password to clipboard\" shortcut=\"Ctrl+1\" disabled",
        "action \"Copy User name to clipboard\" shortcut=\"Ctrl+2\" disabled",
        "action \"Copy Account to clipboard\" shortcut=\"Ctrl+3\" disabled",
        "action \"Copy URL to clipboard\" shortcut=\"Ctrl+4\" disabled",
        "action \"Clear clipboard\""}},
      {"alt+v",
       "view",
       {"action \"Action log...\" disabled", "action \"Full action log...\"",
        "action \"Description preview\"", "action \"Toolbar\" submenu"}},
      {"alt+t",
       "tools",
       {"action \"Go to databases folder\"", "action \"Install to removable device Wizard...\"",
        "action \"Quick install to removable device...\" shortcut=\"F9\"",
        "action \"Password generator...\"", "action \"Setup columns...\"",
        "action \"Options...\""}},
      {"alt+h",
       "help",
       {"action \"&Help topics\" disabled", "action \"Home &page\"", "action \"&About...\""}},
  };
  for (const MenuCase& menu : menus) {
    SCOPED_TRACE(menu.name);
    SendKeys(main, menu.keys);
    // One item line is enough to end this wait; the comparison below takes a fresh report once the
    // window stands still.
    WaitForState(
        *run, [](const std::string& now) { return !PopupLines(now).empty(); },
        std::string("the menu did not open: ") + menu.name);
    ScaledShot(std::string("menu-") + menu.name);
    // Whole lists are compared, so an added, missing, renamed or moved item fails too.
    EXPECT_EQ(PopupLines(WaitForStillState(*run)), menu.items);
    // No window is named, so the key goes to whatever holds the keyboard, here the open menu.
    Xdo("key Escape");
    // If the old menu were still open, the next round's wait would take its lines for those of the
    // new one.
    WaitForState(
        *run, [](const std::string& now) { return PopupLines(now).empty(); },
        "the menu did not close");
  }
  EndsCleanly(*run);
}

// ScaleName supplies the test name's suffix, since "1.5" has a dot, which GoogleTest does not
// allow in names.
INSTANTIATE_TEST_SUITE_P(Scales, MainWindowMenusTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
