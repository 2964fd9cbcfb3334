/*
 * Holds the window's single set of seams, built empty on first use.
 */
#include "shell/mainwindow/main_form_seams.h"

namespace pelorin::shell {

MainFormSeams& WindowSeams() {
  static MainFormSeams seams;
  return seams;
}

}  // namespace pelorin::shell
