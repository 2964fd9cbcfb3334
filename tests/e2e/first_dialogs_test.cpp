// The dialogs as a user meets them first, at 1x and 1.5x: "Create new..." opens its properties
// with the keyboard in the database's name (typing names it), the record list and the record
// window's icon box show their pictures whole, and the "Files" page's buttons are enabled as
// their commands are. Decided from the state report; the screenshots are for a person to look
// at.
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

class FirstDialogsTest : public E2eTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string Shot(const std::string& name) {
    const std::string scale = GetParam();
    return SettledScreenshot((scale.empty() ? "1x" : "x" + scale) + "-" + name);
  }
};

TEST_P(FirstDialogsTest, TheNameHasTheKeyboardAndThePicturesAndButtonsReadAsTheyAre) {
  const std::string scale = GetParam();
  if (!scale.empty()) environment_["QT_SCALE_FACTOR"] = scale;
  {
    TPwdBase base;
    BeginDatabase(base, Folder() + "/RJV1.dat", kPassword, "Vault");
    for (const char* title : {"alpha", "beta"}) {
      NewRecord(base.GetItems(), {{0, title}, {1, "jdoe"}})->Post();
    }
    base.Save();
    base.Close();
  }
  ProgramRun& run = Start();
  const std::string main = WaitForMainWindow(run);
  ASSERT_FALSE(main.empty());

  // "Database > Create new...": the name box has the keyboard, and what is typed names it.
  SendKeys(main, "alt+d n");
  const std::string dialog = WaitForWindow("New database properties");
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  const std::string opened = WaitForState(
      run,
      [](const std::string& report) {
        return HasLine(report, {"edit \"New database\"", "name=NameEdit", "focus"});
      },
      "the name box with the focus");
  Shot("new-database");
  SendKeys(dialog, Typed("Typed"));
  EXPECT_FALSE(WaitForWindow("Typed properties").empty()) << StateReport(run);
  SendKeys(WaitForWindow("Typed properties"), "Escape");
  ASSERT_TRUE(WaitWindowGone("Typed properties"));

  // The record list of the opened database, its icons whole.
  const std::string password = KeysUntilWindow(main, "ctrl+o", "Enter password");
  ASSERT_FALSE(password.empty()) << run.ErrorOutput();
  SendKeys(password, Typed(kPassword) + "Return");
  ASSERT_TRUE(WaitWindowGone("Enter password"));
  WaitForState(
      run, [](const std::string& report) { return HasLine(report, {"row \"alpha\""}); },
      "the record list");
  SendKeys(main, "Tab Home space");
  Shot("record-list");

  // The record window: its icon box, then the "Files" page of a record without files: only
  // "Attach file" can be used.
  SendKeys(main, "Return");
  const std::string record = WaitForWindow("alpha");
  ASSERT_FALSE(record.empty()) << run.ErrorOutput();
  Shot("record-window");
  SendKeys(record, "ctrl+Tab ctrl+Tab");
  const std::string files = WaitForState(
      run,
      [](const std::string& report) {
        return HasLine(report, {"tab \"Files\"", "current"});
      },
      "the Files page");
  EXPECT_TRUE(HasLine(files, {"button \"Attach file\""})) << files;
  EXPECT_FALSE(HasLine(files, {"button \"Attach file\"", "disabled"})) << files;
  for (const char* command : {"Extract file", "File properties", "Remove file"}) {
    EXPECT_TRUE(HasLine(files, {"button \"" + std::string(command) + "\"", "disabled"}))
        << command << "\n"
        << files;
  }
  Shot("files-page");
  SendKeys(record, "Escape");
  ASSERT_TRUE(WaitWindowGone("alpha"));
  EndsCleanly(run);
}

INSTANTIATE_TEST_SUITE_P(Scales, FirstDialogsTest, ::testing::Values("", "1.5"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param).empty() ? "AtOne" : "AtOneAndAHalf";
                         });

}  // namespace
}  // namespace pelorin::e2e
