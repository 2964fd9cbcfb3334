// Users and their rights from the main window: a database created with "Create new...", a
// database user who may only view passwords and a group added on the properties dialog's users
// page, every page of the dialog; then a logon as that user, whose editing commands do nothing
// and whose properties dialog cannot be confirmed; and a folder whose permissions leave the user
// out, which the user's tree does not show.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "Team-db-pass";
const std::string kBossPassword = "Boss-pw-12";
const std::string kViewerPassword = "Viewer-pw-1";

// The layouts of the dialogs, as the editors' renderings show them.
constexpr WindowLayout kProperties{550, 355};
constexpr WindowLayout kUserEditor{597, 385};

class UsersRightsE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // The one database file of the folder.
  std::string DatabaseFile() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
      if (entry.path().extension() == ".dat") return entry.path().string();
    }
    return {};
  }

  void Type(const std::string& text) { Xdo("type --delay 20 '" + text + "'"); }

  // "Add..." on the users page: a user with its password, whose rights start as the default
  // user's (all of them); the boxes at `untick` are clicked.
  struct Point {
    int x, y;
  };
  void AddUser(ProgramRun& run, const std::string& properties, const std::string& name,
               const std::string& password, const std::vector<Point>& untick,
               const std::string& shot) {
    ClickAt(properties, kProperties, 63, 240);
    const std::string user = WaitForWindow("New user");
    ASSERT_FALSE(user.empty()) << run.ErrorOutput();
    WaitUntilTakesInput(run, "New user");
    Type(name);
    ClickAt(user, kUserEditor, 360, 115);
    Type(password);
    ClickAt(user, kUserEditor, 360, 143);
    Type(password);
    for (const Point& box : untick) ClickAt(user, kUserEditor, box.x, box.y);
    Screenshot(shot);
    SendKeys(user, "Return");
    ASSERT_TRUE(WaitWindowGone("New user")) << run.ErrorOutput();
    // Clicks reach the properties once their dialog is back in front.
    WaitUntilTakesInput(run, "Team properties");
  }

  // Opens the database from the tree: its password, then the logon of a database user, chosen
  // by typing its name's first letter in the user list.
  void OpenAs(ProgramRun& run, const std::string& main, const std::string& user,
              const std::string& password, const std::string& shot) {
    // The tree holds the database once it is filled, just after the first paint; the start's
    // own work after that paint is done once the window stands still.
    SettledScreenshot(shot + "-settling");
    const std::string asked = KeysUntilWindow(main, "Home Right", "Enter password");
    ASSERT_FALSE(asked.empty()) << run.ErrorOutput();
    Type(kPassword);
    SendKeys(asked, "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password")) << run.ErrorOutput();
    const std::string logon = WaitForWindow("User logon");
    ASSERT_FALSE(logon.empty()) << run.ErrorOutput();
    SendKeys(logon, "shift+Tab " + user.substr(0, 1) + " Tab");
    Type(password);
    Screenshot(shot);
    SendKeys(logon, "Return");
    ASSERT_TRUE(WaitWindowGone("User logon")) << run.ErrorOutput();
    // The title names the user.
    EXPECT_TRUE(WaitFor([&] { return WindowTitle(main) == "Pelorin - " + user; }, 10s))
        << WindowTitle(main);
  }

  // The whole scenario with the interface at `scale` (QT_SCALE_FACTOR).
  void Scenario(const std::string& scale);

  // Closes the selected database (Ctrl+F4).
  void CloseDatabase(const std::string& main) { SendKeys(main, "Home ctrl+F4"); }
};

