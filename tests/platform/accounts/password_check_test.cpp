#include "platform/accounts/password_check.h"

#include <gtest/gtest.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/accounts/accounts.h"
#include "platform/support/accounts_test_support.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using test::AccountWorld;
using test::RunInAccountWorld;

const std::string kHost = test::kWorldHost;

// The standard accounts with PAM services for them: "pelorin" over pam_matrix and its password
// file, the others over the tests' own module (accounts_pam_module/).
AccountWorld PamWorld() {
  AccountWorld world = test::StandardAccountWorld();
  world.files = {{"passdb",
                  "alice:Secret-1:pelorin\n"
                  "bob:Bob-pw:elsewhere\n"
                  "alias:Alias-pw:pelorin\n"}};
  const std::string matrix = "@PAM_MATRIX@ passdb=@WORLD@/passdb";
  const auto module = [](const std::string& auth, const std::string& acct = "") {
    return "auth required @TEST_MODULE@ " + auth + "\naccount required @TEST_MODULE@ " + acct +
           "\n";
  };
  world.pam_services = {
      {"pelorin", "auth required " + matrix + "\naccount required " + matrix + "\n"},
      {"plain", module("password=pw")},
      {"chatty", module("password=pw info")},
      {"second", module("password=pw second_prompt conv_failure=auth_err")},
      {"second-conv", module("password=pw second_prompt")},
      {"visible", module("password=pw echo conv_failure=auth_err")},
      {"expired", module("password=pw", "acct=acct_expired")},
      {"must-change", module("password=pw", "acct=new_authtok_reqd")},
      {"pw-expired", module("password=pw", "acct=authtok_expired")},
      {"denied", module("password=pw", "acct=perm_denied")},
      {"acct-auth-err", module("password=pw", "acct=auth_err")},
      {"max-tries", module("auth=maxtries")},
      {"unavailable", module("auth=authinfo_unavail")},
      {"no-creds", module("auth=cred_insufficient")},
      {"service-error", module("password=pw auth=service_err")},
      {"system-error", module("auth=system_err")},
      {"unknown-user", module("auth=user_unknown")},
      {"switch-user", module("password=pw set_user=bob")},
      {"same-uid", module("password=pw set_user=alias")},
      {"missing-module",
       "auth required /nonexistent/pam_gone.so\naccount required "
       "/nonexistent/pam_gone.so\n"},
      {"permit", "auth required pam_permit.so\naccount required pam_permit.so\n"},
      {"recorded",
       "auth required @TEST_MODULE@ password=pw record=@WORLD@/calls\n"
       "account required @TEST_MODULE@ record=@WORLD@/calls\n"
       "session required @TEST_MODULE@ record=@WORLD@/calls\n"},
  };
  return world;
}

struct Case {
  std::string service;
  std::string account;
  std::string password;
  uint32_t code;
};

void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " " + c.account + " [" + c.password + "]");
    const AccountStatus status = CheckWindowsPassword(c.account, c.password, {c.service});
    EXPECT_EQ(status.code, c.code) << status.message;
    EXPECT_EQ(status.ok(), status.message.empty());
  }
}

TEST(PasswordCheck, RightAndWrongPasswordsThroughPamMatrix) {
  if (!RunInAccountWorld(PamWorld())) return;
  const std::string alice = kHost + "\\alice";
  CheckCases({
      {"pelorin", alice, "Secret-1", kErrorSuccess},
      {"pelorin", "TESTHOST\\alice", "Secret-1", kErrorSuccess},
      {"pelorin", "\\alice", "Secret-1", kErrorSuccess},
      {"pelorin", alice, "secret-1", kErrorLogonFailure},
      {"pelorin", alice, "Secret-1 ", kErrorLogonFailure},
      {"pelorin", kHost + "\\nobody-here", "Secret-1", kErrorLogonFailure},
      {"pelorin", kHost + "\\ALICE", "Secret-1", kErrorLogonFailure},
  });
}

