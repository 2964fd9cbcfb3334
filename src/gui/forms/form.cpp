/*
 * Implements top-level windows over QDialog: FormWidget turns Qt's escape, resize, state and close
 * events into calls on its Form, which holds the border, button, menu bar and modal state. The
 * style setters store a field and rebuild all window flags through ApplyWindowFlags. Client sizes
 * leave out the menu bar, so MenuBarHeight is added or taken off wherever a size passes to or from
 * the native widget. ShowModal runs a nested event loop that SetModalResult ends, and an accepted
 * close request sets the cancel result when there is none yet.
 */
#include "gui/forms/form.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "gui/application/application.h"
#include "gui/application/qt_internal.h"
#include "gui/controls/button.h"
#include "gui/desktop/screen.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form_widget.h"

namespace pelorin::gui {

namespace {

// The forms that exist, in creation order (the application's top-level windows).
std::vector<Form*>& FormRegistry() {
  static std::vector<Form*> forms;
  return forms;
}

int modal_depth = 0;

}  // namespace

namespace detail {

FormWidget::FormWidget() : QDialog(nullptr) {
  // Closing only hides the widget, so the Form can be shown again afterwards.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setSizeGripEnabled(false);
}

// QDialog calls this for Escape. The base version is not called, so Escape alone does not hide the
// form; OnEscape and the cancel button decide.
void FormWidget::reject() {
  if (form_ != nullptr) {
    Guarded([&] { form_->HandleEscape(); });
  }
}

void FormWidget::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (form_ != nullptr) {
    form_->PlaceMenuBar();
  }
}

void FormWidget::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (form_ != nullptr && event->type() == QEvent::WindowStateChange &&
      form_->OnWindowStateChange) {
    Guarded([&] { form_->OnWindowStateChange(*form_, form_->State()); });
  }
}

