/*
 * Exercises the checks behind the OK button of the database properties dialog, without opening a
 * window. Each table row fills a PropertiesOkInput, and for the user tests a fresh user list, then
 * calls CheckPropertiesOk with a callback that plays the user answering the question boxes. The
 * returned outcome, and where it matters the user list itself, is compared with the row. The order
 * of the steps shows through the rows: name and password, then users, then the location question,
 * and the default user's rights change only once all of them have passed. The last test covers two
 * small helpers for encryption algorithms.
 */
#include "editors/database_properties/properties_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "database/users/pwd_users.h"
#include "editors/users/user_entry_store.h"
#include "gui/dialogs/message_box.h"

namespace pelorin::editors {
namespace {

// Rows become list entries in the order they are written, and the first one plays the default
// user, so the order of a case's users matters.
struct UserRow {
  uint8_t kind;
  const char* rights;
};

// One press of OK and the outcome it must give. An accepted row expects the General page and no
// focus, while a refused row names the page to turn to and, for a name or password fault, the edit
// to focus.
struct OkCase {
  const char* what;
  const char* name;
  const char* password;
  const char* retype;
  std::vector<UserRow> users;
  bool require_logon;
  int warning_answer;  // the answer to the missing built-in administrator question
  bool accepted;
  const char* error;
  PropertiesPage page;
  PropertiesFocus focus;
  // Whether the administrator question must have been asked. It is separate from accepted because
  // a Yes lets OK through and a No stops it, yet both have warned.
  bool warned;
};

constexpr UserRow kDefaultUser{kUserKindDatabaseUser, ""};
// Same values as kViewer; it stands first in a list so that the default user does not supply the
// administrator, leaving that to the entry after it.
constexpr UserRow kLoggedOffDefault{kUserKindDatabaseUser, "V"};
constexpr UserRow kAdminUser{kUserKindDatabaseUser, "A"};
// A group with administrator rights does not count as an administrator user: with only this entry
// beside a viewer, OK is refused outright and no question is asked.
constexpr UserRow kAdminGroup{kUserKindDatabaseGroup, "A"};
// A Windows user can be the administrator, but with no database user in that role the check asks
// for confirmation first, so the result depends on warning_answer.
constexpr UserRow kAdminWindowsUser{kUserKindWindowsUser, ""};
constexpr UserRow kViewer{kUserKindDatabaseUser, "V"};

const PropertiesPage kGeneral = PropertiesPage::General;
const PropertiesPage kUsers = PropertiesPage::Users;
// Goes with accepted rows and also with refusals on the Users page, which turn the page without
// choosing a control.
const PropertiesFocus kNoFocus = PropertiesFocus::None;

TEST(PropertiesChecksTest, OkStepsRefuseInOrderWithTheirMessages) {
  const std::vector<OkCase> cases = {
      {"blank name",
       "  ",
       "******",
       "",
       {kDefaultUser},
       false,
       IDYES,
       false,
       "Please enter database name.",
       kGeneral,
       PropertiesFocus::NameEdit,
       false},
      {"blank name before a bad password",
       "",
       "a",
       "b",
       {},
       false,
       IDYES,
       false,
       "Please enter database name.",
       kGeneral,
       PropertiesFocus::NameEdit,
       false},
      {"kept password skips every password check",
       "Db",
       "******",
       "",
       {},
       false,
       IDYES,
       true,
       "",
       kGeneral,
       kNoFocus,
       false},
      {"retype differs",
       "Db",
       "abcdefgh",
       "abcdefgH",
       {},
       false,
       IDYES,
       false,
       "Passwords do not match. Please enter passwords again.",
       kGeneral,
       PropertiesFocus::PasswordEdit,
       false},
      {"empty password",
       "Db",
       "",
       "",
       {},
       false,
       IDYES,
       false,
       "You cannot use empty password.",
       kGeneral,
       PropertiesFocus::PasswordEdit,
       false},
      {"one short of the minimum",
       "Db",
       "abcdefg",
       "abcdefg",
       {},
       false,
       IDYES,
       false,
       "Password must be at least 8 characters in length.",
       kGeneral,
       PropertiesFocus::PasswordEdit,
       false},
      // Characters are counted, not bytes: four Cyrillic letters are eight bytes.
      {"four letters of two bytes each",
       "Db",
       "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE",
       "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE",
       {},
       false,
       IDYES,
       false,
       "Password must be at least 8 characters in length.",
       kGeneral,
       PropertiesFocus::PasswordEdit,
       false},
      {"eight letters of two bytes each",
       "Db",
       "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xBE\xD0\xBA",
       "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xBE\xD0\xBA",
       {},
       false,
       IDYES,
       true,
       "",
       kGeneral,
       kNoFocus,
       false},
      {"exactly the minimum",
       "Db",
       "abcdefgh",
       "abcdefgh",
       {},
       false,
       IDYES,
       true,
       "",
       kGeneral,
       kNoFocus,
       false},
      {"a single viewer entry gets all rights",
       "Db",
       "******",
       "",
       {kViewer},
       false,
       IDNO,
       true,
       "",
       kGeneral,
       kNoFocus,
       false},
      {"only a group administrates",
       "Db",
       "******",
       "",
       {kLoggedOffDefault, kAdminGroup},
       false,
       IDYES,
       false,
       "You defined no user with Administrator privilege.",
       kUsers,
       kNoFocus,
       false},
      {"required logon takes the default user's rights",
       "Db",
       "******",
       "",
       {kDefaultUser, kViewer},
       true,
       IDYES,
       false,
       "You defined no user with Administrator privilege.",
       kUsers,
       kNoFocus,
       false},
      {"only a Windows administrator, answered Yes",
       "Db",
       "******",
       "",
       {kLoggedOffDefault, kAdminWindowsUser},
       false,
       IDYES,
       true,
       "",
       kGeneral,
       kNoFocus,
       true},
      {"only a Windows administrator, answered No",
       "Db",
       "******",
       "",
       {kLoggedOffDefault, kAdminWindowsUser},
       false,
       IDNO,
       false,
       "",
       kUsers,
       kNoFocus,
       true},
      {"built-in administrator",
       "Db",
       "******",
       "",
       {kLoggedOffDefault, kAdminUser},
       true,
       IDNO,
       true,
       "",
       kGeneral,
       kNoFocus,
       false},
      {"default user with empty rights administrates",
       "Db",
       "******",
       "",
       {kDefaultUser, kViewer},
       false,
       IDNO,
       true,
       "",
       kGeneral,
       kNoFocus,
       false},
  };
  // Rows that expect no question still carry an answer. Where that answer is IDNO, as for the
  // single viewer entry, a question asked by mistake would also turn the expected acceptance into
  // a refusal.
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is rebuilt for each row because an accepted OK may rewrite the default user's
    // rights, which would leak into the next case.
    TPwdBaseUsersList users(nullptr);
    for (const UserRow& row : c.users) {
      TPwdBaseUser* user = users.AddNew();
      user->SetKind(row.kind);
      user->SetRights(row.rights);
    }
    PropertiesOkInput input;
    input.name = c.name;
    input.password = c.password;
    input.retype = c.retype;
    input.require_logon = c.require_logon;
    input.users = &users;
    // A new database is never asked about its location, so the administrator question is the one
    // question these rows can meet.
    input.is_new = true;
    input.copies_text = "5";
    input.seconds_text = "300";
    bool warned = false;
    const PropertiesOkOutcome outcome =
        CheckPropertiesOk(input, [&](PropertiesQuestion question, const std::string& text) {
          // Fails the row if a different question arrives, so warned cannot be set by the wrong
          // one.
          EXPECT_EQ(question, PropertiesQuestion::NoBuiltInAdministrator);
          EXPECT_NE(text.find("Continue?"), std::string::npos);
          warned = true;
          return c.warning_answer;
        });
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.page, c.page);
    // Page and focus are checked on accepted rows too, so a passed OK must not leave a stray page
    // turn or focus request behind.
    EXPECT_EQ(outcome.focus, c.focus);
    EXPECT_EQ(warned, c.warned);
  }
}

