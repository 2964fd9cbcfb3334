#pragma once

// The program's main-window handlers installed for one test: besides the handlers themselves,
// the installation sets the window's seams, the steps of its messages and the links of some
// commands, all of them program-wide. The scope gives every one of them back as it was, so that
// a later test (in any order) finds none of them installed.

#include <functional>

#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_seams.h"
#include "shell/messages/app_message_hook.h"
#include "shell/messages/main_form_message.h"
#include "shell/messages/remote_commands.h"

namespace pelorin::shell::testing {

class InstalledHandlersScope {
 public:
  InstalledHandlersScope()
      : handlers_(Handlers()),
        window_(WindowSeams()),
        messages_(MainFormMessageSeams()),
        properties_(DatabasePropertiesProc()),
        export_active_sync_(ExportActiveSyncList()),
        signal_active_sync_(SignalActiveSyncEvent()),
        workspace_(CurrentTreeWorkspace()) {}
  ~InstalledHandlersScope() {
    Handlers() = handlers_;
    WindowSeams() = window_;
    MainFormMessageSeams() = messages_;
    DatabasePropertiesProc() = properties_;
    ExportActiveSyncList() = export_active_sync_;
    SignalActiveSyncEvent() = signal_active_sync_;
    SetTreeWorkspace(workspace_);
  }
  InstalledHandlersScope(const InstalledHandlersScope&) = delete;
  InstalledHandlersScope& operator=(const InstalledHandlersScope&) = delete;

  // Every handler of the program, on empty handlers.
  static void Install() {
    Handlers() = MainFormHandlers{};
    InstallMainFormHandlers();
  }

 private:
  MainFormHandlers handlers_;
  MainFormSeams window_;
  MainFormMessageSteps messages_;
  DatabasePropertiesFunction properties_;
  std::function<void()> export_active_sync_;
  std::function<void(bool)> signal_active_sync_;
  TreeWorkspace* workspace_;
};

}  // namespace pelorin::shell::testing
