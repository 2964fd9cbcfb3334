/*
 * Walks the action table and sets each action's state from whether something can carry it out. A
 * plain entry asks HasCommand about its own command, while a numbered group depends on one handler
 * shared by the whole group.
 */
#include "shell/commands/default_action_states.h"

#include "gui/action.h"
#include "shell/commands/main_form_handlers.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_layout_tables.h"

namespace pelorin::shell {

void UpdateActionsFromCommands(TMainForm& mf) {
  for (const ActionSpec& spec : ActionTable()) {
    if (spec.numbered == NumberedActions::kNone) {
      gui::Action* action = mf.*spec.field;
      // kCount marks an entry without a command; testing it first keeps it from reaching
      // HasCommand and leaves the action disabled.
      action->SetEnabled(spec.command != Command::kCount && HasCommand(spec.command));
      continue;
    }
    const bool has_handler = spec.numbered == NumberedActions::kCopyField
                                 ? static_cast<bool>(Handlers().CopyField)
                                 : static_cast<bool>(Handlers().ExtractFile);
    for (int i = 0; i < spec.count; ++i) {
      gui::Action* action = spec.numbered == NumberedActions::kCopyField
                                ? mf.actCopyField[static_cast<size_t>(i)]
                                : mf.actExtractFileN[static_cast<size_t>(i)];
      action->SetVisible(!action->Caption().empty());
      action->SetEnabled(has_handler);
    }
  }
}

}  // namespace pelorin::shell
