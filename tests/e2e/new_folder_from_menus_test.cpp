// "New Folder" chosen from a menu, at 1x and 1.5x: from the Edit menu of the menu bar and from
// the tree's context menu, the new folder's name box opens in place and stays open after the
// menu has closed, so that the name typed next becomes the folder's; after saving, the file
// holds both folders under their typed names.
#include <set>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

constexpr char kPassword[] = "folders password";

class NewFolderFromMenusTest : public ScaledE2eTest {
 protected:
  std::string File() const { return root_ + "/data/pelorin/Bases/RJV1.dat"; }
};

struct MenuWay {
  const char* name;
  const char* opening_keys;  // open the menu, whose "New &Folder" F chooses
  const char* folder;        // the name typed into the new folder's box
};

TEST_P(NewFolderFromMenusTest, TheNameBoxStaysOpenAfterTheMenuClosesAndTakesTheTypedName) {
  WriteVault(File(), kPassword);
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
  const std::vector<MenuWay> ways = {
      {"the Edit menu", "alt+e", "Archive"},
      {"the tree's context menu", "Menu", "Letters"},
  };
  for (const MenuWay& way : ways) {
    SCOPED_TRACE(way.name);
    SendKeys(main, "Home");
    WaitForState(
        *run,
        [](const std::string& r) {
          return HasLine(r, {"node \"Vault\"", " selected"});
        },
        "the database is not selected");
    // The menu's key and then the item's at once, as a user who knows the menu types them: the
    // menu is gone before the window has had the keyboard back.
    SendKeys(main, std::string(way.opening_keys) + " f");
    WaitForLabelEditor(*run, "New folder");
    // The menu is gone and the window stands still: the box is still open and has the keyboard.
    const std::string still = WaitForStillState(*run);
    EXPECT_FALSE(HasLine(still, {"popup "})) << still;
    EXPECT_TRUE(HasLine(still, {"edit \"New folder\" ", " focus"}))
        << "the name box closed with the menu\n"
        << still;
    ScaledShot(std::string("name-box-") + way.folder);
    TypeInto(*run, main, way.folder);
    SendKeys(main, "Return");
    WaitForState(
        *run,
        [&](const std::string& r) {
          return HasLine(r, {"node " + Quoted(way.folder) + " "}) &&
                 !HasLine(r, {"edit ", " focus"});
        },
        std::string("the folder is not named ") + way.folder);
    ASSERT_FALSE(HasFailure());
  }
  ScaledShot("named");
  const std::string before = StateReport(*run);
  EXPECT_FALSE(HasLine(before, {"node \"New folder\""})) << before;
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor(
      [&] {
        TPwdBase base;
        base.SetFileName(File());
        try {
          base.Open(kPassword);
        } catch (const std::exception&) {
          return false;  // being written
        }
        std::set<std::string> names;
        for (int32_t i = 0; i < base.GetItems()->Count(); ++i) {
          if (auto* folder = dynamic_cast<TPwdFolder*>(base.GetItems()->GetItem(i))) {
            names.insert(folder->Name());
          }
        }
        base.Close();
        return names == std::set<std::string>{"Archive", "Bank", "Letters", "Mail"};
      },
      10s))
      << StateReport(*run);
  EndsCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Scales, NewFolderFromMenusTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
