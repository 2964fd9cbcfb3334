/*
 * Reports, opens and closes the list of a combo box, and can remember for one turn of the event
 * loop that the list has just taken an Enter. TrackComboListEnter puts a filter on the list's
 * view; the filter marks the box with a property, a zero timer clears the mark, and
 * ComboBoxDroppedDown reads it together with the view's visibility.
 */
#include "gui/controls/combo_box_dropped_down.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "gui/application/qt_internal.h"
#include "gui/controls/combo_box.h"

namespace pelorin::gui {

namespace {

// The window that holds the open list (the list inside its frame).
const QWidget* ListWindow(const ComboBox& combo) {
  const auto* box = qobject_cast<const QComboBox*>(combo.Native());
  if (box == nullptr || box->view() == nullptr) return nullptr;
  return box->view()->window();
}

// Both marks are dynamic properties of the QComboBox, so they last exactly as long as the box
// does.
constexpr char kEnterTakenProperty[] = "pelorinListTookEnter";
constexpr char kWatchedProperty[] = "pelorinListEnterWatched";

// The open list chooses on Enter while the key is offered as a shortcut, before it arrives as
// a key press; the mark lasts until the event loop comes round again.
class ListEnterWatch : public QObject {
 public:
  explicit ListEnterWatch(QComboBox* box) : QObject(box), box_(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && box_ != nullptr && box_->view() != nullptr &&
        box_->view()->isVisible()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        box_->setProperty(kEnterTakenProperty, true);
        // The callback holds its own weak pointer and does not touch the filter object, so it does
        // not depend on the filter still being there.
        QPointer<QComboBox> box = box_;
        QTimer::singleShot(0, box_, [box] {
          if (box != nullptr) box->setProperty(kEnterTakenProperty, false);
        });
      }
    }
    // The base class returns false: the filter only looks on, and the list still gets the key.
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QComboBox> box_;
};

}  // namespace

bool ComboBoxDroppedDown(const ComboBox& combo) {
  const auto* box = qobject_cast<const QComboBox*>(combo.Native());
  if (box == nullptr || box->view() == nullptr) return false;
  return box->view()->isVisible() || box->property(kEnterTakenProperty).toBool();
}

void TrackComboListEnter(ComboBox& combo) {
  auto* box = qobject_cast<QComboBox*>(combo.Native());
  if (box == nullptr || box->view() == nullptr) return;
  // A further call must not install a second filter on the same box.
  if (box->property(kWatchedProperty).toBool()) return;
  box->setProperty(kWatchedProperty, true);
  // The box is the filter's parent and deletes it.
  auto* watch = new ListEnterWatch(box);
  box->view()->installEventFilter(watch);
}

void DropDownCombo(ComboBox& combo) {
  if (auto* box = qobject_cast<QComboBox*>(combo.Native())) box->showPopup();
}

void CloseComboDropDown(ComboBox& combo) {
  if (auto* box = qobject_cast<QComboBox*>(combo.Native())) box->hidePopup();
}

Rect ComboDropDownRect(const ComboBox& combo) {
  const QWidget* list = ListWindow(combo);
  if (list == nullptr || !ComboBoxDroppedDown(combo)) return {};
  return detail::FromQt(list->frameGeometry());
}

}  // namespace pelorin::gui