void FormWidget::closeEvent(QCloseEvent* event) {
  bool allow = true;
  // Without a form, or while handlers are blocked, the close is accepted without asking.
  if (form_ != nullptr && !HandlersBlocked()) {
    // A close handler that fails (a save that could not be made) refuses the close: what it
    // was to look after is still there.
    allow = false;
    Guarded([&] { allow = form_->HandleCloseRequest(); });
  }
  if (allow) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace detail

// Returns a copy, so forms made or destroyed later do not change the caller's list; its pointers
// do not keep the forms alive.
std::vector<Form*> Application::Forms() { return FormRegistry(); }

int ModalDepth() { return modal_depth; }

std::unique_ptr<Form> NewForm(Form* owner, const std::string& caption) {
  auto* widget = new detail::FormWidget();
  std::unique_ptr<Form> form(new Form(owner, widget));
  form->SetCaption(caption);
  return form;
}

std::unique_ptr<Form> NewDialogForm(Form* owner, const std::string& caption, int client_width,
                                    int client_height) {
  std::unique_ptr<Form> form = NewForm(owner, caption);
  form->SetBorderStyle(BorderStyle::kDialog);
  form->SetMinimizeBox(false);
  form->SetMaximizeBox(false);
  // The dialog style has made Resizable() false by now, so this replaces the fixed size that
  // ApplyWindowFlags set.
  form->SetClientSize(client_width, client_height);
  return form;
}

Form::Form(Form* owner, detail::FormWidget* widget)
    : Control(ControlKind::kForm, nullptr, widget), owner_(owner), form_widget_(widget) {
  widget->SetForm(this);
  widget->resize(320, 240);
  ApplyWindowFlags();
  FormRegistry().push_back(this);
}

Form::~Form() {
  // OnDestroy runs first, while the form is still registered and linked to its widget.
  detail::Guarded([&] {
    if (OnDestroy) {
      OnDestroy(*this);
    }
  });
  if (modal_loop_ != nullptr) {
    static_cast<QEventLoop*>(modal_loop_)->quit();
  }
  form_widget_->SetForm(nullptr);
  auto& forms = FormRegistry();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

std::string Form::Text() const { return detail::FromQt(Native()->windowTitle()); }

void Form::SetText(const std::string& caption) {
  // An empty title would make some window managers show the program's name instead.
  Native()->setWindowTitle(detail::ToQt(caption));
}

// Builds the flags afresh from the stored fields. CustomizeWindowHint drops Qt's default caption
// buttons, so only those named here appear; the minimise and maximise fields count for kSizeable
// alone.
void Form::ApplyWindowFlags() {
  Qt::WindowFlags flags;
  switch (border_style_) {
    case BorderStyle::kToolWindow:
    case BorderStyle::kSizeableToolWindow:
      flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
    case BorderStyle::kNone:
      flags = Qt::Window | Qt::FramelessWindowHint;
      break;
    case BorderStyle::kDialog:
      flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
      break;
    case BorderStyle::kSizeable:
      flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
      if (minimize_box_) {
        flags |= Qt::WindowMinimizeButtonHint;
      }
      if (maximize_box_) {
        flags |= Qt::WindowMaximizeButtonHint;
      }
      break;
  }
  if (close_box_ && border_style_ != BorderStyle::kNone) {
    flags |= Qt::WindowCloseButtonHint;
  }
  if (stay_on_top_) {
    flags |= Qt::WindowStaysOnTopHint;
  }
  const bool was_visible = Native()->isVisible();
  Native()->setWindowFlags(flags);
  // A fixed size sets both the minimum and the maximum, so a change to a resizable style has to
  // lift the maximum again.
  if (Resizable()) {
    Native()->setMinimumSize(MinSize().width, MinSize().height);
    Native()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    Native()->setFixedSize(Native()->size());
  }
  // Qt hides a window when its flags change.
  if (was_visible) {
    Native()->show();
  }
}

void Form::SetBorderStyle(BorderStyle style) {
  border_style_ = style;
  ApplyWindowFlags();
}

bool Form::Resizable() const {
  return border_style_ == BorderStyle::kSizeable ||
         border_style_ == BorderStyle::kSizeableToolWindow || border_style_ == BorderStyle::kNone;
}

void Form::SetMinimizeBox(bool on) {
  minimize_box_ = on;
  ApplyWindowFlags();
}

void Form::SetMaximizeBox(bool on) {
  maximize_box_ = on;
  ApplyWindowFlags();
}

void Form::SetCloseBox(bool on) {
  close_box_ = on;
  ApplyWindowFlags();
}

void Form::SetStayOnTop(bool on) {
  stay_on_top_ = on;
  ApplyWindowFlags();
}

Rect Form::Bounds() const { return detail::FromQt(Native()->frameGeometry()); }

// Takes a frame rectangle. QWidget::move places the frame, so only the size needs converting: a
// 404x332 frame around a 400x300 widget gives extras of 4 and 32, so bounds of 504x432 with a
// 20-pixel menu bar ask for a client size of 500x380.
void Form::SetBounds(const Rect& bounds) {
  const QRect frame = Native()->frameGeometry();
  const QRect client = Native()->geometry();
  const int extra_w = frame.width() - client.width();
  const int extra_h = frame.height() - client.height();
  Native()->move(bounds.left, bounds.top);
  SetClientSize(bounds.Width() - extra_w, bounds.Height() - extra_h - MenuBarHeight());
}

Size Form::ClientSize() const {
  return Size{Native()->width(), Native()->height() - MenuBarHeight()};
}

void Form::SetClientSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0) + MenuBarHeight();
  const QSize old_size = Native()->size();
  if (Resizable()) {
    Native()->resize(width, height);
  } else {
    Native()->setFixedSize(width, height);
  }
  // Compared after the call, since the minimum and maximum sizes may have kept the old size.
  if (Native()->size() != old_size) {
    AlignChildren();
  }
}

