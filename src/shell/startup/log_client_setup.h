#pragma once

#include <functional>
#include <memory>

#include "logclient/owner_thread_link.h"

namespace pelorin::shell {

// The action-log client's way to the GUI thread: tasks are queued behind the window messages
// already waiting there, and a waiting call keeps the windows drawn.
class GuiOwnerThreadLink final : public OwnerThreadLink {
 public:
  void Post(std::function<void()> task) override;
  bool PumpMessages(bool paint_only) override;
};

// Makes the action-log client the way logged actions are sent, with the GUI thread's link and
// the hooks of its error dialog ("Setup..." needs the main window with its tree). From here on a
// database that logs actions can be opened; before, logged actions fail closed.
void InstallActionLogClient(std::function<bool()> main_window_exists);
// Takes the hooks out again at the end of the run.
void UninstallActionLogClient();

}  // namespace pelorin::shell