// The users step gives the default user its rights only for a confirmed OK: refused by the
// users step itself, by the warning or at the location question, the default user keeps the
// rights and the enabled state it had, so a later OK (or a new user, which starts from the
// default user's rights) never meets a change the user did not choose.
TEST(PropertiesChecksTest, UsersStepChangesTheDefaultUserOnlyWhenOkIsAccepted) {
  // One OK with the default user's state before and after it. A refused row expects the same
  // rights and enabled state it started with.
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, std::string>> users;  // kind and rights, the default first
    bool require_logon;
    bool default_enabled;  // as the logon box's click left it
    int warning_answer;
    int location_answer;  // 0: the location did not change
    bool accepted;
    std::string default_rights;  // afterwards
    bool default_enabled_after;
  };
  const uint8_t kUser = kUserKindDatabaseUser;
  const uint8_t kWindows = kUserKindWindowsUser;
  // The refused rows leave at different points: the users step, its warning, and the location
  // question that follows. Compare the accepted ones: with logon required, "IUDV" beside an
  // administrator becomes "-"; without logon and with two entries, "IUDV" stays as it was.
  const Case cases[] = {
      {"no administrator once logon is required",
       {{kUser, "IUDV"}, {kUser, "V"}},
       true,
       false,
       IDYES,
       0,
       false,
       "IUDV",
       false},
      {"the warning answered No",
       {{kUser, "IUDV"}, {kWindows, "A"}},
       true,
       false,
       IDNO,
       0,
       false,
       "IUDV",
       false},
      {"Cancel at the location question",
       {{kUser, ""}, {kUser, "A"}},
       true,
       false,
       IDYES,
       IDCANCEL,
       false,
       "",
       false},
      {"Cancel at the location question, one entry",
       {{kUser, "-"}},
       false,
       true,
       IDYES,
       IDCANCEL,
       false,
       "-",
       true},
      {"accepted with logon required",
       {{kUser, "IUDV"}, {kUser, "A"}},
       true,
       false,
       IDYES,
       0,
       true,
       "-",
       false},
      {"accepted with one entry", {{kUser, "-"}}, false, true, IDYES, 0, true, "", true},
      {"accepted without logon",
       {{kUser, "IUDV"}, {kUser, "A"}},
       false,
       true,
       IDYES,
       0,
       true,
       "IUDV",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPwdBaseUsersList users(nullptr);
    for (const auto& [kind, rights] : c.users) {
      TPwdBaseUser* user = users.AddNew();
      user->SetKind(kind);
      user->SetRights(rights);
    }
    // Item 0 is the default user. Its enabled state is set after the loop, once the entry exists,
    // and is seeded here because the dialog's logon box changes it before OK is pressed.
    users.GetItem(0)->SetEnabled(c.default_enabled);
    PropertiesOkInput input;
    // The surrounding blanks must be gone from outcome.name. That is expected on refused rows as
    // well, so the name has to be trimmed before the users step can stop the check.
    input.name = "  Db ";
    // The mask stands for an unchanged password and skips the password checks, so each row gets as
    // far as the users step.
    input.password = kKeptPasswordMask;
    input.require_logon = c.require_logon;
    input.users = &users;
    // The location answer also decides the setup. With 0 the database is new and its path
    // unchanged, so nothing is asked; with IDCANCEL it is an existing one moved from /bases to
    // /elsewhere, which brings up the question.
    input.is_new = c.location_answer == 0;
    input.initial_file_name = "/bases/RJV1.dat";
    input.file_name = c.location_answer == 0 ? "/bases/RJV1.dat" : "/elsewhere/RJV1.dat";
    input.initial_file_exists = true;
    input.copies_text = "5";
    input.seconds_text = "300";
    const PropertiesOkOutcome outcome =
        CheckPropertiesOk(input, [&](PropertiesQuestion question, const std::string&) {
          // One callback serves both questions, so the answer is picked by kind. A row can thus
          // pass the users step and still be cancelled at the location question.
          return question == PropertiesQuestion::LocationChange ? c.location_answer
                                                                : c.warning_answer;
        });
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(outcome.name, "Db");
    EXPECT_EQ(users.GetItem(0)->Rights(), c.default_rights);
    EXPECT_EQ(users.GetItem(0)->Enabled(), c.default_enabled_after);
    // The other entries are never touched.
    for (size_t i = 1; i < c.users.size(); ++i) {
      EXPECT_EQ(users.GetItem(static_cast<int32_t>(i))->Rights(), c.users[i].second);
    }
  }
}