void Form::CenterOver(const Form* other) {
  const Rect mine = Bounds();
  Rect area;
  if (other != nullptr && other->Visible()) {
    area = other->Bounds();
  } else {
    area = PrimaryWorkArea();
  }
  // An area centred on (960, 540) puts a 400x300 form at (760, 390).
  const Point c = area.Center();
  Native()->move(c.x - mine.Width() / 2, c.y - mine.Height() / 2);
}

void Form::SetVisible(bool visible) {
  if (visible) {
    // The window handle does not exist before the first show; winId() creates it, so that the link
    // to the owner is in place before the window appears. An owner without a handle of its own
    // gets no link in this call.
    if (owner_ != nullptr && Native()->windowHandle() == nullptr) {
      Native()->winId();
    }
    if (owner_ != nullptr && Native()->windowHandle() != nullptr &&
        owner_->Native()->windowHandle() != nullptr) {
      Native()->windowHandle()->setTransientParent(owner_->Native()->windowHandle());
    }
    QWidget* chosen = Native()->focusWidget();
    Native()->show();
    // A control given the focus while the form came up (its first-show handler) stands over the
    // one chosen before.
    if (pending_active_ != nullptr && Native()->focusWidget() == chosen) {
      pending_active_->SetFocus();
    }
    pending_active_ = nullptr;
  } else {
    Native()->hide();
  }
}

void Form::BringToFront() {
  // The offscreen platform has no stacking order (and says so on every raise).
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    Native()->raise();
  }
  Native()->activateWindow();
}

