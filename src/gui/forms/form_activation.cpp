/*
 * Activates the form's native window only when the form is visible.
 */
#include "gui/forms/form_activation.h"

#include <QWidget>

#include "gui/forms/form.h"

namespace pelorin::gui {

void ActivateWithoutRaising(Form& form) {
  if (form.Visible()) form.Native()->activateWindow();
}

}  // namespace pelorin::gui
