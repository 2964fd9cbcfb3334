#include "shell/actions/action_state_handlers.h"

#include "gui/menus_keys/action.h"
#include "shell/actions/update_actions.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_init.h"

namespace pelorin::shell {

void InstallActionStateHandlers(MainFormHandlers& h) {
  // The layout that the window's initialisation restores is stored when the window goes.
  MainFormHandlers::FormHandler earlier = h.SaveMainFormLayout;
  h.SaveMainFormLayout = [earlier](TMainForm& mf) {
    SaveMainFormLayout(mf);
    if (earlier) earlier(mf);
  };
}

}  // namespace pelorin::shell