void Form::ShowInactive() {
  // Set for this one show only; a later SetVisible(true) activates as usual.
  Native()->setAttribute(Qt::WA_ShowWithoutActivating, true);
  SetVisible(true);
  Native()->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

bool Form::IsActive() const { return Native()->isActiveWindow(); }

WindowState Form::State() const {
  // Tested first, because a minimised window may carry the maximised mark as well.
  if (Native()->isMinimized()) {
    return WindowState::kMinimized;
  }
  if (Native()->isMaximized()) {
    return WindowState::kMaximized;
  }
  return WindowState::kNormal;
}

void Form::SetState(WindowState state) {
  switch (state) {
    case WindowState::kMinimized:
      // Keeps the maximised mark for Restore: maximised becomes minimised plus maximised, and
      // clearing the minimised mark later leaves maximised.
      Native()->setWindowState((Native()->windowState() & Qt::WindowMaximized) |
                               Qt::WindowMinimized);
      break;
    case WindowState::kMaximized:
      Native()->setWindowState(Qt::WindowMaximized);
      break;
    case WindowState::kNormal:
      Native()->setWindowState(Qt::WindowNoState);
      break;
  }
}

void Form::Restore() {
  // The window system keeps the maximised mark of a window minimised by the user, as SetState
  // does for the program's own minimise.
  const Qt::WindowStates state = Native()->windowState();
  if (state & Qt::WindowMinimized) {
    Native()->setWindowState(state & ~(Qt::WindowMinimized | Qt::WindowActive));
  }
}

int Form::ShowModal() {
  if (modal_loop_ != nullptr) {
    return kModalCancel;  // already running modally; a second run cannot be started on it
  }
  modal_result_ = kModalNone;
  // Qt takes a new modality only when the window is shown again.
  if (Native()->isVisible()) {
    Native()->hide();
  }
  Native()->setWindowModality(Qt::ApplicationModal);
  SetVisible(true);
  BringToFront();
  ++modal_depth;
  QEventLoop loop;
  modal_loop_ = &loop;
  detail::ModalRunStarted(*this);
  // A result may already be set while the form is shown or in ModalRunStarted. Quitting a loop
  // that is not running yet has no effect, so exec would then wait for an answer already given.
  if (modal_result_ == kModalNone) {
    loop.exec(QEventLoop::DialogExec);
  }
  // The loop is a local variable; clearing the pointer also lets the form run modally again.
  modal_loop_ = nullptr;
  --modal_depth;
  Native()->hide();
  // Otherwise a later plain show would block the other windows too.
  Native()->setWindowModality(Qt::NonModal);
  if (modal_result_ == kModalNone) {
    // The loop ended without an answer (the application is ending).
    modal_result_ = kModalCancel;
  }
  return modal_result_;
}

// Stores the result before quitting, as ShowModal reads it once the loop returns. Setting
// kModalNone leaves the run going.
void Form::SetModalResult(int result) {
  modal_result_ = result;
  if (result != kModalNone && modal_loop_ != nullptr) {
    static_cast<QEventLoop*>(modal_loop_)->quit();
  }
}

void Form::Close() { Native()->close(); }

void Form::HandleEscape() {
  if (OnEscape && OnEscape(*this)) {
    return;
  }
  // With the cancel button disabled or hidden, Escape does nothing and the form stays open.
  if (cancel_button_ != nullptr && cancel_button_->Enabled() && cancel_button_->Visible()) {
    cancel_button_->Click();
  }
}

bool Form::HandleCloseRequest() {
  bool allow = true;
  if (OnCloseQuery) {
    OnCloseQuery(*this, allow);
  }
  if (!allow) {
    return false;
  }
  // A result that is already set stands: if OnCloseQuery sets kModalOk, the run ends with 1 and
  // not 2. OnClose comes after this and can read the final result.
  if (InModalRun() && modal_result_ == kModalNone) {
    SetModalResult(kModalCancel);
  }
  if (OnClose) {
    OnClose(*this);
  }
  return true;
}

void Form::SetDefaultButton(Button* button) {
  // The old button gives up its default mark first. The casts need a Button's native widget to be
  // a QPushButton.
  if (default_button_ != nullptr) {
    static_cast<QPushButton*>(default_button_->Native())->setDefault(false);
  }
  default_button_ = button;
  if (button != nullptr) {
    static_cast<QPushButton*>(button->Native())->setDefault(true);
  }
}

Control* Form::ActiveControl() const {
  QWidget* focus = Native()->focusWidget();
  // The focus may sit on an inner Qt widget that has no Control, so the search climbs through the
  // parents and stops at the form itself.
  for (; focus != nullptr && focus != Native(); focus = focus->parentWidget()) {
    if (Control* c = Control::FromNative(focus)) {
      return c;
    }
  }
  return pending_active_;
}

void Form::SetActiveControl(Control* control) {
  if (control == nullptr) {
    return;
  }
  control->SetFocus();
  // The latest choice stands: one made while the form is shown replaces one made before.
  pending_active_ = Visible() ? nullptr : control;
}

void Form::AttachMenuBar(QWidget* bar) {
  // Measured before the new bar counts and applied again after, so the widget grows instead of the
  // client area shrinking: a 300-pixel client height with a 20-pixel bar makes the widget 320
  // high.
  const Size client = ClientSize();
  menu_bar_ = bar;
  SetClientSize(client.width, client.height);
  PlaceMenuBar();
}

int Form::MenuBarHeight() const {
  // isHidden looks at the bar's own state, so a shown bar counts even while the form is hidden.
  if (menu_bar_ == nullptr || menu_bar_->isHidden()) {
    return 0;
  }
  // A bar that wraps on a narrow form gets taller. A widget whose height does not depend on its
  // width returns -1 here, and its size hint is used.
  const int for_width = menu_bar_->heightForWidth(Native()->width());
  return for_width > 0 ? for_width : menu_bar_->sizeHint().height();
}

void Form::PlaceMenuBar() {
  if (menu_bar_ != nullptr) {
    menu_bar_->setGeometry(0, 0, Native()->width(), MenuBarHeight());
  }
}

Point Form::ClientOrigin() const { return Point{0, MenuBarHeight()}; }

void Form::HandleMessage(Message& message) {
  // Goes through Close, so that OnCloseQuery can refuse.
  if (message.msg == WM_CLOSE) {
    Close();
    return;
  }
  Control::HandleMessage(message);
}

}  // namespace pelorin::gui
