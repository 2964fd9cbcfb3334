// The database properties after an OK they refused: a user added with "Administrator" unticked,
// logon required, and OK refused for want of an administrator. A second user added then starts
// with the default user's rights as the first did (every right), and once logon is no longer
// required OK stores the default user with the rights and the enabled state it had. At 1x and
// 1.5x.
#include <functional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";
const std::string kLogon = "Require user logon after database was opened";

class PropertiesRefusedOkTest : public ScaledE2eTest {
 protected:
  std::string File() const { return root_ + "/data/pelorin/Bases/RJV1.dat"; }

  // The report's lines of the window with this caption, once `condition` holds for them.
  std::string WaitForWindowState(ProgramRun& run, const std::string& caption,
                                 const std::function<bool(const std::string&)>& condition,
                                 const std::string& what) {
    return WindowPart(
        WaitForState(
            run, [&](const std::string& r) { return condition(WindowPart(r, caption)); }, what),
        caption);
  }

  // Clicks the item of the window's report line with these parts.
  void Click(ProgramRun& run, const std::string& window, const std::string& caption,
             const std::vector<std::string>& parts) {
    const std::string part = WindowPart(StateReport(run), caption);
    EXPECT_TRUE(ClickItem(window, LineWith(part, parts))) << parts.front() << "\n" << part;
  }

  // "Add..." on the users page: the new user's editor, what its rights boxes show as it opens
  // (the ticked captions of "Administrator", "Insert data" and "View passwords", each followed by
  // ";"), the name and password typed, "Administrator" clicked when `untick_administrator`, OK.
  std::string AddUser(ProgramRun& run, const std::string& properties, const std::string& name,
                      bool untick_administrator, const std::string& shot) {
    Click(run, properties, "Vault properties", {"button \"Add...\""});
    const std::string user = WaitForWindow("New user");
    EXPECT_FALSE(user.empty()) << run.ErrorOutput();
    if (user.empty()) return {};
    WaitUntilTakesInput(run, "New user");
    const std::string opened = WindowPart(StateReport(run), "New user");
    std::string ticked;
    for (const char* right : {"Administrator", "Insert data", "View passwords"}) {
      if (HasLine(opened, {"check \"" + std::string(right) + "\" checked"})) {
        ticked += std::string(right) + ";";
      }
    }
    SendKeys(user, Typed(name));
    for (const char* edit : {"name=PasswordEdit", "name=RetypeEdit"}) {
      Click(run, user, "New user", {edit});
      SendKeys(user, Typed("pw " + name));
    }
    if (untick_administrator) {
      Click(run, user, "New user", {"check \"Administrator\""});
      WaitForWindowState(
          run, "New user",
          [](const std::string& w) {
            return HasLine(w, {"check \"Administrator\""}) &&
                   !HasLine(w, {"check \"Administrator\" checked"});
          },
          "Administrator unticked");
    }
    ScaledShot(shot);
    SendKeys(user, "Return");
    EXPECT_TRUE(WaitWindowGone("New user")) << run.ErrorOutput();
    WaitUntilTakesInput(run, "Vault properties");
    return ticked;
  }
};

TEST_P(PropertiesRefusedOkTest, ARefusedOkLeavesTheDefaultUserAsItWas) {
  {
    // Shared (concurrent write access): the properties' OK saves the database at once.
    TPwdBase base;
    BeginDatabase(base, File(), kPassword, "Vault");
    base.SetConcurrentWrite(true);
    AddFolder(base.GetItems(), "Mail");
    base.Save();
  }
  ProgramRun* started = nullptr;
  const std::string main = StartMainWindow(started);
  ASSERT_FALSE(main.empty());
  ProgramRun& run = *started;
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  SendKeys(main, "Home alt+Return");
  const std::string properties = WaitForWindow("Vault properties");
  ASSERT_FALSE(properties.empty()) << run.ErrorOutput();
  WaitUntilTakesInput(run, "Vault properties");
  SendKeys(properties, "ctrl+Tab");
  WaitForWindowState(
      run, "Vault properties",
      [](const std::string& w) { return HasLine(w, {"tabs current=\"Users\""}); },
      "the users page");

  const std::string first = AddUser(run, properties, "first", true, "first-user");
  EXPECT_EQ(first, "Administrator;Insert data;View passwords;");

  // Logon required and OK: refused, there is no administrator.
  Click(run, properties, "Vault properties", {"check \"" + kLogon + "\""});
  WaitForWindowState(
      run, "Vault properties",
      [](const std::string& w) { return HasLine(w, {"check \"" + kLogon + "\" checked"}); },
      "logon required");
  Click(run, properties, "Vault properties", {"button \"OK\""});
  const std::string error = WaitForWindow("Error");
  ASSERT_FALSE(error.empty()) << run.ErrorOutput();
  WaitUntilTakesInput(run, "Error");
  EXPECT_TRUE(HasLine(WindowPart(StateReport(run), "Error"),
                      {"You defined no user with Administrator privilege."}));
  ScaledShot("refused");
  SendKeys(error, "Return");
  ASSERT_TRUE(WaitWindowGone("Error"));
  WaitUntilTakesInput(run, "Vault properties");

  // The next new user starts from the default user's rights, as the first did.
  const std::string second = AddUser(run, properties, "second", false, "second-user");
  EXPECT_EQ(second, first);

  // Logon no longer required: OK stores the users.
  Click(run, properties, "Vault properties", {"check \"" + kLogon + "\""});
  WaitForWindowState(
      run, "Vault properties",
      [](const std::string& w) {
        return HasLine(w, {"check \"" + kLogon + "\""}) &&
               !HasLine(w, {"check \"" + kLogon + "\" checked"});
      },
      "logon no longer required");
  ScaledShot("users-before-ok");
  Click(run, properties, "Vault properties", {"button \"OK\""});
  ASSERT_TRUE(WaitWindowGone("Vault properties")) << run.ErrorOutput();

  // The file: the default user has every right and is enabled; the users as they were made.
  std::string found;
  EXPECT_TRUE(WaitFor(
      [&] {
        try {
          TPwdBase base;
          base.SetFileName(File());
          base.Open(kPassword);
          const TPwdBaseUsersList& users = base.Users();
          const TPwdBaseUser* made_first = users.FindByName("first");
          const TPwdBaseUser* made_second = users.FindByName("second");
          found = users.Count() == 0 ? "no users"
                                     : "default '" + users.GetItem(0)->Rights() + "' " +
                                           (users.GetItem(0)->Enabled() ? "enabled" : "disabled");
          if (made_first != nullptr) found += ", first '" + made_first->Rights() + "'";
          if (made_second != nullptr) found += ", second '" + made_second->Rights() + "'";
          base.Close();
        } catch (const std::exception& e) {
          found = e.what();
        }
        return found == "default '' enabled, first 'IUDVMPLSF', second 'AIUDVMPLSF'";
      },
      10s))
      << found;
  EndsCleanly(run);
}

INSTANTIATE_TEST_SUITE_P(Scales, PropertiesRefusedOkTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
