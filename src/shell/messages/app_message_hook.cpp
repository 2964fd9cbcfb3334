#include "shell/messages/app_message_hook.h"

#include <memory>

#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/clock.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/messages/remote_commands.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {

namespace {

constexpr uint32_t kActiveSyncEnd = 1;

bool HookRequestBusy() {
  gui::IntegrationServices* integration = gui::Services().integration;
  return integration != nullptr && integration->HookRequestBusy();
}

// Shows and activates the program: a window that can take input now (a modal dialog in front of
// the disabled main window) only comes to the front; otherwise the application and its main
// window are shown, and the user has taken the program over from the mobile-device host.
void RestoreApp(TMainForm* main_form) {
  for (gui::Form* form : gui::Application::Forms()) {
    // The main window itself goes the full way below: it may be minimised.
    if (main_form != nullptr && form == main_form->Ui().Form) continue;
    if (form->Visible() && form->Enabled()) {
      form->BringToFront();
      return;
    }
  }
  if (Applet() != nullptr) {
    Applet()->SetVisible(true);
    Applet()->SetMinimized(false);
  }
  if (main_form != nullptr && main_form->Ui().Form != nullptr && !HookRequestBusy()) {
    gui::Form& form = *main_form->Ui().Form;
    form.SetVisible(true);
    form.Restore();
    form.BringToFront();
  }
  ShellRunState().ActiveSyncRequested = false;
  ShellRunState().ActiveSyncActive = false;
}

void HideApp(TMainForm* main_form) {
  if (Applet() != nullptr) Applet()->SetVisible(false);
  if (main_form != nullptr && main_form->Ui().Form != nullptr)
    main_form->Ui().Form->SetVisible(false);
}

void Quit(int exit_code) {
  if (gui::Application* app = gui::Application::Current()) app->Terminate(exit_code);
}

void ActiveSync(intptr_t wparam) {
  if (wparam == kActiveSyncEnd) {
    ShellRunState().ActiveSyncActive = false;
    if (ShellRunState().ActiveSyncRequested) Quit(0);
    return;
  }
  if (const auto& export_list = ExportActiveSyncList()) export_list();
  if (Applet() != nullptr && !Applet()->Minimized()) MinimizeApp();
}

// Runs "add" or "sync" on its block; 1 when the command succeeded.
intptr_t RunCommandBlock(TMainForm* main_form, gui::Message& message) {
  // A block posted to ourselves (lparam 0) is ours to delete on every path.
  auto* block = reinterpret_cast<RemoteCommandBlock*>(message.wparam);
  std::unique_ptr<RemoteCommandBlock> owned(message.lparam == 0 ? block : nullptr);
  bool done = false;
  if (block != nullptr) {
    const std::string& bytes = block->bytes;
    const size_t nul = bytes.find('\0');
    const std::string options = bytes.substr(0, nul);
    if (message.msg == app_message::kAddData) {
      std::string record;
      if (nul != std::string::npos) record = bytes.substr(nul + 1);
      if (const size_t end = record.find('\0'); end != std::string::npos) record.resize(end);
      done = AddDataCommand(main_form, options, record);
    } else {
      done = SyncCommand(main_form, options);
    }
  }
  // A run made only for this command ends with it, whatever its outcome.
  if (message.lparam == 0) Quit(0);
  return done ? 1 : 0;
}

void ShowMessageAndQuit(intptr_t wparam) {
  std::unique_ptr<ShowMessageAndQuitText> text(reinterpret_cast<ShowMessageAndQuitText*>(wparam));
  if (text != nullptr) MsgBox(text->text, MB_ICONHAND);
  Quit(1);
}

// The browser side's requests; a run made only for one ends afterwards also when nothing could
// take it.
void FormCommand(const gui::Message& message) {
  const bool quit_after = message.lparam == 0;
  gui::IntegrationServices* integration = gui::Services().integration;
  const bool taken =
      integration != nullptr && integration->HandleHookRequest(message.msg, quit_after);
  if (!taken && quit_after) Quit(0);
}

}  // namespace

void MinimizeApp() {
  if (Applet() == nullptr) return;
  Applet()->SetMinimized(true);
  if (Applet()->OnMinimize) {
    Applet()->OnMinimize(*Applet());
  } else if (gui::Form* window = Applet()->AppWindow()) {
    window->SetState(gui::WindowState::kMinimized);
  }
}

std::function<void()>& ExportActiveSyncList() {
  static std::function<void()> export_list;
  return export_list;
}

bool AppMessageHook(TMainForm* main_form, gui::Message& message) {
  if (main_form != nullptr) {
    NoteUserActivity(message);
  }
  switch (message.msg) {
    case app_message::kRestoreApp:
      RestoreApp(main_form);
      return false;
    case app_message::kHideApp:
      HideApp(main_form);
      return true;
    case app_message::kActiveSync:
      ActiveSync(message.wparam);
      return false;
    case app_message::kQuitApp:
      Quit(0);
      return false;
    case app_message::kShowMessageAndQuit:
      ShowMessageAndQuit(message.wparam);
      return false;
    case app_message::kAddData:
    case app_message::kSyncData:
      message.result = RunCommandBlock(main_form, message);
      return true;
    case app_message::kSaveForm:
    case app_message::kFillForm:
    case app_message::kGenPwd:
      FormCommand(message);
      return true;
    case gui::WM_COPYDATA: {
      // The block is the sender's: it is read inside its wait and never released here.
      const auto* copy = reinterpret_cast<const gui::CopyDataStruct*>(message.lparam);
      if (copy == nullptr ||
          (copy->data_kind != app_message::kAddData && copy->data_kind != app_message::kSyncData)) {
        return false;
      }
      RemoteCommandBlock block{std::string(static_cast<const char*>(copy->data), copy->size)};
      message.result = SendAppMessage(static_cast<uint32_t>(copy->data_kind),
                                      reinterpret_cast<intptr_t>(&block), 1);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pelorin::shell