// One combination of old and new path with the answer given. Whether the old file exists is passed
// in as a flag, so the test needs no files on disk.
struct LocationCase {
  const char* what;
  bool is_new;
  const char* file_name;
  bool initial_exists;
  int answer;
  bool asked;
  bool accepted;
  // Stays 0 when the question was not asked; otherwise it repeats the answer, IDCANCEL included,
  // so the caller can tell Yes from No after an accepted OK.
  int32_t location_answer;
};

TEST(PropertiesChecksTest, LocationQuestionAndBackupBoxes) {
  const std::vector<LocationCase> cases = {
      {"same file in another letter case", false, "/DATA/a.pdb", true, IDYES, false, true, 0},
      {"moved, Yes", false, "/other/a.pdb", true, IDYES, true, true, IDYES},
      {"moved, No", false, "/other/a.pdb", true, IDNO, true, true, IDNO},
      {"moved, Cancel keeps the dialog", false, "/other/a.pdb", true, IDCANCEL, true, false,
       IDCANCEL},
      {"old file missing", false, "/other/a.pdb", false, IDYES, false, true, 0},
      {"a new database never asks", true, "/other/a.pdb", true, IDYES, false, true, 0},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.what);
    // No user list is set here, and the accepted rows show that the users step lets this pass.
    PropertiesOkInput input;
    input.name = "Db";
    input.password = kKeptPasswordMask;
    input.is_new = c.is_new;
    // The paths are compared without regard to letter case, so "/DATA/a.pdb" counts as the same
    // file and no question follows.
    input.initial_file_name = "/data/a.pdb";
    input.file_name = c.file_name;
    input.initial_file_exists = c.initial_exists;
    input.copies_text = "0";
    input.seconds_text = "";
    bool asked = false;
    const PropertiesOkOutcome outcome =
        CheckPropertiesOk(input, [&](PropertiesQuestion question, const std::string& text) {
          EXPECT_EQ(question, PropertiesQuestion::LocationChange);
          EXPECT_NE(text.find("Old file name: /data/a.pdb\rNew file name: /other/a.pdb"),
                    std::string::npos);
          // Searching backwards from position 0 can match only at the very start, so this checks
          // that the text begins with the sentence, including the database name.
          EXPECT_EQ(text.rfind("You are about to change location of database 'Db'.", 0), 0u);
          asked = true;
          return c.answer;
        });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(outcome.location_answer, c.location_answer);
    EXPECT_TRUE(outcome.error.empty());
    // A copies count of "0" asks for the backup box to be unchecked, but only when OK goes
    // through: the Cancel row has the same input and must leave both boxes alone.
    EXPECT_EQ(outcome.uncheck_backup_copies, c.accepted);
    EXPECT_EQ(outcome.uncheck_close_inactive, c.accepted);
  }
}

