// The database password and change-password dialogs: the refusals of OK, the growth of the
// labels on the first showing, the layout for the fingerprint agent, and pictures of each.
#include <gtest/gtest.h>

#include <string>

#include "crypto/password_digest.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/settings/interface_font.h"
#include "platform/text_time/clock.h"
#include "shell/opening/change_password_dialog.h"
#include "shell/opening/database_password_dialog.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Runs the password dialogs as real forms and checks what OK refuses, how the layout grows and
// what happens to the typed text. ShowModal returns only when the dialog ends, so a test queues
// its script first; the script then types and clicks inside the open dialog, and itself queues the
// answer to a message box before the click that raises it. Layout tests read positions before
// Show, because the labels grow on the first showing. The integration service and the interface
// scale are shared state: they are set before a dialog is made and put back afterwards.
class AgentRunning : public gui::IntegrationServices {
 public:
  bool IsFingerprintAgentRunning() override { return true; }
};

// Answers the next message box with OK and notes its text.
void AnswerBox(std::string& text) {
  // The lambda runs later, when the box opens, and writes through the reference, so the caller's
  // string has to outlive the box. Queue it before the click that raises the box.
  gui::QueueModalAnswer([&text](gui::Form& box) {
    text = box.FindChild("MsgText")->Text();
    box.SetModalResult(1);
  });
}

// Top counts from the parent, so results compare only between controls of one parent; a control
// inside the panel is held against the panel's height instead.
int Bottom(const gui::Control& c) { return c.Top() + c.Height(); }

class PasswordDialogsTest : public testing::OffscreenTest {};

