#include "gui/menus_keys/edit_shortcut_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "gui/application/qt_internal.h"
#include "gui/menus_keys/keys.h"

namespace pelorin::gui {

namespace {

bool IsEditField(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(widget) != nullptr ||
        qobject_cast<const QTextEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
      return true;
    }
    // The viewport of a text edit has the focus on behalf of its edit.
    if (widget->isWindow()) {
      return false;
    }
  }
  return false;
}

// A filter on the application: Qt asks the focus widget (ShortcutOverride) before it runs a
// shortcut; accepting the question hands the key to the widget.
class EditShortcutGuard : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) {
      return false;
    }
    auto* ke = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = ke->modifiers();
    const int vk = detail::VirtualKeyFromQt(ke->key(), ke->modifiers());
    if (IsEditKey(vk, (mods & Qt::ControlModifier) != 0, (mods & Qt::ShiftModifier) != 0,
                  (mods & Qt::AltModifier) != 0) &&
        IsEditField(QApplication::focusWidget())) {
      event->accept();
      return true;
    }
    return false;
  }
};

QPointer<EditShortcutGuard> installed_guard;

}  // namespace

bool IsEditKey(int virtual_key, bool control, bool shift, bool alt) {
  if (alt) {
    return false;
  }
  switch (virtual_key) {
    case key::kDelete:
    case key::kInsert:
    case key::kBack:
      return true;
    case key::kF2:
      return !control && !shift;
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
      return control;
    default:
      return false;
  }
}

void InstallEditShortcutGuard() {
  if (installed_guard != nullptr || QCoreApplication::instance() == nullptr) {
    return;
  }
  // Owned by the application object, so it goes with it.
  installed_guard = new EditShortcutGuard();
  installed_guard->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed_guard);
}

}  // namespace pelorin::gui
