#include "shell/startup/run_app.h"

#include <exception>
#include <memory>
#include <optional>

#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keyboard_state.h"
#include "platform/instance/program_instance.h"
#include "platform/program/program_paths.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"
#include "shell/loop/foreground_handover.h"
#include "shell/loop/message_loop.h"
#include "shell/loop/system_handover_port.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/messages/app_message_hook.h"
#include "shell/program/app_globals.h"
#include "shell/program/command_line.h"
#include "shell/program/integration.h"
#include "shell/program/shell_state.h"
#include "shell/startup/app_lifecycle.h"
#include "shell/startup/instance_handover.h"
#include "shell/startup/instance_service.h"
#include "shell/startup/service_commands.h"
#include "shell/startup/termination_signal.h"
#include "shell/tray/tray_handlers.h"

namespace pelorin::shell {

namespace {

// What one run works with.
struct Run {
  int32_t command = command::kNormalStart;
  intptr_t param = 0;
  std::span<const std::string> parameters;
  CommandLineScan scan;
  std::string data;  // the "add" or "sync" block, without its terminating NUL
  int32_t result = 0;
};

// The service commands; true when the command was one (the run ends then).
bool RunServiceCommand(Run& run) {
  if (run.command < command::kRefreshDatabases || run.command > command::kRemoveAutorun) {
    return false;
  }
  try {
    switch (run.command) {
      case command::kRefreshDatabases:
        RefreshDatabasesAndReportExpired();
        break;
      case command::kWriteAutorun:
        Integration().SetAutorun(run.param & 1, (run.param >> 1) & 1, false);
        if ((run.param & 4) != 0) Integration().InstallBrowserIntegration(true);
        break;
      default:
        Integration().SetAutorun(0, 0, true);
        Integration().InstallBrowserIntegration(false);
        break;
    }
    run.result = 0;
  } catch (...) {
    ResetWait();
    ShowError(std::string(), std::current_exception());
    run.result = 1;
  }
  return true;
}

// The switches with values, tried in order while no command was chosen; false when the run
// ends here (a mobile-device request that no instance waits for).
bool ApplySwitches(Run& run, bool instance_running) {
  if (run.command != command::kNormalStart) return true;
  std::string value;
  if (GetSwitchValue(run.parameters, "add", value)) {
    run.command = command::kAddData;
    run.data = run.scan.rest + '\0' + value;
  } else if (GetSwitchValue(run.parameters, "sync", value)) {
    run.command = command::kSyncData;
    run.data = run.scan.rest;
  } else if (GetSwitchValue(run.parameters, "activesync", value)) {
    run.command = command::kActiveSync;
    run.scan.auto_action = true;
    if (SameText(value, "init")) {
      ShellRunState().ActiveSyncRequested = true;
      ShellRunState().KeepRunningMode = true;
      run.param = 0;
      if (!instance_running) run.command = command::kNormalStart;
    } else {
      if (!instance_running) return false;
      run.param = 1;
    }
  }
  return true;
}

bool ReadKeepRunningSetting() {
  bool keep = true;
  if (OpenSettings(false)) {
    keep = AppSettings().ReadBool("", "KeepRunning", true);
    CloseSettings();
  }
  return keep;
}

// Zeroes the hook's two request words at a normal start, when its shared data exists.
void ClearHookRequests() {
  auto shared = Integration().OpenHookSharedData(false);
  if (!shared) return;
  auto bytes = shared->Bytes();
  for (size_t offset : gui::IntegrationServices::kRequestWordOffsets) {
    if (offset + 4 <= bytes.size()) std::fill_n(bytes.begin() + offset, 4, 0);
  }
}

// Takes the hook state the hook side handed over into this run.
void TakeHandedOverHookState() {
  auto shared = Integration().OpenHookSharedData(false);
  if (!shared) return;
  auto bytes = shared->Bytes();
  constexpr size_t at = gui::IntegrationServices::kHandedOverHookStateOffset;
  if (at >= bytes.size()) return;
  Integration().SetHookState(bytes[at]);
  bytes[at] = 0;
}

TMainForm* MakeMainForm(TApplet& applet) {
  InstallMainFormHandlers();
  return NewMainForm(applet);
}

void ShowMainWindow(TApplet& applet) {
  gui::Form* window = applet.AppWindow();
  if (window == nullptr) return;
  // The application's title stands on the one top-level window until the main window sets a
  // title of its own.
  if (TrimControls(window->Caption()).empty()) window->SetCaption(kAppTitle);
  applet.SetVisible(true);
  if (!window->Visible()) window->SetVisible(true);
}

// The first instance: the application object, its main window when one is wanted, the
// command posted to itself, the loop.
void RunFirstInstance(Run& run, std::unique_ptr<InstanceService> service) {
  auto applet = std::make_unique<TApplet>();
  gui::Application& app = *gui::Application::Current();
  if (run.command == command::kAddData || run.command == command::kSyncData) {
    // The receiver deletes the block.
    run.param = reinterpret_cast<intptr_t>(new RemoteCommandBlock{run.data + '\0'});
  }
  if (run.command == command::kOpenApp) run.command = command::kNormalStart;
  TMainForm* main_form = nullptr;
  if (run.command == command::kNormalStart) {
    main_form = MakeMainForm(*applet);
    ActivateAppHandshake(0);
    ClearHookRequests();
  } else {
    intptr_t show_flag = 0;
    if (run.command == command::kSaveForm || run.command == command::kFillForm) {
      Integration().SetFormCommandShiftHeld(gui::ShiftKeyHeld());
      if (run.scan.auto_action) ShellRunState().KeepRunningMode = ReadKeepRunningSetting();
      if (ShellRunState().KeepRunningMode) {
        TakeHandedOverHookState();
        main_form = MakeMainForm(*applet);
        show_flag = 1;
      }
    }
    if (run.scan.auto_action && main_form == nullptr) applet->SetVisible(false);
    PostAppMessage(static_cast<uint32_t>(run.command), run.param, show_flag);
  }
  app.SetMessageHook([](gui::Message& message) { return AppMessageHook(MainForm(), message); });
  gui::Application::SetExceptionHandler([](std::exception_ptr error) {
    ResetWait();
    ShowError(std::string(), error);
  });
  // A start minimised to the tray leaves the window hidden (its initialisation decided so).
  const bool in_tray = main_form != nullptr && main_form->State().StartedMinimized &&
                       !main_form->State().ShowFormOnRestore;
  if (main_form != nullptr && !in_tray &&
      !(run.scan.auto_action && run.command != command::kNormalStart)) {
    ShowMainWindow(*applet);
  }
  RunModalLoop(applet);
  app.SetMessageHook(nullptr);
  service.reset();
  run.result = app.ExitCode();
}

void StartApplication(Run& run, AppLifecycle& steps, bool& started) {
  // Thread priorities are the scheduler's business here; the run keeps the one it was given.
  run.scan = ScanCommandLine(run.parameters, run.command);
  run.command = run.scan.command;
  if (run.command == command::kNormalStart && run.param != 0) {
    SetProgramPath(reinterpret_cast<const char*>(run.param));
  }
  AppStartup(steps);
  started = true;
  const std::string socket_path = AppInstanceSocketPath();
  std::optional<InstanceLink> instance = InstanceLink::Find(socket_path);
  run.result = -1;
  if (RunServiceCommand(run)) return;
  if (!ApplySwitches(run, instance.has_value())) return;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (instance) {
      run.result = HandOverToInstance(*instance, run.command, run.param, run.data);
      return;
    }
    if (auto service = InstanceService::Start()) {
      RunFirstInstance(run, std::move(service));
      return;
    }
    // Another instance started meanwhile and took the socket: hand the command to it.
    instance = InstanceLink::Find(socket_path);
  }
}

}  // namespace

