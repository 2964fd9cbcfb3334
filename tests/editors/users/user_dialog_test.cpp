// The user and group editor on screen: a new user through the properties dialog's "Add...",
// starting with the default user's rights, and the user and group shapes rendered.
#include "editors/users/user_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "database/users/pwd_users.h"
#include "editors/database_properties/database_properties_dialog.h"
#include "editors/database_properties/edit_user_entry.h"
#include "editors/editors_test_support.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "platform/accounts/sid.h"

namespace pelorin {
namespace {

// The check box with this caption among the control's children, or nullptr.
const gui::CheckBox* BoxCaptioned(const gui::Control& control, std::string_view caption) {
  for (size_t i = 0; i < control.ChildCount(); ++i) {
    const gui::Control* child = control.Child(i);
    if (child->Kind() == gui::ControlKind::kCheckBox && child->Text() == caption)
      return static_cast<const gui::CheckBox*>(child);
    if (const gui::CheckBox* found = BoxCaptioned(*child, caption)) return found;
  }
  return nullptr;
}

class UserDialogTest : public testing::DialogTest {
 protected:
  void SetUp() override {
    testing::DialogTest::SetUp();
    properties = ShowDatabaseProperties(nullptr);
    properties->Users->AddNew()->SetName("Default user");
    properties->UsersList->SetRowCount(1);
  }
  std::unique_ptr<TDatabasePropertiesDialog> properties;
};

TEST_F(UserDialogTest, NewUserStartsWithTheDefaultUsersRights) {
  gui::QueueModalAnswer([](gui::Form& form) {
    EXPECT_EQ(form.Caption(), "New user");
    auto* name = static_cast<gui::Edit*>(form.FindChild("NameEdit"));
    auto* password = static_cast<gui::Edit*>(form.FindChild("PasswordEdit"));
    auto* retype = static_cast<gui::Edit*>(form.FindChild("RetypeEdit"));
    ASSERT_NE(name, nullptr);
    gui::TypeText(*name, " ann ");
    gui::TypeText(*password, "pass");
    gui::TypeText(*retype, "pasS");
    // The mismatch is refused with its message; the editor stays.
    gui::QueueModalResult(gui::kModalOk);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    EXPECT_EQ(form.ModalResult(), 0);
    retype->SetText("pass");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  EditUserEntry(*properties, false, false);
  ASSERT_EQ(properties->Users->Count(), 2);
  const TPwdBaseUser* ann = properties->Users->FindByName("ann");
  ASSERT_NE(ann, nullptr);
  // The default user of a one-user database holds every right, and so does the new user.
  EXPECT_EQ(ann->Rights(), "AIUDVMPLSF");
  EXPECT_TRUE(ann->PasswordMatches("pass"));
  EXPECT_EQ(properties->UsersList->RowCount(), 2);
  EXPECT_EQ(properties->UsersList->CurrentRow(), properties->Users->IndexOf(ann));
}

// Every new entry starts with the rights the default user holds at that moment, whatever came
// before it: empty rights are every right (Administrator too), "-" none, an old "O" stands for
// insert, modify and delete. Administrator ticks every other box; unticking it gives them back
// ticked as they stand.
TEST_F(UserDialogTest, EveryNewEntryStartsWithTheDefaultUsersRights) {
  struct Case {
    const char* default_rights;
    bool untick_administrator;
    const char* stored;
  };
  const Case cases[] = {
      {"", false, "AIUDVMPLSF"},  {"-", false, "-"},           {"IUV", false, "IUV"},
      {"O", false, "IUD"},        {"AV", false, "AIUDVMPLSF"}, {"", true, "IUDVMPLSF"},
      {"AIV", true, "IUDVMPLSF"},
  };
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.default_rights) + (c.untick_administrator ? " unticked" : ""));
    properties->Users->GetItem(0)->SetRights(c.default_rights);
    const std::string name = "user" + std::to_string(++added);
    gui::QueueModalAnswer([&c, name](gui::Form& form) {
      gui::TypeText(*static_cast<gui::Edit*>(form.FindChild("NameEdit")), name);
      gui::TypeText(*static_cast<gui::Edit*>(form.FindChild("PasswordEdit")), "pw");
      gui::TypeText(*static_cast<gui::Edit*>(form.FindChild("RetypeEdit")), "pw");
      if (c.untick_administrator) {
        EXPECT_TRUE(gui::ClickButton(form, "Administrator"));
      }
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
    });
    EditUserEntry(*properties, false, false);
    const TPwdBaseUser* user = properties->Users->FindByName(name);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Rights(), c.stored);
  }
}

