/*
 * Carries a computed set of states to the window through the ActionStateTarget interface, and
 * implements that interface for the real main form. Each pass compares the wanted state with what
 * the target reports and writes just the differences, so no copy of the previously applied states
 * is kept. The adapter reads the live actions, menu and toolbar, plus CopyButtonAction in the
 * form's state, which SetCopyButton must keep current for the next comparison.
 */
#include "shell/actions/apply_action_states.h"

#include "gui/application/messages.h"
#include "gui/controls/tool_bar.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_layout_tables.h"

namespace pelorin::shell {

void ApplyActionStates(const ActionStates& states, ActionStateTarget& target) {
  // Commands outside `set` must be skipped: their `enabled` bit is false too, so applying it would
  // disable an action that manages its own state.
  for (size_t i = 0; i < kCommandCount; ++i) {
    if (!states.set[i]) {
      continue;
    }
    const auto command = static_cast<Command>(i);
    if (target.ActionEnabled(command) != states.enabled[i]) {
      target.SetActionEnabled(command, states.enabled[i]);
    }
  }
  if (target.LocateRecordVisible() != states.locate_record_visible) {
    target.SetLocateRecordVisible(states.locate_record_visible);
  }
  if (target.ExtractFileEnabled() != states.extract_file_enabled) {
    target.SetExtractFileEnabled(states.extract_file_enabled);
  }
  for (int i = 0; i < states.copy_fields; ++i) {
    const bool enabled = states.copy_field_enabled[static_cast<size_t>(i)];
    if (target.CopyFieldEnabled(i) != enabled) {
      target.SetCopyFieldEnabled(i, enabled);
    }
  }
  for (int i = 0; i < kTreeMenuItemCount; ++i) {
    const bool visible = states.tree_menu_visible[static_cast<size_t>(i)];
    if (target.TreeMenuItemVisible(i) != visible) {
      target.SetTreeMenuItemVisible(i, visible);
    }
  }
  // The button follows another action, or the same one under a new caption (the field-copy
  // actions are captioned anew for each folder).
  const int button = states.copy_button;
  // The index test comes first because -1 is no valid index for CopyFieldCaption. If action 2
  // stays chosen but its caption changes, the indexes match, the captions differ, and
  // SetCopyButton(2) renews the hint.
  if (target.CopyButton() != button ||
      (button >= 0 && target.CopyButtonCaption() != target.CopyFieldCaption(button))) {
    target.SetCopyButton(button);
  }
  // There is no shown state to compare with here, so the request goes out on each pass that has
  // the flag set.
  if (states.post_close) {
    target.PostClose();
  }
}

namespace {

// The action of each command, from the window's table of actions.
gui::Action* ActionOf(const TMainForm& mf, Command command) {
  // Holds member pointers, not actions, so one table serves whichever form is passed in. Numbered
  // rows and rows with kCount are left out; a command without a row keeps a null entry and
  // ActionOf returns nullptr.
  struct Index {
    std::array<gui::Action * TMainFormUi::*, kCommandCount> field{};
    Index() {
      for (const ActionSpec& spec : ActionTable()) {
        if (spec.numbered == NumberedActions::kNone && spec.command != Command::kCount) {
          field[static_cast<size_t>(spec.command)] = spec.field;
        }
      }
    }
  };
  static const Index index;
  gui::Action* TMainFormUi::*field = index.field[static_cast<size_t>(command)];
  return field != nullptr ? mf.Ui().*field : nullptr;
}

}  // namespace

// Keeps a reference, so the form must outlive the target.
MainFormActionTarget::MainFormActionTarget(TMainForm& main_form) : mf_(main_form) {}

bool MainFormActionTarget::ActionEnabled(Command command) const {
  const gui::Action* action = ActionOf(mf_, command);
  // A command without an action reads as disabled, and SetActionEnabled ignores it, so a wanted
  // "enabled" has no effect.
  return action != nullptr && action->Enabled();
}

void MainFormActionTarget::SetActionEnabled(Command command, bool enabled) {
  if (gui::Action* action = ActionOf(mf_, command)) {
    action->SetEnabled(enabled);
  }
}

bool MainFormActionTarget::LocateRecordVisible() const {
  return mf_.Ui().actLocateRecord->Visible();
}

void MainFormActionTarget::SetLocateRecordVisible(bool visible) {
  mf_.Ui().actLocateRecord->SetVisible(visible);
}

bool MainFormActionTarget::ExtractFileEnabled() const { return mf_.Ui().actExtractFile->Enabled(); }

void MainFormActionTarget::SetExtractFileEnabled(bool enabled) {
  mf_.Ui().actExtractFile->SetEnabled(enabled);
}

bool MainFormActionTarget::TreeMenuItemVisible(int index) const {
  return mf_.Ui().TreeMenu->ItemVisible(index);
}

void MainFormActionTarget::SetTreeMenuItemVisible(int index, bool visible) {
  mf_.Ui().TreeMenu->SetItemVisible(index, visible);
}

bool MainFormActionTarget::CopyFieldEnabled(int index) const {
  // The index is not checked here; callers stay below the number of field-copy actions.
  return mf_.Ui().actCopyField[static_cast<size_t>(index)]->Enabled();
}

void MainFormActionTarget::SetCopyFieldEnabled(int index, bool enabled) {
  mf_.Ui().actCopyField[static_cast<size_t>(index)]->SetEnabled(enabled);
}

// Finds the button's action by pointer identity; an action that is not among the field-copy ones
// gives -1.
int MainFormActionTarget::CopyButton() const {
  for (int i = 0; i < kFieldCopyActions; ++i) {
    if (mf_.Ui().actCopyField[static_cast<size_t>(i)] == mf_.State().CopyButtonAction) {
      return i;
    }
  }
  return -1;
}

std::string MainFormActionTarget::CopyButtonCaption() const {
  // The hint doubles as the record of the caption last applied, since SetCopyButton writes the
  // action's caption there.
  return mf_.Ui().Toolbar->ButtonHint(kCopyFieldButton);
}

std::string MainFormActionTarget::CopyFieldCaption(int index) const {
  return mf_.Ui().actCopyField[static_cast<size_t>(index)]->Caption();
}

void MainFormActionTarget::SetCopyButton(int index) {
  // A negative index gives a null action, which disables the button, empties its hint and makes
  // CopyButton() report -1 on the next pass.
  gui::Action* action = index >= 0 ? mf_.Ui().actCopyField[static_cast<size_t>(index)] : nullptr;
  mf_.Ui().Toolbar->SetButtonEnabled(kCopyFieldButton, action != nullptr);
  mf_.Ui().Toolbar->SetButtonHint(kCopyFieldButton, action != nullptr ? action->Caption() : "");
  mf_.State().CopyButtonAction = action;
}

void MainFormActionTarget::PostClose() {
  // The applet's window takes precedence; the main form's own window is used only when there is no
  // applet.
  gui::Form* window = Applet() != nullptr ? Applet()->AppWindow() : mf_.Ui().Form;
  if (window != nullptr) {
    window->PostMessage(gui::WM_CLOSE);
  }
}

}  // namespace pelorin::shell