// The refusals made before PAM is asked.
TEST(PasswordCheck, RefusesBadInputBeforeAskingPam) {
  if (!RunInAccountWorld(PamWorld())) return;
  const std::string alice = kHost + "\\alice";
  CheckCases({
      // No "\": the whole text is no account name of the form asked.
      {"pelorin", "alice", "Secret-1", kErrorLogonFailure},
      {"pelorin", kHost + "\\", "Secret-1", kErrorLogonFailure},
      {"pelorin", "\\", "Secret-1", kErrorLogonFailure},
      // Empty passwords are refused even though a module might let them through.
      {"permit", alice, "", kErrorLogonFailure},
      // PAM sees a C string: the password would be checked cut at the NUL.
      {"pelorin", alice, std::string("Secret-1\0tail", 13), kErrorLogonFailure},
      {"pelorin", "OTHER\\alice", "Secret-1", kErrorNoSuchDomain},
      {"pelorin", kHost + ".example.org\\alice", "Secret-1", kErrorNoSuchDomain},
      {"pelorin", kHost + std::string("\\alice\0x", 8), "Secret-1", kErrorInvalidAccountName},
      {"pelorin",
       kHost + "\\ali\x01"
               "ce",
       "Secret-1", kErrorInvalidAccountName},
      {"pelorin", kHost + "\\" + std::string(300, 'a'), "Secret-1", kErrorInvalidAccountName},
      // Characters that mean something to other lookups are plain here and name no account.
      {"pelorin", kHost + "\\*", "Secret-1", kErrorLogonFailure},
      {"pelorin", kHost + "\\(alice)", "Secret-1", kErrorLogonFailure},
      {"pelorin", kHost + "\\alice\\x", "Secret-1", kErrorLogonFailure},
  });
}

TEST(PasswordCheck, AccountStatesGiveTheirOwnCodes) {
  if (!RunInAccountWorld(PamWorld())) return;
  const std::string alice = kHost + "\\alice";
  CheckCases({
      {"plain", alice, "pw", kErrorSuccess},
      {"plain", alice, "wrong", kErrorLogonFailure},
      {"chatty", alice, "pw", kErrorSuccess},
      {"expired", alice, "pw", kErrorAccountExpired},
      {"must-change", alice, "pw", kErrorPasswordMustChange},
      {"pw-expired", alice, "pw", kErrorPasswordExpired},
      {"denied", alice, "pw", kErrorAccountRestriction},
      {"acct-auth-err", alice, "pw", kErrorAccountRestriction},
      {"max-tries", alice, "pw", kErrorAccountLockedOut},
      {"unknown-user", alice, "pw", kErrorLogonFailure},
      // The wrong password still comes first.
      {"expired", alice, "wrong", kErrorLogonFailure},
  });
}

// A second prompt (a one-time code) or a visible prompt is not answered, and the failure it
// causes is no wrong password, whichever code the module gives for it.
TEST(PasswordCheck, FurtherPromptsAreRefusedAsUnsupported) {
  if (!RunInAccountWorld(PamWorld())) return;
  const std::string alice = kHost + "\\alice";
  CheckCases({
      {"second", alice, "pw", kErrorNotSupported},
      {"second-conv", alice, "pw", kErrorNotSupported},
      {"visible", alice, "pw", kErrorNotSupported},
      // A wrong password fails before the second prompt.
      {"second", alice, "wrong", kErrorLogonFailure},
  });
}

// A missing or broken PAM set-up is never reported as a wrong password.
TEST(PasswordCheck, BrokenSetUpIsNoWrongPassword) {
  if (!RunInAccountWorld(PamWorld())) return;
  const std::string alice = kHost + "\\alice";
  for (const std::string service :
       {"no-such-service", "missing-module", "service-error", "system-error"}) {
    SCOPED_TRACE(service);
    const AccountStatus status = CheckWindowsPassword(alice, "pw", {service});
    EXPECT_EQ(status.code, kErrorNoSuchPackage) << status.message;
    EXPECT_NE(status.message.find("\"" + service + "\""), std::string::npos) << status.message;
  }
  for (const std::string service : {"unavailable", "no-creds"}) {
    SCOPED_TRACE(service);
    EXPECT_EQ(CheckWindowsPassword(alice, "pw", {service}).code, kErrorNoLogonServers);
  }
  // A stack that lets everyone in without asking has checked no password.
  const AccountStatus permit = CheckWindowsPassword(alice, "anything", {"permit"});
  EXPECT_EQ(permit.code, kErrorNoSuchPackage) << permit.message;
}

// After success PAM's user must still be the account asked for: another account is refused, a
// second name of the same uid is the same account.
TEST(PasswordCheck, ChecksTheIdentityPamEndedWith) {
  if (!RunInAccountWorld(PamWorld())) return;
  CheckCases({
      {"switch-user", kHost + "\\alice", "pw", kErrorLogonFailure},
      {"switch-user", kHost + "\\bob", "pw", kErrorSuccess},
      {"same-uid", kHost + "\\alice", "pw", kErrorSuccess},
      {"same-uid", kHost + "\\carol", "pw", kErrorLogonFailure},
  });
}