TEST(PropertiesChecksTest, AlgorithmIdsKeepTheCascadeOrderAndAppendNewOnes) {
  struct Case {
    const char* existing;
    const char* checked;  // in registry order
    const char* expected;
  };
  // Ids still checked keep their existing order, unchecked ones drop out, and new ones go to the
  // end. So 5, 9 with 2, 9, 5 checked gives 5, 9, 2, and 5, 9, 2 with 2, 9 checked gives 9, 2.
  const std::vector<Case> cases = {
      {"\x09", "\x09", "\x09"},
      {"\x05\x09", "\x09\x05", "\x05\x09"},
      {"\x05\x09", "\x02\x09\x05", "\x05\x09\x02"},
      {"\x05\x09\x02", "\x02\x09", "\x09\x02"},
      {"", "\x02\x09", "\x02\x09"},
  };
  for (const Case& c : cases) {
    // Each byte of the string is one id. The literals pass through const char*, which ends at a
    // zero byte, so an id of 0 could not be written in this table.
    EXPECT_EQ(MergeAlgorithmIds(c.existing, c.checked), c.expected);
  }
  EXPECT_EQ(AlgorithmCaption("Rijndael", 256), "Rijndael (256 bit key)");
  // The caption does not simply repeat the size passed in: 448 is shown as 384, and the 127 below
  // gets no key size at all.
  EXPECT_EQ(AlgorithmCaption("Blowfish", 448), "Blowfish (384 bit key)");
  EXPECT_EQ(AlgorithmCaption("Small", 127), "Small");
}

}  // namespace
}  // namespace pelorin::editors
