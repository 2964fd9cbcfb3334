// The logon to a database with several users: after the database password the logon dialog
// comes up, a wrong password is refused, and a database user logs on with its own password.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "crypto/password_digest.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/pwd_users.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

constexpr const char* kDatabasePassword = "e2e password";

// The xdotool key names that type `text` (letters, digits, space and "-"), then Return.
std::string TypedAndReturn(const std::string& text) {
  std::string keys;
  for (const char c : text) {
    keys += c == ' ' ? "space" : c == '-' ? "minus" : std::string(1, c);
    keys += ' ';
  }
  return keys + "Return";
}

class LogonE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // "Team": a folder, logon required, the default user and two database users.
  void WriteTeamDatabase() {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kDatabasePassword);
    base.SetName("Team");
    base.SetRequireLogon(true);
    AddFolder(base.GetItems(), "Mail accounts");
    for (const auto& [name, password] : {std::pair{"alice", "Alice-pw-1"}, {"bob", "Bob-pw-2"}}) {
      TPwdBaseUser* user = base.Users().AddNew();
      user->SetName(name);
      user->SetRights("V");
      user->SetPassword(Sha1Digest(password));
    }
    base.Save();
    base.Close();
  }

  // The user settings (registry file) of the run, as text.
  std::string UserSettings() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ + "/config")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::stringstream content;
      content << in.rdbuf();
      text += content.str();
    }
    return text;
  }

  void LogOnAsDatabaseUser(const std::string& shot_prefix) {
    WriteTeamDatabase();
    ProgramRun& run = Start();
    const std::string window = WaitForMainWindow(run);
    ASSERT_FALSE(window.empty());

    // Ctrl+O opens the selected database once the tree, filled after the first paint, holds it.
    const std::string password = KeysUntilWindow(window, "ctrl+o", "Enter password");
    ASSERT_FALSE(password.empty()) << run.ErrorOutput();
    Screenshot(shot_prefix + "-0-password-dialog");
    SendKeys(password, TypedAndReturn(kDatabasePassword));

    // The first user in the list is chosen; the focus is in the password box.
    std::string logon = WaitForWindow("User logon");
    ASSERT_FALSE(logon.empty()) << run.ErrorOutput();
    Screenshot(shot_prefix + "-1-logon-dialog");
    // The whole dialog is on the screen, centred, not cut at its right edge.
    const Geometry g = WindowGeometry(logon);
    EXPECT_GT(g.x, 0);
    EXPECT_GE(g.width, 356);
    SendKeys(logon, TypedAndReturn("Wrong-pw"));
    const std::string error = WaitForWindow("Error");
    ASSERT_FALSE(error.empty()) << "a wrong password is refused";
    Screenshot(shot_prefix + "-2-wrong-password");
    SendKeys(error, "Return");
    ASSERT_TRUE(WaitWindowGone("Error"));

    logon = WaitForWindow("User logon");
    ASSERT_FALSE(logon.empty());
    SendKeys(logon, TypedAndReturn("Alice-pw-1"));
    ASSERT_TRUE(WaitWindowGone("User logon"));
    // The logon is remembered for the database under the user's name.
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::string settings = UserSettings();
          return settings.find("RecentLogins") != std::string::npos &&
                 settings.find("alice") != std::string::npos;
        },
        10s))
        << UserSettings();
    EXPECT_TRUE(WaitFor([&] { return WaitForWindow("Error", 100ms).empty(); }, 2s));
    Screenshot(shot_prefix + "-3-logged-on");
    EndsCleanly(run);
  }
};

TEST_F(LogonE2eTest, ADatabaseUserLogsOnWithItsPassword) { LogOnAsDatabaseUser("logon"); }

TEST_F(LogonE2eTest, TheLogonDialogAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  LogOnAsDatabaseUser("logon-1.5x");
}

}  // namespace
}  // namespace pelorin::e2e
