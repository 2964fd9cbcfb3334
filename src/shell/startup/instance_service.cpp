/*
 * Ties the first instance's listening socket to the GUI message loop. Start claims the socket, and
 * the constructor puts a watch on its descriptor. When the watch fires, the listener serves what
 * is pending and passes requests to DeliverInstanceRequest, whose return value is the reply.
 */
#include "shell/startup/instance_service.h"

#include "gui/application/application.h"
#include "gui/application/fd_watch.h"
#include "gui/application/messages.h"
#include "gui/forms/form.h"
#include "platform/instance/program_instance.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"

namespace pelorin::shell {

std::string AppInstanceSocketPath() { return InstanceSocketPath(kAppWindowClass, kAppTitle); }

InstanceMessageFilter AppInstanceFilter() {
  return {{app_message::kRestoreApp, app_message::kActiveSync, app_message::kSaveForm,
           app_message::kFillForm, app_message::kGenPwd},
          {app_message::kAddData, app_message::kSyncData}};
}

int64_t DeliverInstanceRequest(const InstanceRequest& request) {
  switch (request.kind) {
    case InstanceRequestKind::kForeground: {
      gui::Form* form = gui::Application::ActiveForm();
      // With no active form the application window is used, once the applet exists. A hidden
      // window stays hidden, since only a visible one is raised.
      if (form == nullptr && Applet() != nullptr) form = Applet()->AppWindow();
      if (form != nullptr && form->Visible()) form->BringToFront();
      return 0;
    }
    case InstanceRequestKind::kPost:
      PostAppMessage(request.msg, static_cast<intptr_t>(request.wparam),
                     static_cast<intptr_t>(request.lparam));
      return 0;
    case InstanceRequestKind::kSend:
      break;
  }
  // The block lives on this stack frame and points into the request's data, so it has to be sent,
  // not posted: both must outlast the handling.
  if (request.msg == gui::WM_COPYDATA) {
    const gui::CopyDataStruct copy{request.data_kind, static_cast<uint32_t>(request.data.size()),
                                   request.data.data()};
    return SendAppMessage(gui::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&copy));
  }
  return SendAppMessage(request.msg, static_cast<intptr_t>(request.wparam),
                        static_cast<intptr_t>(request.lparam));
}

std::unique_ptr<InstanceService> InstanceService::Start() {
  auto listener = InstanceListener::Listen(AppInstanceSocketPath(), AppInstanceFilter());
  if (!listener) return nullptr;
  return std::unique_ptr<InstanceService>(new InstanceService(std::move(listener)));
}

InstanceService::InstanceService(std::unique_ptr<InstanceListener> listener)
    : listener_(std::move(listener)) {
  // The callback holds a plain pointer to the listener. It stays valid because watch_ is declared
  // after listener_ and so is destroyed first.
  InstanceListener* served = listener_.get();
  watch_ = std::make_unique<gui::FdWatch>(
      served->Fd(), [served] { served->ServePending(&DeliverInstanceRequest); });
}

InstanceService::~InstanceService() = default;

}  // namespace pelorin::shell
