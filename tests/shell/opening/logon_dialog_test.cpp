// The logon dialog: its controls, the growth of the hint on the first showing, the layout for
// the fingerprint agent, the editable name box, and pictures of each.
#include "shell/opening/logon_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/settings/interface_font.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

class LogonAgentRunning : public gui::IntegrationServices {
 public:
  bool IsFingerprintAgentRunning() override { return true; }
};

int Bottom(const gui::Control& c) { return c.Top() + c.Height(); }

void FillNames(TLogonDialog& d) {
  for (const char* name : {"walter", "Alice", "HOST\\bob", "carol"}) d.UserNameBox->Add(name);
}

void ExpectNoLayoutProblems(gui::Form& form) {
  for (const std::string& p : gui::FindLayoutProblems(form)) ADD_FAILURE() << p;
}

class LogonDialogTest : public testing::OffscreenTest {};

TEST_F(LogonDialogTest, APickListOfNamesAndAMaskedPasswordBox) {
  auto d = ShowLogonDialog(nullptr);
  EXPECT_EQ(d->Form->Caption(), "User logon");
  EXPECT_FALSE(d->AgentRunning);
  EXPECT_EQ(d->UserNameBox->Parent(), d->Panel);
  EXPECT_EQ(d->PasswordEdit->Parent(), d->Panel);
  EXPECT_FALSE(d->UserNameBox->Editable());
  EXPECT_EQ(d->UserNameBox->CurrentIndex(), -1);
  EXPECT_TRUE(d->PasswordEdit->Password());
  EXPECT_EQ(d->MessageLabel->Text(), "Please enter your user name and password.");
  EXPECT_EQ(d->UserNameLabel->Text(), "User name:");
  EXPECT_EQ(d->Form->ActiveControl(), d->PasswordEdit);
  FillNames(*d);
  std::vector<std::string> sorted;
  for (int i = 0; i < d->UserNameBox->Count(); ++i) sorted.push_back(d->UserNameBox->ItemText(i));
  EXPECT_EQ(sorted, (std::vector<std::string>{"Alice", "carol", "HOST\\bob", "walter"}));
  EXPECT_EQ(d->UserNameBox->CurrentIndex(), -1) << "adding selects nothing";
}

// The hint grows to its text once, on the first showing; the buttons, the panel and the client
// area follow it, and nothing above it moves.
TEST_F(LogonDialogTest, TheHintGrowsOnceAndTheButtonsFollow) {
  auto d = ShowLogonDialog(nullptr);
  FillNames(*d);
  d->UserNameBox->SetCurrentIndex(0);
  const int hint_top = d->HintLabel->Top();
  const int hint_height = d->HintLabel->Height();
  const int ok_top = d->OkButton->Top();
  const int panel = d->Panel->Height();
  const int client = d->Form->ClientSize().height;
  const int box_top = d->UserNameBox->Top();
  const int edit_top = d->PasswordEdit->Top();
  d->Form->Show();
  EXPECT_TRUE(d->LayoutDone);
  const int grown = d->HintLabel->Height() - hint_height;
  EXPECT_EQ(d->HintLabel->Top(), hint_top);
  EXPECT_EQ(d->UserNameBox->Top(), box_top);
  EXPECT_EQ(d->PasswordEdit->Top(), edit_top);
  EXPECT_EQ(d->OkButton->Top(), ok_top + grown);
  EXPECT_EQ(d->CancelButton->Top(), d->OkButton->Top());
  EXPECT_EQ(d->Panel->Height(), panel + grown);
  EXPECT_EQ(d->Form->ClientSize().height, client + grown);
  EXPECT_LE(Bottom(*d->HintLabel), d->Panel->Height());
  EXPECT_GT(d->OkButton->Top(), Bottom(*d->Panel));
  ExpectNoLayoutProblems(*d->Form);
  Render(*d->Form, "logon_dialog");
  d->Form->Hide();
  d->Form->Show();
  EXPECT_EQ(d->Form->ClientSize().height, client + grown) << "no second growth";
  d->Form->Hide();
}

