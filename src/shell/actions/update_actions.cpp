#include "shell/actions/update_actions.h"

#include "gui/menus_keys/action.h"
#include "shell/actions/action_states.h"
#include "shell/actions/apply_action_states.h"
#include "shell/actions/gather_action_inputs.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

// A numbered action (field copy, attachment entry) shows once its own code gave it a caption.
void HideUncaptioned(gui::Action* action) {
  if (action->Caption().empty()) {
    action->SetVisible(false);
  }
}

}  // namespace

void UpdateActions(TMainForm& mf) {
  for (gui::Action* action : mf.Ui().actCopyField) HideUncaptioned(action);
  // The attachment entries keep the states their own code gives them, while there is one.
  const bool extract = static_cast<bool>(Handlers().ExtractFile);
  for (gui::Action* action : mf.Ui().actExtractFileN) {
    HideUncaptioned(action);
    if (!extract) action->SetEnabled(false);
  }
  const ActionStates states = ComputeActionStates(GatherActionInputs(mf));
  MainFormActionTarget target(mf);
  ApplyActionStates(states, target);
}

}  // namespace pelorin::shell
