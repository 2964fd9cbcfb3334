// Hiding the program's windows for a browser request, and ending the secondary windows.
#include "shell/loop/secondary_windows.h"

#include <gtest/gtest.h>

#include "gui/forms/form.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/shell_state.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Checks two ways of clearing the program's windows off the screen, over a real application object
// and main form. Hiding is a pair of calls: HideAllForms chains the visible windows through their
// tags and raises a flag, and RestoreHiddenForms follows up by showing them again and lowering it.
// Closing instead gives each unanswered secondary window a modal result, leaving the main window
// alone. Both work on shared shell state, so the fixture starts with the flags lowered.
class SecondaryWindowsTest : public testing::OffscreenTest {
 protected:
  // Whatever a test leaves in the shell's state is put back.
  gui::StateScope<ShellState> state_{ShellRunState()};
  void SetUp() override {
    OffscreenTest::SetUp();
    applet_ = std::make_unique<TApplet>();
    main_ = NewMainForm(*applet_);
    SetApplet(applet_.get());
    ShellRunState().AllFormsHidden = false;
    ShellRunState().AppWasHidden = false;
  }
  void TearDown() override {
    applet_.reset();
    OffscreenTest::TearDown();
  }
  std::unique_ptr<TApplet> applet_;
  TMainForm* main_ = nullptr;
};

TEST_F(SecondaryWindowsTest, HideAllFormsHidesOncePerRequestAndTheRestoreBringsThemBack) {
  auto dialog = gui::NewForm(main_->Ui().Form, "Dialog");
  auto hidden = gui::NewForm(nullptr, "Hidden");
  // A recognisable value, to show that the hide does not write to the tag of a window that was not
  // visible.
  hidden->SetTag(77);
  main_->Ui().Form->Show();
  dialog->Show();
  applet_->SetVisible(true);

  HideAllForms();
  EXPECT_TRUE(ShellRunState().AllFormsHidden);
  EXPECT_FALSE(ShellRunState().AppWasHidden);
  EXPECT_FALSE(main_->Ui().Form->Visible());
  EXPECT_FALSE(dialog->Visible());
  // The tags give the following window, 1 for the last; a window that was hidden keeps its own.
  EXPECT_EQ(main_->Ui().Form->Tag(), reinterpret_cast<intptr_t>(dialog.get()));
  EXPECT_EQ(dialog->Tag(), 1);
  EXPECT_EQ(hidden->Tag(), 77);

  // A second call before the restore changes nothing.
  dialog->Show();
  HideAllForms();
  EXPECT_TRUE(dialog->Visible());
  EXPECT_EQ(main_->Ui().Form->Tag(), reinterpret_cast<intptr_t>(dialog.get()));
  dialog->Hide();

  // The tags carry the hide's chain, so the test's own 77 is removed before the restore runs.
  hidden->SetTag(0);
  RestoreHiddenForms();
  EXPECT_FALSE(ShellRunState().AllFormsHidden);
  EXPECT_TRUE(main_->Ui().Form->Visible());
  EXPECT_TRUE(dialog->Visible());
  EXPECT_FALSE(hidden->Visible());
  EXPECT_EQ(main_->Ui().Form->Tag(), 0);

  // The first round ran with the application visible and left AppWasHidden false; this one covers
  // the other value.
  applet_->SetVisible(false);
  HideAllForms();
  EXPECT_TRUE(ShellRunState().AppWasHidden);
  RestoreHiddenForms();
}

TEST_F(SecondaryWindowsTest, HideAllFormsNeedsTheMainWindow) {
  // Ends the main form too, so main_ must not be used below and the dialog gets no owner. The
  // second reset in TearDown then does nothing.
  applet_.reset();
  auto dialog = gui::NewForm(nullptr, "Dialog");
  dialog->Show();
  HideAllForms();
  EXPECT_FALSE(ShellRunState().AllFormsHidden);
  EXPECT_TRUE(dialog->Visible());
}

// The record window keeps its edits when the program ends it.
class RecordWindowEditors : public gui::EditorServices {
 public:
  // Compared by address only, and set once the form has been created.
  const gui::Form* record_window = nullptr;
  bool KeepsEditsWhenEndedByProgram(const gui::Form& form) const override {
    return &form == record_window;
  }
};

TEST_F(SecondaryWindowsTest, CloseSecondaryWindowsSetsResultsLastFirstAndKeepsRecordEdits) {
  EXPECT_FALSE(CloseSecondaryWindows()) << "only the main window is open";

  RecordWindowEditors editors;
  gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
  auto record = gui::NewForm(main_->Ui().Form, "Record properties");
  auto other = gui::NewForm(main_->Ui().Form, "Options");
  auto answered = gui::NewForm(main_->Ui().Form, "Already answered");
  // Given OK rather than Cancel, so that overwriting it with the usual Cancel would show.
  answered->SetModalResult(gui::kModalOk);
  editors.record_window = record.get();

  EXPECT_TRUE(CloseSecondaryWindows());
  EXPECT_EQ(record->ModalResult(), gui::kModalOk);
  EXPECT_EQ(other->ModalResult(), gui::kModalCancel);
  EXPECT_EQ(answered->ModalResult(), gui::kModalOk);
  EXPECT_EQ(main_->Ui().Form->ModalResult(), gui::kModalNone);
  // Windows that have a result already are left alone.
  EXPECT_FALSE(CloseSecondaryWindows());
}

TEST_F(SecondaryWindowsTest, CloseSecondaryWindowsEndsARunningModalDialog) {
  auto dialog = gui::NewForm(main_->Ui().Form, "Waiting");
  bool ended = false;
  // Runs while ShowModal is waiting. It sets no result itself, so the Cancel that ShowModal
  // returns comes from CloseSecondaryWindows.
  gui::QueueModalAnswer([&](gui::Form& form) {
    EXPECT_EQ(&form, dialog.get());
    ended = CloseSecondaryWindows();
  });
  EXPECT_EQ(dialog->ShowModal(), gui::kModalCancel);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace pelorin::shell
