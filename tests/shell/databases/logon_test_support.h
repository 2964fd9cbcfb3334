#pragma once

// Databases with several users and the scripted answers of the logon dialog and its boxes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/password_digest.h"
#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/pwd_users.h"
#include "gui/controls/combo_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/clock.h"
#include "support/offscreen_test.h"

namespace pelorin::shell::logon_testing {

inline const std::string kDatabasePassword = "database password";

struct UserSpec {
  std::string name;
  uint8_t kind = kUserKindDatabaseUser;
  std::string password;  // database users only
  std::string sid;       // binary, operating-system entries only
  std::string rights = "V";
};

// Writes a database with the default user and `users` to `path`, then opens it as the engine
// does (the first user logged on).
inline std::unique_ptr<TPwdBase> OpenUsersDatabase(const std::string& path,
                                                   const std::vector<UserSpec>& users) {
  RegisterDefaultCryptAlgorithms();
  {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDatabasePassword);
    base.SetName("Team");
    for (const UserSpec& spec : users) {
      TPwdBaseUser* user = base.Users().AddNew();
      user->SetName(spec.name);
      user->SetKind(spec.kind);
      user->SetRights(spec.rights);
      if (!spec.password.empty()) user->SetPassword(Sha1Digest(spec.password));
      if (!spec.sid.empty()) user->SetSid(spec.sid);
    }
    base.Save();
    base.Close();
  }
  auto base = std::make_unique<TPwdBase>();
  base->SetFileName(path);
  base->Open(kDatabasePassword);
  return base;
}

inline TGuid GuidOf(TPwdBase& base, const std::string& name) {
  TPwdBaseUser* user = base.Users().FindByName(name);
  EXPECT_NE(user, nullptr) << name;
  return user != nullptr ? user->Guid() : TGuid{};
}

// What the scripted user saw and did, in order.
struct LogonScript {
  std::vector<std::string> events;

  // The logon dialog: picks or types `user` (nothing for an empty name), types `password` and
  // clicks `button`.
  void Logon(const std::string& user, const std::string& password,
             const std::string& button = "OK") {
    gui::QueueModalAnswer([this, user, password, button](gui::Form& form) {
      events.push_back("logon");
      auto* box = static_cast<gui::ComboBox*>(form.FindChild("UserNameBox"));
      ASSERT_NE(box, nullptr);
      if (!user.empty()) {
        if (box->Editable()) {
          box->SetText(user);
        } else {
          box->SetCurrentIndex(box->IndexOf(user));
        }
      }
      gui::TypeText(*form.FindChild("PasswordEdit"), password);
      EXPECT_TRUE(gui::ClickButton(form, button)) << button;
    });
  }
  // A message box: notes its text and clicks OK.
  void Box() {
    gui::QueueModalAnswer([this](gui::Form& form) {
      gui::Control* text = form.FindChild("MsgText");
      events.push_back("box: " + (text != nullptr ? text->Text() : std::string("?")));
      EXPECT_TRUE(gui::ClickButton(form, "OK"));
    });
  }
  // Looks at the logon dialog as it comes up, then goes on like Logon.
  void Look(std::function<void(gui::Form&)> look) {
    gui::QueueModalAnswer([look](gui::Form& form) { look(form); });
  }
};

inline const std::string kIncorrect = "box: The password is incorrect.";

// A test's clock (no delay is waited for real), its database and its scripted user.
class LogonFixture : public pelorin::testing::OffscreenTest {
 protected:
  void TearDown() override {
    EngineRunState().LogUserActionProc = nullptr;
    base_.reset();
    OffscreenTest::TearDown();
  }

  // The name remembered for the database, "<none>" when there is none.
  std::string Recent() {
    SettingsGroup group(false);
    return AppSettings().ReadString("RecentLogins", base_->FileName(), "<none>");
  }

  ManualClock clock_;
  ScopedClockOverride clock_override_{clock_};
  std::unique_ptr<TPwdBase> base_;
  LogonScript script_;
};

}  // namespace pelorin::shell::logon_testing
