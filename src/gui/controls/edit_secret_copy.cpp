// An edit whose clear text is a secret: its copies go to a handler of the program (the one-paste
// clipboard) instead of the system clipboard, and its selection is not left on the X11 primary
// selection, where clipboard histories and a middle click would find it.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "gui/application/qt_internal.h"
#include "gui/controls/edit.h"

namespace pelorin::gui {

namespace {

// An entry of the edit's standard menu: by its object name where Qt gives one, else by the
// shortcut its text names (Qt writes it behind a tab).
bool IsMenuEntry(const QAction& action, QKeySequence::StandardKey key, const char* name) {
  if (action.objectName() == QLatin1String(name)) return true;
  const QString accel = QKeySequence(key).toString(QKeySequence::NativeText);
  return !accel.isEmpty() && action.text().endsWith(QLatin1Char('\t') + accel);
}

class SecretCopyFilter : public QObject {
 public:
  SecretCopyFilter(QLineEdit* edit, std::function<void(const std::string&)> copy)
      : QObject(edit), copy_(std::move(copy)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* edit = static_cast<QLineEdit*>(watched);
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
          Copy(*edit, false);
          return true;
        }
        if (key->matches(QKeySequence::Cut)) {
          Copy(*edit, !edit->isReadOnly());
          return true;
        }
        return HandleKeepingSelection(*edit, event);
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return HandleKeepingSelection(*edit, event);
      case QEvent::ContextMenu:
        ShowMenu(*edit, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      default:
        return false;
    }
  }

 private:
  void Copy(QLineEdit& edit, bool cut) {
    if (edit.echoMode() != QLineEdit::Normal || !edit.hasSelectedText()) {
      return;
    }
    std::string text = detail::FromQt(edit.selectedText());
    detail::Guarded([&] { copy_(text); });
    std::fill(text.begin(), text.end(), '\0');
    if (cut) {
      edit.del();
    }
  }

  // The edit handles the event itself; what it put on the primary selection meanwhile is taken
  // off again.
  bool HandleKeepingSelection(QLineEdit& edit, QEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->supportsSelection()) {
      return false;
    }
    const QMimeData* before = clipboard->mimeData(QClipboard::Selection);
    const bool owned_before = clipboard->ownsSelection();
    QPointer<QLineEdit> alive(&edit);
    static_cast<QObject&>(edit).event(event);
    if (alive != nullptr && clipboard->ownsSelection() &&
        (!owned_before || clipboard->mimeData(QClipboard::Selection) != before)) {
      clipboard->clear(QClipboard::Selection);
    }
    return true;
  }

  // The edit's own menu, with "Copy" and "Cut" through the handler; they act on the selection
  // the edit had when the menu opened.
  void ShowMenu(QLineEdit& edit, const QPoint& at) {
    QPointer<QLineEdit> alive(&edit);
    const int start = edit.selectionStart();
    const int length = edit.selectionLength();
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (QAction* action : menu->actions()) {
      const bool copy = IsMenuEntry(*action, QKeySequence::Copy, "edit-copy");
      const bool cut = IsMenuEntry(*action, QKeySequence::Cut, "edit-cut");
      if (!copy && !cut) continue;
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      QObject::connect(action, &QAction::triggered, this, [this, alive, cut, start, length] {
        if (alive == nullptr) return;
        if (!alive->hasSelectedText() && start >= 0) alive->setSelection(start, length);
        Copy(*alive, cut && !alive->isReadOnly());
      });
    }
    menu->exec(at);
  }

  std::function<void(const std::string&)> copy_;
};

}  // namespace

void Edit::SetSecretCopy(std::function<void(const std::string& text)> copy) {
  auto* edit = static_cast<QLineEdit*>(Native());
  for (QObject* child : edit->children()) {
    if (auto* filter = dynamic_cast<SecretCopyFilter*>(child)) {
      edit->removeEventFilter(filter);
      delete filter;
    }
  }
  if (copy) {
    edit->installEventFilter(new SecretCopyFilter(edit, std::move(copy)));
  }
}

}  // namespace pelorin::gui
