#include "gui/application/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <stdexcept>

#include "gui/application/outermost_loop_application.h"
#include "gui/application/qt_internal.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/font_config_warm_up.h"
#include "gui/drawing/program_icon.h"
#include "gui/forms/first_paint_report.h"
#include "gui/forms/form.h"
#include "gui/forms/state_report.h"

namespace pelorin::gui {

namespace {

Application* current_app = nullptr;
Application::ExceptionHandler exception_handler;

// Qt keeps the arguments it is given for the life of the application.
int app_argc = 1;
char app_arg0[] = "pelorin";
char* app_argv[] = {app_arg0, nullptr};

Control* NearestControlOf(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (Control* c = Control::FromNative(widget)) {
      return c;
    }
  }
  return nullptr;
}

uint32_t MouseMessage(QEvent::Type type, Qt::MouseButton button) {
  const bool right = button == Qt::RightButton;
  const bool middle = button == Qt::MiddleButton;
  switch (type) {
    case QEvent::MouseButtonPress:
      return right ? WM_RBUTTONDOWN : middle ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    case QEvent::MouseButtonRelease:
      return right ? WM_RBUTTONUP : middle ? WM_MBUTTONUP : WM_LBUTTONUP;
    case QEvent::MouseButtonDblClick:
      return WM_LBUTTONDBLCLK;
    default:
      return WM_MOUSEMOVE;
  }
}

}  // namespace

namespace detail {

// Shows keyboard and mouse input to the application's message hook before any window.
class ApplicationFilter : public QObject {
 public:
  explicit ApplicationFilter(Application* app) : app_(app) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    uint32_t msg = 0;
    intptr_t wparam = 0;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool alt = (ke->modifiers() & Qt::AltModifier) != 0;
        const bool down = event->type() == QEvent::KeyPress;
        msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        wparam = VirtualKeyFromQt(ke->key(), ke->modifiers());
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        msg = MouseMessage(event->type(), static_cast<QMouseEvent*>(event)->button());
        break;
      case QEvent::Wheel:
        msg = WM_MOUSEWHEEL;
        break;
      default:
        return false;
    }
    if (!watched->isWidgetType()) {
      return false;
    }
    // Qt hands an unhandled key or click on to the parent widgets; the hook sees it once.
    auto* input = static_cast<QInputEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    if (input == last_event_ && input->timestamp() == last_timestamp_ &&
        input->type() == last_type_ && last_receiver_ != nullptr &&
        widget->isAncestorOf(last_receiver_)) {
      last_receiver_ = widget;
      return false;
    }
    last_event_ = input;
    last_timestamp_ = input->timestamp();
    last_type_ = input->type();
    last_receiver_ = widget;
    bool eaten = false;
    Guarded([&] {
      Message m{NearestControlOf(watched), msg, wparam, 0, 0};
      eaten = app_->CallMessageHook(m);
    });
    return eaten;
  }

 private:
  Application* app_;
  const QInputEvent* last_event_ = nullptr;
  quint64 last_timestamp_ = 0;
  QEvent::Type last_type_ = QEvent::None;
  QPointer<QWidget> last_receiver_;
};

}  // namespace detail

Application::Application() {
  if (current_app != nullptr || QCoreApplication::instance() != nullptr) {
    throw std::logic_error("Only one GUI application may exist at a time.");
  }
  // Menu bars are always drawn in their window (see Menu): Qt need not ask the desktop for a
  // global menu, which would connect to the session bus, or start one, before the first paint.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  // The font configuration is read while Qt connects to the display; the first text the
  // program measures needs it.
  const FontConfigWarmUp fonts;
  app_ = std::make_unique<detail::DepthCountingApplication>(app_argc, app_argv);
  // The program ends through Terminate, not when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  UseProgramIconForWindows();
  filter_ = std::make_unique<detail::ApplicationFilter>(this);
  app_->installEventFilter(filter_.get());
  InstallFirstPaintReportIfAsked();
  InstallStateReportIfAsked();
  current_app = this;
}

Application::~Application() {
  app_->removeEventFilter(filter_.get());
  filter_.reset();
  current_app = nullptr;
  app_.reset();
}

Application* Application::Current() { return current_app; }

int Application::Run(const std::function<void()>& idle_step) {
  if (termination_pending_) {
    termination_pending_ = false;
    terminated_ = true;
    return exit_code_;
  }
  terminated_ = false;
  ++running_;
  QMetaObject::Connection idle;
  if (idle_step) {
    // The dispatcher is about to wait: the queue has been emptied. Modal runs have loops of
    // their own and do not run the step.
    idle = QObject::connect(QAbstractEventDispatcher::instance(),
                            &QAbstractEventDispatcher::aboutToBlock, app_.get(), [this, idle_step] {
                              if (!terminated_ && ModalDepth() == 0) {
                                detail::Guarded(idle_step);
                              }
                            });
  }
  while (!terminated_) {
    QApplication::exec();
  }
  QObject::disconnect(idle);
  --running_;
  return exit_code_;
}

void Application::Terminate(int exit_code) {
  terminated_ = true;
  exit_code_ = exit_code;
  QCoreApplication::exit(exit_code);
}

void Application::RequestTermination(int exit_code) {
  if (running_ == 0) termination_pending_ = true;
  Terminate(exit_code);
}

void Application::Resume() {
  if (!terminated_ && !termination_pending_) return;
  terminated_ = false;
  termination_pending_ = false;
  // Qt ends every loop started after an exit at once until its application loop ran again: one
  // pass of that loop, ended as soon as it runs, takes the exit back.
  QMetaObject::invokeMethod(
      app_.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  QApplication::exec();
}

void Application::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Application::PostCall(std::function<void()> call) {
  QMetaObject::invokeMethod(
      app_.get(), [call = std::move(call)] { detail::Guarded(call); }, Qt::QueuedConnection);
}

Application::MessageHook Application::SetMessageHook(MessageHook hook) {
  MessageHook previous = std::move(hook_);
  hook_ = std::move(hook);
  return previous;
}

bool Application::CallMessageHook(Message& message) { return hook_ && hook_(message); }

Application::ExceptionHandler Application::SetExceptionHandler(ExceptionHandler handler) {
  ExceptionHandler previous = std::move(exception_handler);
  exception_handler = std::move(handler);
  return previous;
}

void Application::HandleException(std::exception_ptr error) {
  try {
    if (exception_handler) {
      exception_handler(error);
      return;
    }
    ResetWait();
    ShowError(std::string(), error);
  } catch (...) {
    // Nothing may escape into Qt's event loop; a failing error box has nowhere to report to.
  }
}

Form* Application::ActiveForm() {
  Control* c = Control::FromNative(QApplication::activeWindow());
  return c != nullptr && c->Kind() == ControlKind::kForm ? static_cast<Form*>(c) : nullptr;
}

}  // namespace pelorin::gui
