// The program's entry: the run of the program with the command line's parameters.
#include <optional>
#include <string>
#include <vector>

#include "editors/editor_services_impl.h"
#include "gui/services/service_registry.h"
#include "integration/integration_services_impl.h"
#include "integration/mobile_sync/active_sync_setup.h"
#include "platform/memory/bind_now.h"
#include "platform/memory/core_dumps.h"
#include "platform/program/program_paths.h"
#include "reports/report_services_impl.h"
#include "shell/services/shell_services_impl.h"
#include "shell/startup/desktop_entry.h"
#include "shell/startup/run_app.h"

namespace {

// The new start with every symbol bound comes before any library initialises itself.
void BindBeforeStart(int /*argc*/, char** argv, char** envp) {
  pelorin::EnsureSymbolsBoundBeforeStart(argv, envp);
}
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kBindBeforeStart)(int, char**, char**) = BindBeforeStart;

}  // namespace

int main(int argc, char** argv) {
  // Every library symbol is bound before any secret exists, and no core dump of the process
  // (or another process of the user reading its memory) can reveal one.
  pelorin::EnsureSymbolsBoundAtLoad(argv);
  static_cast<void>(pelorin::DisableCoreDumps());
  const std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string program = pelorin::ModuleFileName();
  // The editors offer their dialogs to the shell through the service registry.
  pelorin::EditorServicesImpl editors;
  pelorin::gui::Services().editors = &editors;
  // The browser and device integration the same way, and printing, export and import.
  pelorin::IntegrationServicesImpl integration;
  pelorin::gui::Services().integration = &integration;
  pelorin::ReportServicesImpl reports;
  pelorin::gui::Services().reports = &reports;
  // The shell offers its workspace and main window to the other folders the same way.
  pelorin::shell::ShellServicesImpl shell;
  pelorin::gui::Services().shell = &shell;
  // A user who runs the program from a build finds it in the desktop's menu from then on.
  static_cast<void>(pelorin::shell::InstallDesktopEntry(pelorin::shell::DesktopEntryProgram()));
  // The mobile-device host starts the program for its settings dialog alone; the answer is the
  // exit code.
  const std::optional<int> settings_answer = pelorin::RunActiveSyncSetupSwitch(parameters);
  const int32_t result =
      settings_answer
          ? *settings_answer
          : pelorin::shell::RunApp(0, reinterpret_cast<intptr_t>(program.c_str()), parameters);
  pelorin::gui::Services().shell = nullptr;
  pelorin::gui::Services().reports = nullptr;
  pelorin::gui::Services().integration = nullptr;
  pelorin::gui::Services().editors = nullptr;
  // A hand-over to the running instance ends with that instance's reply; -1 means no reply.
  return result < 0 ? 0 : result & 0xff;
}