// A user adds a first user, asks for logon and presses the properties dialog's OK, which is
// refused; the second user added then starts, as the first did, with the default user's rights,
// since a refused OK took nothing from the default user.
TEST_F(UserDialogTest, ARefusedPropertiesOkLeavesTheNextNewUsersRightsAsTheFirstOnes) {
  properties->Form->Show();
  properties->NameEdit->SetText("Vault");
  properties->PasswordEdit->SetText("******");
  // The rights each new user's editor shows, read as the user meets them.
  std::vector<std::string> shown;
  auto add = [&](const std::string& name, bool untick_administrator) {
    gui::QueueModalAnswer([&shown, name, untick_administrator](gui::Form& form) {
      std::string ticked;
      for (const char* right : {"Administrator", "Insert data", "View passwords"}) {
        const gui::CheckBox* box = BoxCaptioned(form, right);
        ticked += box != nullptr && box->Checked() ? std::string(right) + ";" : "";
      }
      shown.push_back(ticked);
      gui::TypeText(*static_cast<gui::Edit*>(form.FindChild("NameEdit")), name);
      gui::TypeText(*static_cast<gui::Edit*>(form.FindChild("PasswordEdit")), "pw");
      gui::TypeText(*static_cast<gui::Edit*>(form.FindChild("RetypeEdit")), "pw");
      if (untick_administrator) {
        EXPECT_TRUE(gui::ClickButton(form, "Administrator"));
      }
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
    });
    EditUserEntry(*properties, false, false);
  };
  add("first", true);
  properties->RequireLogonBox->SetEnabled(true);
  ASSERT_TRUE(gui::ClickButton(*properties->Form, "Require user logon after database was opened"));
  gui::QueueModalResult(gui::kModalOk);  // "You defined no user with Administrator privilege."
  DatabasePropertiesOk(*properties);
  ASSERT_EQ(properties->Form->ModalResult(), 0);
  EXPECT_EQ(properties->Users->GetItem(0)->Rights(), "");
  add("second", false);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Administrator;Insert data;View passwords;");
  EXPECT_EQ(shown[1], shown[0]);
  EXPECT_EQ(properties->Users->FindByName("second")->Rights(), "AIUDVMPLSF");
}

TEST_F(UserDialogTest, AnAccountShowsTheNameItsSidHasNow) {
  // An account entry stored under an old name; uid 0 is root on every system.
  TPwdBaseUser* account = properties->Users->AddNew();
  account->SetName("old-name");
  account->SetKind(kUserKindWindowsUser);
  account->SetSid(Sid::ForUser(0).Bytes());
  properties->UsersList->SetRowCount(2);
  properties->UsersList->SetCurrentRow(1);
  properties->UsersList->SetSelected(1, true);
  std::string shown;
  gui::QueueModalAnswer([&shown](gui::Form& form) {
    shown = form.FindChild("NameEdit")->Text();
    ASSERT_TRUE(gui::ClickButton(form, "Cancel"));
  });
  EditUserEntry(*properties, true, false);
  EXPECT_NE(shown, "old-name");
  EXPECT_GE(shown.size(), 5u);
  EXPECT_EQ(shown.substr(shown.size() - 5), "\\root") << shown;
}

TEST_F(UserDialogTest, UserAndGroupRendered) {
  for (const bool group : {false, true}) {
    auto d = ShowUserDialog(nullptr);
    d->Users = properties->Users.get();
    d->IsGroup = group;
    d->Rights = "IUV";
    BuildUserRights(*d);
    d->Form->Show();
    Render(*d->Form, group ? "group_dialog" : "user_dialog");
    for (const std::string& p : gui::FindLayoutProblems(*d->Form)) ADD_FAILURE() << p;
    EXPECT_EQ(d->RightsBoxes[3]->Checked(), false);
    d->RightsBoxes[0]->Click();
    EXPECT_TRUE(d->RightsBoxes[3]->Checked());
    EXPECT_FALSE(d->RightsBoxes[3]->Enabled());
    d->RightsBoxes[0]->Click();
    EXPECT_TRUE(d->RightsBoxes[3]->Enabled());
  }
}

}  // namespace
}  // namespace pelorin