// Where groups of the system are users, the pick list becomes an editable box in place: a name
// that is not listed can be typed, and the box keeps its place and size.
TEST_F(LogonDialogTest, TheNameBoxBecomesEditableInPlace) {
  auto d = ShowLogonDialog(nullptr);
  FillNames(*d);
  const gui::Rect bounds = d->UserNameBox->Bounds();
  d->UserNameBox->SetEditable(true);
  EXPECT_TRUE(d->UserNameBox->Editable());
  EXPECT_EQ(d->UserNameBox->Bounds(), bounds);
  EXPECT_EQ(d->UserNameBox->Count(), 4);
  d->UserNameBox->SetText("somebody");
  EXPECT_EQ(d->UserNameBox->Text(), "somebody");
  d->UserNameBox->SetText("car");
  EXPECT_EQ(d->UserNameBox->Text(), "car") << "a typed name is not completed from the list";
  d->UserNameBox->SetCurrentIndex(d->UserNameBox->IndexOf("HOST\\bob"));
  EXPECT_EQ(d->UserNameBox->Text(), "HOST\\bob");
  d->Form->Show();
  ExpectNoLayoutProblems(*d->Form);
  Render(*d->Form, "logon_dialog_editable");
  d->Form->Hide();
}

// With the fingerprint agent the controls stand on the form itself at the panel's places, the
// texts and boxes 16 pixels wider; the panel is kept, hidden.
TEST_F(LogonDialogTest, WithTheAgentTheControlsStandOnTheForm) {
  const int plain_box_width = ShowLogonDialog(nullptr)->UserNameBox->Width();
  LogonAgentRunning agent;
  gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &agent);
  auto d = ShowLogonDialog(nullptr);
  EXPECT_TRUE(d->AgentRunning);
  ASSERT_NE(d->Panel, nullptr);
  for (gui::Control* c : std::initializer_list<gui::Control*>{
           d->IconBox, d->MessageLabel, d->UserNameLabel, d->UserNameBox, d->PasswordLabel,
           d->PasswordEdit, d->HintLabel}) {
    EXPECT_EQ(c->Parent(), d->Form.get());
  }
  EXPECT_EQ(d->UserNameBox->Width(), plain_box_width + 16);
  EXPECT_EQ(d->PasswordEdit->Width(), d->UserNameBox->Width());
  FillNames(*d);
  d->UserNameBox->SetCurrentIndex(1);
  d->Form->Show();
  EXPECT_FALSE(d->Panel->Visible());
  EXPECT_LT(Bottom(*d->HintLabel), d->OkButton->Top());
  ExpectNoLayoutProblems(*d->Form);
  Render(*d->Form, "logon_dialog_agent");
  d->Form->Hide();
}

TEST_F(LogonDialogTest, OkWantsAPasswordAndTheBoxIsEmptiedWhenTheDialogGoes) {
  auto d = ShowLogonDialog(nullptr);
  FillNames(*d);
  std::string box;
  int result_after_empty = -1;
  bool focused_after_empty = false;
  gui::QueueModalAnswer([&](gui::Form& form) {
    gui::QueueModalAnswer([&box](gui::Form& message) {
      box = message.FindChild("MsgText")->Text();
      message.SetModalResult(1);
    });
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    result_after_empty = form.ModalResult();
    focused_after_empty = d->PasswordEdit->Focused();
    gui::TypeText(*d->PasswordEdit, "secret");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  EXPECT_EQ(d->Form->ShowModal(), gui::kModalOk);
  EXPECT_EQ(box, "You cannot use empty password.");
  EXPECT_EQ(result_after_empty, 0);
  EXPECT_TRUE(focused_after_empty);
  bool emptied = false;
  d->PasswordEdit->OnChange = [&emptied](gui::Control& c) { emptied = c.Text().empty(); };
  d.reset();
  EXPECT_TRUE(emptied);
}

// A larger interface font widens the dialog around its centre: the whole dialog stays on the
// screen, nothing is cut at its right edge.
TEST_F(LogonDialogTest, AScaledDialogKeepsItsWholeWidth) {
  const double saved_x = InterfaceFontRunState().UiScaleX;
  const double saved_y = InterfaceFontRunState().UiScaleY;
  InterfaceFontRunState().UiScaleX = 1.19;
  InterfaceFontRunState().UiScaleY = 1.0;
  auto d = ShowLogonDialog(nullptr);
  InterfaceFontRunState().UiScaleX = saved_x;
  InterfaceFontRunState().UiScaleY = saved_y;
  EXPECT_EQ(d->Form->ClientSize().width, 424);
  EXPECT_GE(d->Form->Bounds().left, 0);
  d->Form->Show();
  EXPECT_LE(d->CancelButton->Left() + d->CancelButton->Width(), d->Form->ClientSize().width);
  ExpectNoLayoutProblems(*d->Form);
  d->Form->Hide();
}

}  // namespace
}  // namespace pelorin::shell
