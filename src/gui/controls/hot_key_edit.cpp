#include "gui/controls/hot_key_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "gui/application/qt_internal.h"
#include "gui/menus_keys/keys.h"

namespace pelorin::gui {

namespace {

class HotKeyLineEdit : public QLineEdit {
 public:
  explicit HotKeyLineEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      // The edit wants every combination itself: no shortcut or accelerator sees it.
      e->accept();
      return true;
    }
    return QLineEdit::event(e);
  }

  void keyPressEvent(QKeyEvent* e) override {
    const int vk = detail::VirtualKeyFromQt(e->key(), e->modifiers());
    bool taken = false;
    HotKeyEdit* owner = Owner();
    detail::Guarded([&] {
      if (owner != nullptr && owner->OnHotKey && vk != 0) {
        taken = owner->OnHotKey(*owner, vk);
      }
    });
    // Alt alone is consumed as well, so that it never reaches a menu.
    if (taken || vk == key::kMenu) {
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }

  void keyReleaseEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) {
      e->accept();
      return;
    }
    QLineEdit::keyReleaseEvent(e);
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (!TakeClick(e)) {
      QLineEdit::mousePressEvent(e);
    }
  }

  // The second press of a double click is a press as well.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!TakeClick(e)) {
      QLineEdit::mouseDoubleClickEvent(e);
    }
  }

 private:
  HotKeyEdit* Owner() const { return dynamic_cast<HotKeyEdit*>(Control::FromNative(this)); }

  // True when the owner took the click (it is consumed then).
  bool TakeClick(QMouseEvent* e) {
    MouseButton button;
    switch (e->button()) {
      case Qt::LeftButton:
        button = MouseButton::kLeft;
        break;
      case Qt::RightButton:
        button = MouseButton::kRight;
        break;
      case Qt::MiddleButton:
        button = MouseButton::kMiddle;
        break;
      default:
        return false;
    }
    setFocus(Qt::MouseFocusReason);
    bool taken = false;
    HotKeyEdit* owner = Owner();
    detail::Guarded([&] {
      if (owner != nullptr && owner->OnHotKeyClick) {
        taken = owner->OnHotKeyClick(*owner, button);
      }
    });
    if (taken) {
      e->accept();
    }
    return taken;
  }
};

}  // namespace

HotKeyEdit* HotKeyEdit::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<HotKeyEdit>(new HotKeyEdit(parent)));
}

HotKeyEdit::HotKeyEdit(Control& parent) : Edit(parent, new HotKeyLineEdit(parent.Native())) {}

}  // namespace pelorin::gui
