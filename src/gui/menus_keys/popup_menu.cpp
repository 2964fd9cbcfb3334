/*
 * Keeps a popup menu as a plain list and builds a new Qt menu from it at each opening. Popup runs
 * OnPopup, fills the Qt menu, waits for the choice and passes its index to ClickItem.
 */
#include "gui/menus_keys/popup_menu.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QMenu>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

PopupMenu::PopupMenu() = default;
PopupMenu::~PopupMenu() = default;

int PopupMenu::AddItem(const std::string& caption, std::function<void()> handler, bool enabled) {
  items_.push_back(Item{caption, std::move(handler), enabled, false});
  return Count() - 1;
}

int PopupMenu::AddSeparator() {
  // A separator takes up an index like any item and starts out disabled.
  items_.push_back(Item{{}, {}, false, true});
  return Count() - 1;
}

void PopupMenu::Clear() { items_.clear(); }

std::string PopupMenu::ItemCaption(int index) const {
  // An index out of range gives an empty or false answer here and in the other queries, and the
  // setters ignore it.
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].caption : std::string();
}

bool PopupMenu::ItemEnabled(int index) const {
  return index >= 0 && index < Count() && items_[static_cast<size_t>(index)].enabled;
}

void PopupMenu::SetItemEnabled(int index, bool enabled) {
  if (index >= 0 && index < Count()) items_[static_cast<size_t>(index)].enabled = enabled;
}

bool PopupMenu::IsSeparator(int index) const {
  return index >= 0 && index < Count() && items_[static_cast<size_t>(index)].separator;
}

void PopupMenu::SetItemChecked(int index, bool checked) {
  if (index >= 0 && index < Count()) items_[static_cast<size_t>(index)].checked = checked;
}

bool PopupMenu::ItemChecked(int index) const {
  return index >= 0 && index < Count() && items_[static_cast<size_t>(index)].checked;
}

void PopupMenu::ClickItem(int index) {
  // ItemEnabled is also false for an index out of range, which keeps the access below within the
  // list. Separators need their own test because SetItemEnabled can enable them.
  if (!ItemEnabled(index) || IsSeparator(index)) return;
  // A copy: the handler may change the menu.
  std::function<void()> handler = items_[static_cast<size_t>(index)].handler;
  if (handler) handler();
}

void PopupMenu::Popup(Point screen_point) {
  // Runs before the list is read, so changes made by the handler show in this opening.
  detail::Guarded([this] {
    if (OnPopup) OnPopup(*this);
  });
  QMenu menu;
  for (int i = 0; i < Count(); ++i) {
    const Item& item = items_[static_cast<size_t>(i)];
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(detail::ToQt(item.caption));
    action->setEnabled(item.enabled);
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    // The list index, separators included: with a separator at 1, the item after it carries 2.
    action->setData(i);
  }
  // Blocks until the menu closes and returns null when nothing was chosen.
  QAction* chosen = menu.exec(QPoint(screen_point.x, screen_point.y));
  if (chosen != nullptr) {
    const int index = chosen->data().toInt();
    detail::Guarded([&] { ClickItem(index); });
  }
}

void SetContextMenu(Control& control, PopupMenu* menu) {
  QWidget* widget = control.Native();
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget, menu](QPoint p) {
    QWidget* origin = widget;
    // Qt reports the position in a scroll area relative to its viewport, so mapping from the area
    // itself would be off by its frame and margins.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) origin = area->viewport();
    const QPoint global = origin->mapToGlobal(p);
    menu->Popup(Point{global.x(), global.y()});
  });
}

Point ClientToScreen(const Control& control, Point point) {
  const QPoint global = control.Native()->mapToGlobal(QPoint(point.x, point.y));
  return Point{global.x(), global.y()};
}

}  // namespace pelorin::gui