void UsersRightsE2eTest::Scenario(const std::string& scale) {
  environment_["QT_SCALE_FACTOR"] = scale;
  RegisterDefaultCryptAlgorithms();
  std::filesystem::create_directories(Folder());
  {
    ProgramRun& run = Start();
    const std::string main = WaitForMainWindow(run);
    ASSERT_FALSE(main.empty());
    // The start's own work after the first paint is done once the window stands still.
    SettledScreenshot("00-started");

    // "Database > Create new...": the properties dialog of the new database.
    SendKeys(main, "alt+d n");
    const std::string properties = WaitForWindow("New database properties");
    ASSERT_FALSE(properties.empty()) << run.ErrorOutput();
    WaitUntilTakesInput(run, "New database properties");
    ClickAt(properties, kProperties, 345, 97);  // the password
    Type(kPassword);
    ClickAt(properties, kProperties, 345, 121);  // its retype
    Type(kPassword);
    ClickAt(properties, kProperties, 270, 67);  // the name
    Xdo("key --clearmodifiers ctrl+a");
    Type("Team");
    ASSERT_FALSE(WaitForWindow("Team properties").empty());
    Screenshot("01-general");
    const struct {
      int x;
      const char* name;
    } pages[] = {{170, "03-encryption"}, {255, "04-parameters"}, {331, "05-backup"}, {101, ""}};
    // The tabs take the size of their captions, not the dialog's scale.
    auto click_tab = [this, factor = std::stod(scale)](const std::string& window, int x) {
      Xdo("mousemove --window " + window + " " + std::to_string(static_cast<int>(x * factor)) +
          " " + std::to_string(static_cast<int>(19 * factor)) + " click 1");
    };
    for (const auto& page : pages) {
      click_tab(properties, page.x);
      if (*page.name != '\0') Screenshot(page.name);
    }
    // "boss" keeps every right; "viewer" keeps only "View passwords" (Administrator off first,
    // which gives the other boxes back, then every right but that one).
    AddUser(run, properties, "boss", kBossPassword, {}, "02a-boss");
    ASSERT_FALSE(HasFatalFailure());
    AddUser(run, properties, "viewer", kViewerPassword,
            {{37, 249},
             {37, 270},
             {37, 291},
             {37, 312},
             {222, 270},
             {222, 291},
             {222, 312},
             {408, 249},
             {408, 270}},
            "02b-viewer-with-only-view-passwords");
    ASSERT_FALSE(HasFatalFailure());
    // "Add group...": the group "Readers".
    ClickAt(properties, kProperties, 184, 240);
    const std::string group = WaitForWindow("New group");
    ASSERT_FALSE(group.empty()) << run.ErrorOutput();
    Type("Readers");
    Screenshot("02c-new-group");
    SendKeys(group, "Return");
    ASSERT_TRUE(WaitWindowGone("New group")) << run.ErrorOutput();
    WaitUntilTakesInput(run, "Team properties");
    Screenshot("02-users");
    // OK (Enter in the list would edit the user).
    ASSERT_TRUE(ClickUntilGone(run, properties, "Team properties", "OK")) << run.ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return !DatabaseFile().empty(); }, 10s)) << StateReport(run);

    // Two folders in the new database: "New Folder" names each in place.
    for (const char* name : {"Public", "Secret"}) {
      // The toolbar's "Create new folder" (the menus' way has a scenario of its own,
      // new_folder_from_menus_test.cpp).
      SendKeys(main, "Home");
      WaitForState(
          run,
          [](const std::string& report) {
            return HasLine(report, {"node \"Team\"", " selected"});
          },
          "the database is not selected");
      const std::string shown = StateReport(run);
      ASSERT_TRUE(ClickItem(
          main, LineWith(WindowPart(shown, "Pelorin"), {"button \"Create new folder\"", " at="})))
          << shown;
      WaitForLabelEditor(run, "New folder");
      Xdo("key --clearmodifiers ctrl+a");
      Type(name);
      SendKeys(main, "Return");
      // The shared database stores the name a moment later; a New Folder before that would
      // lose its own in-place edit.
      WaitForState(
          run,
          [&](const std::string& report) {
            return HasLine(report, {"node " + Quoted(name) + " "}) &&
                   !HasLine(report, {"edit ", " focus"});
          },
          std::string("the folder is not named ") + name);
    }
    // The creator may delete a folder (after a question).
    SendKeys(main, "Home Down Delete");
    const std::string box = WaitForWindow("Confirmation", 5s);
    ASSERT_FALSE(box.empty()) << run.ErrorOutput();
    SendKeys(box, "Escape");
    ASSERT_TRUE(WaitWindowGone("Confirmation"));

    // From now on a user logs on after the database is opened; the properties save it.
    SendKeys(main, "Home alt+Return");
    const std::string again = WaitForWindow("Team properties");
    ASSERT_FALSE(again.empty()) << run.ErrorOutput();
    WaitUntilTakesInput(run, "Team properties");
    click_tab(again, 101);
    ClickAt(again, kProperties, 22, 271);  // "Require user logon after database was opened"
    Screenshot("06-logon-required");
    ASSERT_TRUE(ClickUntilGone(run, again, "Team properties", "OK")) << run.ErrorOutput();
    // The default user lost its rights with that: the session turned read-only, and closing
    // asks to save (Yes).
    const auto written = std::filesystem::last_write_time(DatabaseFile());
    CloseDatabase(main);
    const std::string save = WaitForWindow("Confirmation", 5s);
    ASSERT_FALSE(save.empty()) << run.ErrorOutput();
    Screenshot("06b-save-question");
    SendKeys(save, "Return");
    ASSERT_TRUE(WaitWindowGone("Confirmation"));
    EXPECT_TRUE(
        WaitFor([&] { return std::filesystem::last_write_time(DatabaseFile()) != written; }, 10s));

    // The viewer: deleting asks nothing and does nothing; the properties show but OK is off.
    OpenAs(run, main, "viewer", kViewerPassword, "07-logon-as-viewer");
    ASSERT_FALSE(HasFatalFailure());
    // Delete on a folder, then Home: once the selection is back on the database, Delete was
    // handled and asked nothing.
    SendKeys(main, "Home Down Delete Home");
    const std::string after_delete = WaitForState(
        run,
        [](const std::string& r) {
          return HasLine(r, {"node \"Team", " selected"}) && HasLine(r, {"node \"Public\""});
        },
        "the selection did not come back to the database");
    EXPECT_FALSE(HasLine(after_delete, {"window \"Confirmation\""}))
        << "the viewer may not delete\n"
        << after_delete;
    SendKeys(main, "Home alt+Return");
    const std::string read_only = WaitForWindow("Team properties");
    ASSERT_FALSE(read_only.empty()) << run.ErrorOutput();
    WaitUntilTakesInput(run, "Team properties");
    // OK is disabled for the viewer: Return does nothing, and the dialog goes on to take keys
    // (Ctrl+Tab turns to its next page).
    const std::string shown = StateReport(run);
    EXPECT_TRUE(HasLine(WindowPart(shown, "Team properties"), {"button \"OK\"", " disabled"}))
        << shown;
    SendKeys(read_only, "Return ctrl+Tab");
    WaitForState(
        run,
        [](const std::string& r) {
          return HasLine(WindowPart(r, "Team properties"), {"tabs current=\"Users\""});
        },
        "the read-only properties did not stay open on their next page");
    Screenshot("08-read-only-properties");
    SendKeys(read_only, "Escape");
    ASSERT_TRUE(WaitWindowGone("Team properties"));
    Screenshot("09-viewer-tree-both-folders");
    EndsCleanly(run);
  }
  ASSERT_FALSE(HasFatalFailure());

  // What the dialogs stored; then the folder "Secret" gets permissions of its own that name
  // only the default user and boss.
  const std::string file = DatabaseFile();
  {
    TPwdBase base;
    base.SetFileName(file);
    base.Open(kPassword);
    ASSERT_EQ(base.GetItems()->Count(), 2);
    TPwdFolder* secret = nullptr;
    for (int32_t i = 0; i < base.GetItems()->Count(); ++i) {
      auto* folder = dynamic_cast<TPwdFolder*>(base.GetItems()->GetItem(i));
      if (folder != nullptr && folder->Name() == "Secret") secret = folder;
    }
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(base.RequireLogon());
    const TPwdBaseUser* viewer = base.Users().FindByName("viewer");
    const TPwdBaseUser* boss = base.Users().FindByName("boss");
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(viewer->Rights(), "V");
    EXPECT_NE(boss->Rights().find('A'), std::string::npos) << boss->Rights();
    const TPwdBaseUser* readers = base.Users().FindByName("Readers");
    ASSERT_NE(readers, nullptr);
    EXPECT_EQ(readers->Kind(), kUserKindDatabaseGroup);
    base.Login(boss->Guid());
    secret->SetInheritPermissions(false);
    secret->Permissions()->Clear();
    secret->Permissions()->AddNew(base.Users().GetItem(0)->Guid(), "", "");
    secret->Permissions()->AddNew(boss->Guid(), "", "");
    base.Save();
    base.Close();
  }

  // boss's tree lists both folders; the viewer's "Public" only.
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  OpenAs(run, main, "boss", kBossPassword, "10-logon-as-boss");
  ASSERT_FALSE(HasFatalFailure());
  SendKeys(main, "Home");
  WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"node \"Public\""}) && HasLine(r, {"node \"Secret\""});
      },
      "boss does not see both folders");
  Screenshot("11-boss-sees-both");
  CloseDatabase(main);
  WaitForState(
      run, [](const std::string& r) { return !HasLine(r, {"node \"Public\""}); },
      "the database was not closed");
  OpenAs(run, main, "viewer", kViewerPassword, "12-logon-as-viewer");
  ASSERT_FALSE(HasFatalFailure());
  SendKeys(main, "Home");
  const std::string viewer = WaitForState(
      run, [](const std::string& r) { return HasLine(r, {"node \"Public\""}); },
      "the viewer does not see the public folder");
  Screenshot("13-viewer-sees-public-only");
  EXPECT_FALSE(HasLine(viewer, {"node \"Secret\""})) << viewer;
  EndsCleanly(run);
}

TEST_F(UsersRightsE2eTest, AUserWhoMayOnlyViewCannotEditAndDoesNotSeeAFolderLeftOut) {
  Scenario("1");
}

TEST_F(UsersRightsE2eTest, TheSameAtOneAndAHalfTimesTheSize) { Scenario("1.5"); }

}  // namespace
}  // namespace pelorin::e2e