TEST_F(PasswordDialogsTest, DatabasePasswordRefusesAnEmptyPasswordAndKeepsTheFocusOnTheBox) {
  auto d = AskDatabasePassword(nullptr);
  EXPECT_EQ(d->Form->Caption(), "Enter password");
  ASSERT_NE(d->Panel, nullptr);
  EXPECT_EQ(d->PasswordEdit->Parent(), d->Panel);
  EXPECT_TRUE(d->PasswordEdit->Password());
  std::string box;
  // Starts at -1 so that the 0 expected below can only come from the script having run.
  int result_after_empty = -1;
  gui::QueueModalAnswer([&](gui::Form& form) {
    AnswerBox(box);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    // The click returns once the message box is answered. A result still at 0 means the refusal
    // left the dialog open, so the same script can type a password and press OK again.
    result_after_empty = form.ModalResult();
    EXPECT_TRUE(d->PasswordEdit->Focused());
    gui::TypeText(*d->PasswordEdit, "secret");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  EXPECT_EQ(d->Form->ShowModal(), gui::kModalOk);
  EXPECT_EQ(box, "You cannot use empty password.");
  EXPECT_EQ(result_after_empty, 0);
  EXPECT_EQ(d->PasswordEdit->Text(), "secret");

  // The same dialog object is shown a second time: the accepted OK of the first run must not
  // decide the result of this one.
  gui::QueueModalAnswer([](gui::Form& form) { gui::PressKey(form, gui::key::kEscape); });
  EXPECT_EQ(d->Form->ShowModal(), gui::kModalCancel);
}

TEST_F(PasswordDialogsTest, ASecondMessageLineMakesTheDialogTallerAndTheButtonsStayBelowTheHint) {
  // One line and two lines: the growth is the message's own, once, on the first showing.
  int one_line_client = 0;
  // The one-line message has to come first, as its client height is the measure for the two-line
  // pass. Each pass makes a new dialog, since one that was already shown would not grow again.
  for (const std::string& message :
       {std::string("Please, enter password to open 'Mail' database."),
        std::string("Please, enter password to open 'Mail' database.\r\nThe synchronisation needs "
                    "it to write the records.")}) {
    SCOPED_TRACE(message);
    auto d = AskDatabasePassword(nullptr);
    // Set before the first Show, which fits the label to its text; the positions read below are
    // those before that fitting.
    d->MessageLabel->SetText(message);
    const int label_top = d->PasswordLabel->Top();
    const int edit_top = d->PasswordEdit->Top();
    const int hint_top = d->HintLabel->Top();
    const int hint_height = d->HintLabel->Height();
    const int message_height = d->MessageLabel->Height();
    const int ok_top = d->OkButton->Top();
    const int client = d->Form->ClientSize().height;
    const int panel = d->Panel->Height();
    d->Form->Show();
    EXPECT_TRUE(d->LayoutDone);
    // d1 is the growth of the message and d2 that of the hint. What stands below the message moves
    // by d1, what lies below both by the sum: with d1 = 13 and d2 = 26 the password box goes down
    // 13, while the buttons, the panel's height and the client area gain 39.
    const int d1 = d->MessageLabel->Height() - message_height;
    const int d2 = d->HintLabel->Height() - hint_height;
    EXPECT_EQ(d->PasswordLabel->Top(), label_top + d1);
    EXPECT_EQ(d->PasswordEdit->Top(), edit_top + d1);
    EXPECT_EQ(d->HintLabel->Top(), hint_top + d1);
    EXPECT_EQ(d->OkButton->Top(), ok_top + d1 + d2);
    EXPECT_EQ(d->CancelButton->Top(), d->OkButton->Top());
    EXPECT_EQ(d->Panel->Height(), panel + d1 + d2);
    EXPECT_EQ(d->Form->ClientSize().height, client + d1 + d2);
    EXPECT_LT(Bottom(*d->MessageLabel), d->PasswordEdit->Top());
    EXPECT_LE(Bottom(*d->HintLabel), d->Panel->Height());
    EXPECT_GT(d->OkButton->Top(), Bottom(*d->Panel));
    for (const std::string& p : gui::FindLayoutProblems(*d->Form)) ADD_FAILURE() << p;
    // Zero marks the first pass; the second must end up taller than the height kept here.
    if (one_line_client == 0) {
      one_line_client = d->Form->ClientSize().height;
      Render(*d->Form, "database_password_dialog");
    } else {
      EXPECT_GT(d->Form->ClientSize().height, one_line_client);
      Render(*d->Form, "database_password_dialog_two_lines");
    }
    // Shown again: no second growth.
    const int grown = d->Form->ClientSize().height;
    d->Form->Hide();
    d->Form->Show();
    EXPECT_EQ(d->Form->ClientSize().height, grown);
  }
}

TEST_F(PasswordDialogsTest, WithTheAgentThePasswordBoxIsOnTheFormBelowItsLabel) {
  AgentRunning agent;
  // The slot is filled before the dialog is made, because the dialog already knows of the agent
  // and has its controls placed when it is returned. The agent is declared first so that it
  // outlives the slot pointing to it.
  gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &agent);
  auto d = AskDatabasePassword(nullptr);
  EXPECT_TRUE(d->AgentRunning);
  EXPECT_EQ(d->Panel, nullptr);
  EXPECT_EQ(d->PasswordEdit->Parent(), d->Form.get());
  EXPECT_EQ(d->MessageLabel->Parent(), d->Form.get());
  d->Form->Show();
  EXPECT_EQ(d->PasswordEdit->Left(), d->PasswordLabel->Left());
  EXPECT_LE(Bottom(*d->PasswordLabel), d->PasswordEdit->Top());
  EXPECT_LE(Bottom(*d->PasswordEdit), d->HintLabel->Top());
  EXPECT_LT(Bottom(*d->HintLabel), d->OkButton->Top());
  for (const std::string& p : gui::FindLayoutProblems(*d->Form)) ADD_FAILURE() << p;
  Render(*d->Form, "database_password_dialog_agent");
}

TEST_F(PasswordDialogsTest, TheBoxIsEmptiedWhenTheDialogGoes) {
  auto d = AskDatabasePassword(nullptr);
  gui::TypeText(*d->PasswordEdit, "secret");
  gui::Edit* edit = d->PasswordEdit;
  bool emptied = false;
  // Attached after the typing, so only changes made while the dialog is destroyed reach it. The
  // flag stays false if the text is not cleared, or if the last change leaves some text.
  edit->OnChange = [&emptied](gui::Control& c) { emptied = c.Text().empty(); };
  d.reset();
  EXPECT_TRUE(emptied);
}

// The interface scaling grows a form around its centre: the dialogs keep their whole scaled
// size on the screen.
TEST_F(PasswordDialogsTest, TheScaledDialogsKeepTheirWholeSize) {
  const double saved_x = InterfaceFontRunState().UiScaleX;
  const double saved_y = InterfaceFontRunState().UiScaleY;
  InterfaceFontRunState().UiScaleX = InterfaceFontRunState().UiScaleY = 1.25;
  auto password = AskDatabasePassword(nullptr);
  auto change = NewChangePasswordDialog(nullptr);
  // The scale is global and matters while the dialogs are made; putting it back at once keeps it
  // out of the tests that follow.
  InterfaceFontRunState().UiScaleX = saved_x;
  InterfaceFontRunState().UiScaleY = saved_y;
  // Divided by 1.25 the widths are 348 and 404.
  EXPECT_EQ(password->Form->ClientSize().width, 435);
  EXPECT_EQ(change->Form->ClientSize().width, 505);
  // Growing around the centre moves the left and top edges outwards, so a negative value here
  // would mean a part off the screen.
  EXPECT_GE(password->Form->Bounds().left, 0);
  EXPECT_GE(password->Form->Bounds().top, 0);
}

class ChangePasswordDialogTest : public testing::OffscreenTest {
 protected:
  std::unique_ptr<TChangePasswordDialog> NewDialog() {
    auto d = NewChangePasswordDialog(nullptr);
    d->Form->SetCaption("Change user password");
    d->UserNameEdit->SetText("ann");
    // The dialog gets only the digest of the current password, so "old one" is what a test has to
    // type to be let through. The digest is binary and is passed with its length, as it may
    // contain zero bytes.
    const std::string digest = Sha1Digest("old one");
    d->ExpectedDigest.assign(digest.data(), digest.size());
    return d;
  }
};

TEST_F(ChangePasswordDialogTest, RefusalsInOrderEachWithTheFocusOnTheBoxToCorrect) {
  // The delay after a wrong password is counted on this clock instead of being waited for.
  ManualClock clock;
  ScopedClockOverride use(clock);
  struct Case {
    const char* current;
    const char* typed;
    const char* retyped;
    const char* message;  // nullptr: accepted
    bool current_focused;
    uint64_t slept;
  };
  // An empty current password counts as a wrong one, not as an empty new one. "new" against "New"
  // shows that the comparison minds the case, and two empty boxes do match, so they are refused
  // for being empty.
  const Case cases[] = {
      // A wrong current password is reported before the new ones are compared.
      {"old", "new", "other", "The password is incorrect.", true, 1000},
      {"", "new", "new", "The password is incorrect.", true, 1000},
      {"old one", "new", "New", "Passwords do not match. Please enter passwords again.", false, 0},
      {"old one", "", "", "You cannot use empty password.", false, 0},
      {"old one", "new", "new", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + "/" + c.typed + "/" + c.retyped);
    auto d = NewDialog();
    // One clock serves all the cases and its total keeps growing, so each case compares the
    // difference.
    const uint64_t slept_before = clock.SleptMilliseconds();
    std::string box;
    int result = -1;
    bool current_focused = false;
    bool new_focused = false;
    gui::QueueModalAnswer([&](gui::Form& form) {
      EXPECT_TRUE(d->CurrentPasswordEdit->Focused());
      gui::TypeText(*d->CurrentPasswordEdit, c.current);
      gui::TypeText(*d->NewPasswordEdit, c.typed);
      gui::TypeText(*d->RetypeEdit, c.retyped);
      if (c.message != nullptr) AnswerBox(box);
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
      result = form.ModalResult();
      current_focused = d->CurrentPasswordEdit->Focused();
      new_focused = d->NewPasswordEdit->Focused();
      // A refused dialog is still open; without this result ShowModal would not return. The focus
      // and the result are read before it.
      if (result == 0) form.SetModalResult(gui::kModalCancel);
    });
    d->Form->ShowModal();
    EXPECT_EQ(clock.SleptMilliseconds() - slept_before, c.slept);
    if (c.message == nullptr) {
      EXPECT_EQ(result, gui::kModalOk);
      EXPECT_EQ(d->NewPasswordEdit->Text(), "new");
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(box, c.message);
    EXPECT_EQ(current_focused, c.current_focused);
    // A refusal that is not about the current password puts the focus on the first of the two new
    // boxes, not on the retyped one.
    EXPECT_EQ(new_focused, !c.current_focused);
  }
}

TEST_F(ChangePasswordDialogTest, LayoutAndPicture) {
  auto d = NewDialog();
  EXPECT_TRUE(d->UserNameEdit->ReadOnly());
  EXPECT_FALSE(d->UserNameEdit->TabStop());
  for (gui::Edit* e : {d->CurrentPasswordEdit, d->NewPasswordEdit, d->RetypeEdit}) {
    EXPECT_TRUE(e->Password());
  }
  d->Form->Show();
  for (const std::string& p : gui::FindLayoutProblems(*d->Form)) ADD_FAILURE() << p;
  Render(*d->Form, "change_password_dialog");
  d->Form->Hide();
  d.reset();  // wipes the digest and empties the boxes without touching freed controls
}

}  // namespace
}  // namespace pelorin::shell
