/*
 * Activates the form's native window only while the form is visible.
 */
#include "gui/form_activation.h"

#include <QWidget>

#include "gui/form.h"

namespace pelorin::gui {

void ActivateWithoutRaising(Form& form) {
  if (form.Visible()) form.Native()->activateWindow();
}

}  // namespace pelorin::gui
