#include "shell/messages/app_message_hook.h"

#include <cstring>

#include "gui/application.h"
#include "gui/form.h"
#include "shell/commands/remote_commands.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/messages/app_messages.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {

namespace {

// Shows and activates the program: a window that can take input now (a modal dialog in front of
// the disabled main window) only comes to the front; otherwise the application and its main
// window are shown.
void RestoreApp(TMainForm* main_form) {
  for (gui::Form* form : gui::Application::Forms()) {
    if (form->Visible() && form->Enabled()) {
      form->BringToFront();
      return;
    }
  }
  if (Applet != nullptr) {
    Applet->SetVisible(true);
    Applet->SetMinimized(false);
  }
  if (main_form != nullptr && main_form->Form != nullptr) {
    gui::Form& form = *main_form->Form;
    form.SetVisible(true);
    if (form.State() == gui::WindowState::kMinimized) form.SetState(gui::WindowState::kNormal);
    form.BringToFront();
  }
}

void HideApp(TMainForm* main_form) {
  if (Applet != nullptr) Applet->SetVisible(false);
  if (main_form != nullptr && main_form->Form != nullptr) main_form->Form->SetVisible(false);
}

void Quit(int exit_code) {
  if (gui::Application* app = gui::Application::Current()) app->Terminate(exit_code);
}

// Runs "add" or "sync" on its block; 1 when the command succeeded.
intptr_t RunCommandBlock(TMainForm* main_form, gui::Message& message) {
  auto* block = reinterpret_cast<RemoteCommandBlock*>(message.wparam);
  if (block == nullptr) return 0;
  const std::string& bytes = block->bytes;
  const size_t nul = bytes.find('\0');
  const std::string options = bytes.substr(0, nul);
  bool done = false;
  if (message.msg == app_message::kAddData) {
    std::string record;
    if (nul != std::string::npos) record = bytes.substr(nul + 1);
    if (const size_t end = record.find('\0'); end != std::string::npos) record.resize(end);
    done = AddDataCommand(main_form, options, record);
  } else {
    done = SyncCommand(main_form, options);
  }
  if (message.lparam == 0) {
    // A run made only for this command ends with it, whatever its outcome.
    delete block;
    Quit(0);
  }
  return done ? 1 : 0;
}

}  // namespace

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
    case app_message::kQuitApp:
      Quit(0);
      return false;
    case app_message::kAddData:
    case app_message::kSyncData:
      message.result = RunCommandBlock(main_form, message);
      return true;
    case gui::WM_COPYDATA: {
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