// Only the authentication and account steps run, both with PAM_DISALLOW_NULL_AUTHTOK; no
// credentials, no session.
TEST(PasswordCheck, RunsOnlyAuthenticationAndAccountSteps) {
  if (!RunInAccountWorld(PamWorld())) return;
  ASSERT_TRUE(CheckWindowsPassword(kHost + "\\alice", "pw", {"recorded"}).ok());
  std::ifstream calls(test::AccountWorldFolder() + "/calls");
  std::stringstream text;
  text << calls.rdbuf();
  EXPECT_EQ(text.str(), "authenticate flags=" + std::to_string(PAM_DISALLOW_NULL_AUTHTOK) +
                            "\nacct_mgmt flags=" + std::to_string(PAM_DISALLOW_NULL_AUTHTOK) +
                            "\n");
}

TEST(PasswordCheck, ServiceFallsBackToLogin) {
  const fs::path folder = fs::temp_directory_path() / ("pelorin-pam-" + std::to_string(getpid()));
  fs::create_directories(folder / "empty");
  fs::create_directories(folder / "with");
  std::ofstream(folder / "with" / "pelorin") << "@include common-auth\n";
  fs::create_directories(folder / "dir" / "pelorin");  // a folder of that name is no service
  EXPECT_EQ(DefaultPamService({(folder / "empty").string()}), "login");
  EXPECT_EQ(DefaultPamService({(folder / "dir").string()}), "login");
  EXPECT_EQ(DefaultPamService({(folder / "empty").string(), (folder / "with").string()}),
            "pelorin");
  EXPECT_EQ(DefaultPamService({}), "login");
  fs::remove_all(folder);
}

TEST(PasswordCheckAsRoot, RealAccountThroughTheShippedService) {
  if (getuid() != 0) {
    GTEST_SKIP() << "needs root: creates a local account with useradd and chpasswd";
  }
  if (!fs::exists("/etc/pam.d/common-auth") || !fs::exists("/etc/pam.d/common-account")) {
    GTEST_SKIP() << "the system has no common-auth and common-account PAM files";
  }
  static std::unique_ptr<test::RealAccount> account;  // made by the parent, used by the child
  if (std::getenv("PELORIN_ACCOUNT_WORLD") == nullptr) {
    account = std::make_unique<test::RealAccount>("pltest");
    ASSERT_TRUE(account->created()) << "useradd or chpasswd failed";
    setenv("PELORIN_REAL_ACCOUNT", account->name().c_str(), 1);
  }
  const bool child = RunInAccountWorld(test::ShippedServiceWorld());
  if (!child) {
    unsetenv("PELORIN_REAL_ACCOUNT");
    account.reset();
    return;
  }
  const std::string name = std::getenv("PELORIN_REAL_ACCOUNT");
  const std::string qualified = LocalAccountDomain() + "\\" + name;
  const AccountLookup lookup = LookupAccountKind(qualified);
  ASSERT_EQ(lookup.kind, AccountKind::kUser);
  EXPECT_EQ(SidToAccountName(lookup.sid).name, qualified);
  const std::vector<std::string> groups = GetAccountGroups(qualified);
  EXPECT_EQ(groups, std::vector<std::string>{name});

  EXPECT_EQ(CheckWindowsPassword(qualified, test::RealAccount::kPassword, {"pelorin"}).code,
            kErrorSuccess);
  EXPECT_EQ(CheckWindowsPassword(qualified, "Wrong-Pw", {"pelorin"}).code, kErrorLogonFailure);
  EXPECT_EQ(CheckWindowsPassword(qualified, "", {"pelorin"}).code, kErrorLogonFailure);

  // The account has expired: the password is right, the account may not log on. Debian's
  // common-account turns pam_unix's "expired" into pam_deny's refusal; pam_unix's own message
  // says why.
  ASSERT_EQ(test::RunPlainCommand({"chage", "-E", "0", name}), 0);
  const AccountStatus expired =
      CheckWindowsPassword(qualified, test::RealAccount::kPassword, {"pelorin"});
  EXPECT_TRUE(expired.code == kErrorAccountRestriction || expired.code == kErrorAccountExpired)
      << expired.code;
  EXPECT_NE(expired.message.find("expired"), std::string::npos) << expired.message;
  ASSERT_EQ(test::RunPlainCommand({"chage", "-E", "-1", name}), 0);
  // A password that must be changed first.
  ASSERT_EQ(test::RunPlainCommand({"chage", "-d", "0", name}), 0);
  EXPECT_EQ(CheckWindowsPassword(qualified, test::RealAccount::kPassword, {"pelorin"}).code,
            kErrorPasswordMustChange);
  ASSERT_EQ(test::RunPlainCommand({"chage", "-d", "-1", name}), 0);
  // A locked account: pam_unix cannot tell it from a wrong password.
  ASSERT_EQ(test::RunPlainCommand({"usermod", "-L", name}), 0);
  EXPECT_EQ(CheckWindowsPassword(qualified, test::RealAccount::kPassword, {"pelorin"}).code,
            kErrorLogonFailure);
}

}  // namespace
}  // namespace pelorin
