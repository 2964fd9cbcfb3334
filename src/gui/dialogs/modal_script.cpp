/*
 * Drives modal forms without a user. Answers wait in one first-in, first-out queue shared by all
 * forms, and a form that starts its run posts a zero-delay timer which takes the front answer and
 * runs it on that form. If the form is still up afterwards, the timer is posted again, so one form
 * can use up several answers. The key, click and typing helpers are what an answer calls to act on
 * the form's controls.
 */
#include "gui/dialogs/modal_script.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <deque>

#include "gui/application/qt_internal.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/menus_keys/virtual_key_table.h"

namespace pelorin::gui {

namespace {

// The test seam's answers; empty in the program itself.
std::deque<ModalAnswer>& Answers() {
  static std::deque<ModalAnswer> answers;
  return answers;
}

ModalAnswer& UnansweredHandler() {
  static ModalAnswer handler;
  return handler;
}

// The timer can fire after the run has ended or a result has been set, so both are checked first
// and the queue is left untouched for the next form.
void RunNextAnswer(Form& form) {
  if (!form.InModalRun() || form.ModalResult() != kModalNone) {
    return;
  }
  auto& answers = Answers();
  if (answers.empty()) {
    if (UnansweredHandler()) {
      detail::Guarded([&] { UnansweredHandler()(form); });
    }
    return;
  }
  // Taken off the queue before it runs: an answer may open another modal form, whose own timer
  // must find the following answer at the front, not this one again.
  ModalAnswer answer = std::move(answers.front());
  answers.pop_front();
  detail::Guarded([&] { answer(form); });
  if (form.InModalRun() && form.ModalResult() == kModalNone) {
    detail::ModalRunStarted(form);
  }
}

std::string WithoutAccelerators(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A doubled mark stands for one literal "&", a single one is dropped: "&Yes" gives "Yes", "A
      // && B" gives "A & B".
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(caption[i]);
  }
  return out;
}

Control* FindClickable(Control& parent, std::string_view caption) {
  for (size_t i = 0; i < parent.ChildCount(); ++i) {
    Control* c = parent.Child(i);
    const ControlKind k = c->Kind();
    if ((k == ControlKind::kButton || k == ControlKind::kCheckBox ||
         k == ControlKind::kRadioButton) &&
        c->Visible() && c->Enabled() && WithoutAccelerators(c->Text()) == caption) {
      return c;
    }
    if (Control* found = FindClickable(*c, caption)) {
      return found;
    }
  }
  return nullptr;
}

QWidget* KeyTarget(QWidget* window) {
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus->window() == window) {
    return focus;
  }
  // The application has no focus widget while none of its windows is active, so the window's own
  // remembered focus widget is used next, then the window itself.
  focus = window->focusWidget();
  return focus != nullptr ? focus : window;
}

void SendKey(QWidget* target, int virtual_key, bool alt) {
  bool keypad = false;
  const int qt_key = QtKeyFromVirtualKey(virtual_key, &keypad);
  Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
  if (keypad) {
    modifiers |= Qt::KeypadModifier;
  }
  QString text;
  if (virtual_key == key::kReturn) {
    text = QStringLiteral("\r");
  } else if (virtual_key == key::kEscape) {
    text = QString(QChar(0x1B));
  } else if (virtual_key == key::kSpace) {
    text = QStringLiteral(" ");
  } else if (!alt && ((virtual_key >= 'A' && virtual_key <= 'Z') ||
                      (virtual_key >= '0' && virtual_key <= '9'))) {
    // A letter or digit types its character, as a real key press does (lower case).
    text = QString(QChar(virtual_key)).toLower();
  }
  // Both events are delivered synchronously, so the key's effects have happened when this returns.
  QKeyEvent press(QEvent::KeyPress, qt_key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qt_key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

}  // namespace

void QueueModalAnswer(ModalAnswer answer) { Answers().push_back(std::move(answer)); }

void QueueModalResult(int result) {
  QueueModalAnswer([result](Form& form) { form.SetModalResult(result); });
}

size_t PendingModalAnswers() { return Answers().size(); }

void ClearModalAnswers() { Answers().clear(); }

ModalAnswer SetUnansweredModalHandler(ModalAnswer handler) {
  ModalAnswer previous = std::move(UnansweredHandler());
  UnansweredHandler() = std::move(handler);
  return previous;
}

void PressKey(Form& form, int virtual_key, bool alt) {
  // A key event sent straight to a widget never passes through the window manager, so the close
  // has to be requested here.
  if (alt && virtual_key == key::kF4) {
    // The window manager's close shortcut: a close request of the frame.
    form.Close();
    return;
  }
  SendKey(KeyTarget(form.Native()), virtual_key, alt);
}

void PressKeyOn(Control& control, int virtual_key, bool alt) {
  SendKey(control.Native(), virtual_key, alt);
}

bool ClickButton(Form& form, std::string_view caption) {
  Control* c = FindClickable(form, caption);
  if (c == nullptr) {
    return false;
  }
  switch (c->Kind()) {
    case ControlKind::kButton:
      static_cast<Button*>(c)->Click();
      break;
    case ControlKind::kCheckBox:
      static_cast<CheckBox*>(c)->Click();
      break;
    // FindClickable returns only three kinds, so what remains here is a radio button.
    default:
      static_cast<RadioButton*>(c)->Click();
      break;
  }
  return true;
}

void TypeText(Control& edit, const std::string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(edit.Native())) {
    line->setFocus();
    line->clear();
    line->insert(detail::ToQt(text));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(edit.Native())) {
    memo->setFocus();
    memo->clear();
    memo->insertPlainText(detail::ToQt(text));
  } else {
    edit.SetText(text);
  }
}

bool RenderToPng(Control& control, const std::string& path) {
  QWidget* w = control.Native();
  w->ensurePolished();
  const QPixmap pixmap = w->grab();
  return !pixmap.isNull() && pixmap.save(detail::ToQt(path), "PNG");
}

namespace detail {

void ModalRunStarted(Form& form) {
  // Decided when the run starts: with no answer and no handler no timer is posted, and an answer
  // queued later does not wake this run.
  if (Answers().empty() && !UnansweredHandler()) {
    return;
  }
  Form* f = &form;
  // Zero delay holds the answer back until the event loop runs. The native widget is the timer's
  // context, so Qt drops the call if that widget is destroyed first.
  QTimer::singleShot(0, form.Native(), [f] { RunNextAnswer(*f); });
}

}  // namespace detail

}  // namespace pelorin::gui
