// The shell's password dialog for the offline user of a device copy, as the install to a
// removable device asks for it: no current password, the new one handed back on OK only.
#include <gtest/gtest.h>

#include <vector>

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "shell/services/shell_services_impl.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using OfflinePasswordServiceTest = pelorin::testing::OffscreenTest;

// The edits of the dialog in their order: user name, current, new and retyped password.
void CollectEdits(gui::Control& parent, std::vector<gui::Edit*>& edits) {
  for (size_t i = 0; i < parent.ChildCount(); ++i) {
    gui::Control* child = parent.Child(i);
    if (child->Kind() == gui::ControlKind::kEdit) edits.push_back(static_cast<gui::Edit*>(child));
    CollectEdits(*child, edits);
  }
}

TEST_F(OfflinePasswordServiceTest, TheNewPasswordComesBackOnOkAndNothingOnCancel) {
  ShellServicesImpl services;
  struct Seen {
    std::string caption, user;
    bool current_enabled = true;
    std::string current;
  } seen;
  gui::QueueModalAnswer([&](gui::Form& form) {
    std::vector<gui::Edit*> edits;
    CollectEdits(form, edits);
    ASSERT_EQ(edits.size(), 4u);
    seen = {form.Caption(), edits[0]->Text(), edits[1]->Enabled(), edits[1]->Text()};
    EXPECT_TRUE(edits[2]->Focused() || form.ActiveControl() == edits[2]);
    gui::TypeText(*edits[2], "away from home");
    gui::TypeText(*edits[3], "away from home");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  const std::optional<SecureBuffer> password =
      services.AskNewUserPassword("Set password for offline user", "HOST\\alice (offline)");
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(password->view(), "away from home");
  EXPECT_EQ(seen.caption, "Set password for offline user");
  EXPECT_EQ(seen.user, "HOST\\alice (offline)");
  EXPECT_FALSE(seen.current_enabled);
  EXPECT_EQ(seen.current, "");

  gui::QueueModalResult(gui::kModalCancel);
  EXPECT_FALSE(services.AskNewUserPassword("Set password for offline user", "x").has_value());
}

}  // namespace
}  // namespace pelorin::shell