int32_t RunApp(int32_t command, intptr_t param, std::span<const std::string> parameters,
               AppLifecycle& steps) {
  if (command == command::kNothing) return 0;
  std::unique_ptr<gui::Application> own_app;
  if (gui::Application::Current() == nullptr) own_app = std::make_unique<gui::Application>();
  Run run;
  run.command = command;
  run.param = param;
  run.parameters = parameters;
  bool started = false;
  {
    // From the first window start-up may show (a message of its own) to the end of the loop, a
    // termination signal ends the run the normal way.
    // Once the main window's loop runs, a signal closes the window as at the session's end:
    // every database is closed, a modified one offered for saving, and a save that fails (or
    // Cancel) keeps the program running.
    TerminationSignalWatch signals([] {
      if (MainForm() != nullptr && Applet() != nullptr && Applet()->Running()) {
        EndAsAsked(*MainForm());
      } else if (gui::Application* app = gui::Application::Current()) {
        app->RequestTermination(0);
      }
    });
    try {
      StartApplication(run, steps, started);
    } catch (...) {
      // Shut-down is not run after this: what start-up made may be half made.
      ResetWait();
      ShowError(std::string(), std::current_exception());
      return run.result;
    }
  }
  if (started) AppShutdown(steps);
  return run.result;
}

int32_t RunApp(int32_t command, intptr_t param, std::span<const std::string> parameters) {
  // The program passes the foreground to and from a hooked browser through the system's objects.
  SystemHandoverPort port;
  HandoverPortScope scope(&port);
  return RunApp(command, param, parameters, SystemLifecycle());
}

}  // namespace pelorin::shell
