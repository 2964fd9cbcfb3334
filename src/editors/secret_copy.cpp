/*
 * Gives an edit a copy handler that sends its text to the shell's secret clipboard and reports
 * failures itself.
 */
#include "editors/secret_copy.h"

#include <exception>
#include <string>

#include "crypto/exception.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/edit.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {

void CopyThroughOnePasteClipboard(gui::Edit& edit) {
  edit.SetSecretCopy([](const std::string& text) {
    // A missing shell is thrown as an error too, so both failures reach the same box and no
    // exception leaves the handler.
    try {
      gui::ShellServices* shell = gui::Services().shell;
      if (shell == nullptr) throw Exception("The clipboard is not available.");
      shell->CopySecretToClipboard(text);
    } catch (...) {
      ResetBusy();
      ShowError("", std::current_exception());
    }
  });
}

}  // namespace pelorin
