/*
 * Builds Qt menu bars and popup menus from a flat template and addresses their items by template
 * index. Build creates the Qt actions and notes which submenu each item stands in. A trigger from
 * Qt and a call to ClickItem both end in Run, which prefers a linked action to the item's own
 * handler.
 */
#include "gui/menus_keys/menu.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/action_links.h"
#include "gui/menus_keys/edit_shortcut_guard.h"

namespace pelorin::gui {

// The Qt action and submenu belong to their Qt parents, hence the guarded pointers. The linked
// action is a plain pointer and must stay valid as long as the item can be used.
struct Menu::Item {
  int level = 0;
  int parent = -1;  // the submenu parent the item stands in, -1 at the top
  std::string caption;
  Shortcut shortcut;
  bool separator = false;
  QPointer<QAction> action;
  QPointer<QMenu> submenu;  // set for a submenu parent
  Action* linked = nullptr;
  std::function<void(Menu&, int)> handler;
};

Menu* Menu::NewMenuBar(Form& form, const std::vector<MenuTemplateItem>& items) {
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<Menu> menu(new Menu(MenuKind::kMenuBar, form.Native()));
  menu->Build(items);
  Menu* raw = form.Own(std::move(menu));
  form.AttachMenuBar(raw->bar_);
  // Accelerators must not take the keys an edit field needs.
  InstallEditShortcutGuard();
  return raw;
}

Menu* Menu::NewPopup(Control& owner, const std::vector<MenuTemplateItem>& items) {
  std::unique_ptr<Menu> menu(new Menu(MenuKind::kPopup, owner.Native()));
  menu->Build(items);
  return owner.Own(std::move(menu));
}

Menu::Menu(MenuKind kind, QWidget* owner_widget) : kind_(kind) {
  if (kind == MenuKind::kMenuBar) {
    bar_ = new QMenuBar(owner_widget);
    // Keeps the bar inside the window on platforms that would otherwise move it to a global menu
    // bar.
    bar_->setNativeMenuBar(false);
  } else {
    popup_ = new QMenu(owner_widget);
  }
}

Menu::~Menu() {
  // Actions hold their items through guarded pointers: they skip the items that are gone, in
  // whichever order the owner frees menus and actions.
  detail::BlockHandlers block;
  // Frees the submenus and Qt actions below it as well. One of the two pointers is null, which
  // delete ignores.
  delete bar_;
  delete popup_;
}

void Menu::Build(const std::vector<MenuTemplateItem>& items) {
  // The container of each depth while the template is read.
  std::vector<QWidget*> containers{bar_ != nullptr ? static_cast<QWidget*>(bar_) : popup_};
  // Runs parallel to the containers and holds the item index that opened each one. For a popup
  // with levels 0, 1, 1, 0, the first item opens a submenu, the next two get parent 0, and the
  // last cuts both lists back to the top and gets parent -1.
  std::vector<int> parents{-1};
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuTemplateItem& t = items[i];
    // Clamped to the containers open now: after a parent at level 0, an item at level 2 lands at
    // level 1. Negative levels become 0.
    const int level = std::max(0, std::min(t.level, static_cast<int>(containers.size()) - 1));
    containers.resize(static_cast<size_t>(level) + 1);
    parents.resize(static_cast<size_t>(level) + 1);
    auto item = std::make_unique<Item>();
    item->level = level;
    item->parent = parents.back();
    item->caption = t.caption;
    item->shortcut = t.shortcut;
    item->separator = t.caption == "-";
    const bool has_children = i + 1 < items.size() && items[i + 1].level > t.level;
    QWidget* container = containers.back();
    auto* as_bar = qobject_cast<QMenuBar*>(container);
    auto* as_menu = qobject_cast<QMenu*>(container);
    const bool accelerator = kind_ == MenuKind::kMenuBar;
    const QString text = detail::MenuItemText(t.caption, t.shortcut, accelerator);
    if (item->separator) {
      // A separator opens no submenu, so deeper items right after it are clamped to its own level.
      item->action = as_bar != nullptr ? as_bar->addSeparator() : as_menu->addSeparator();
    } else if (has_children || as_bar != nullptr) {
      // An entry directly in a menu bar becomes a submenu even when nothing deeper follows it.
      item->submenu = as_bar != nullptr ? as_bar->addMenu(text) : as_menu->addMenu(text);
      // This action stands for the submenu in its container, so caption, visibility and enabling
      // work through the same pointer as for a plain item.
      item->action = item->submenu->menuAction();
      containers.push_back(item->submenu);
      parents.push_back(static_cast<int>(i));
    } else {
      item->action = as_menu->addAction(text);
      if (accelerator) {
        item->action->setShortcuts(detail::KeySequencesOf(t.shortcut));
        item->action->setShortcutContext(Qt::WindowShortcut);
      }
      const int index = static_cast<int>(i);
      // The container is the context object, so the connection ends when the container is deleted.
      QObject::connect(item->action, &QAction::triggered, container,
                       [this, index] { detail::Guarded([&] { Run(index); }); });
    }
    // Every template line adds exactly one item, which keeps positions in items_ equal to the
    // template indexes stored in parents and captured by the triggers.
    items_.push_back(std::move(item));
  }
  if (popup_ != nullptr) {
    // Connected for the popup itself only; opening one of its submenus, or a menu of a bar, does
    // not run OnBeforePopup.
    QObject::connect(popup_, &QMenu::aboutToShow, popup_, [this] {
      detail::Guarded([&] {
        if (OnBeforePopup) OnBeforePopup(*this);
      });
    });
  }
}

// at() throws std::out_of_range for a bad index, negative ones included, since the cast turns them
// into huge values.
int Menu::Level(int index) const { return items_.at(static_cast<size_t>(index))->level; }

bool Menu::IsSeparator(int index) const { return items_.at(static_cast<size_t>(index))->separator; }

bool Menu::IsSubmenu(int index) const {
  return items_.at(static_cast<size_t>(index))->submenu != nullptr;
}

std::string Menu::ItemCaption(int index) const {
  const Item& item = *items_.at(static_cast<size_t>(index));
  return item.linked != nullptr ? item.linked->Caption() : item.caption;
}

Shortcut Menu::ItemShortcut(int index) const {
  const Item& item = *items_.at(static_cast<size_t>(index));
  return item.linked != nullptr ? item.linked->GetShortcut() : item.shortcut;
}

bool Menu::ItemVisible(int index) const {
  // The item's own flag; a hidden submenu around it is not considered here, only in ReachableItem.
  return items_.at(static_cast<size_t>(index))->action->isVisible();
}

bool Menu::ItemEnabled(int index) const {
  return items_.at(static_cast<size_t>(index))->action->isEnabled();
}

bool Menu::ItemChecked(int index) const {
  return items_.at(static_cast<size_t>(index))->action->isChecked();
}

void Menu::SetItemCaption(int index, const std::string& caption) {
  Item& item = *items_.at(static_cast<size_t>(index));
  item.caption = caption;
  // On a linked item this text lasts until the action's next change, and ItemCaption goes on
  // returning the action's caption.
  item.action->setText(detail::MenuItemText(caption, item.shortcut, kind_ == MenuKind::kMenuBar));
}

void Menu::SetItemVisible(int index, bool visible) {
  items_.at(static_cast<size_t>(index))->action->setVisible(visible);
}

void Menu::SetItemEnabled(int index, bool enabled) {
  items_.at(static_cast<size_t>(index))->action->setEnabled(enabled);
}

void Menu::SetItemChecked(int index, bool checked) {
  QAction& action = *items_.at(static_cast<size_t>(index))->action;
  if (checked) {
    action.setCheckable(true);
  }
  action.setChecked(checked);
}

void Menu::LinkAction(int index, Action* action) {
  Item& item = *items_.at(static_cast<size_t>(index));
  item.linked = action;
  if (action == nullptr) {
    return;
  }
  // A submenu parent only shows the action's shortcut, even in a menu bar, because Build connects
  // no trigger to it.
  const bool accelerator = kind_ == MenuKind::kMenuBar && item.submenu == nullptr;
  action->Links().items.push_back({item.action, accelerator});
  // Applied now, since the action itself updates its links only when it next changes.
  detail::ApplyActionToItem(*action, *item.action, accelerator);
}

Action* Menu::LinkedAction(int index) const {
  return items_.at(static_cast<size_t>(index))->linked;
}

void Menu::SetItemHandler(int index, std::function<void(Menu&, int)> handler) {
  items_.at(static_cast<size_t>(index))->handler = std::move(handler);
}

void Menu::SetDefaultItem(int index) {
  default_item_ = index;
  if (index < 0 || index >= Count()) {
    return;
  }
  Item& item = *items_[static_cast<size_t>(index)];
  // An item in a submenu is the default of that submenu, a top item that of the popup. A top entry
  // of a bar has neither, as popup_ is null there, and is drawn bold through its font instead.
  auto* menu = item.parent >= 0 ? items_[static_cast<size_t>(item.parent)]->submenu.data() : popup_;
  if (menu != nullptr) {
    menu->setDefaultAction(item.action);
  } else {
    QFont font = item.action->font();
    font.setBold(true);
    item.action->setFont(font);
  }
}

bool Menu::ReachableItem(int index) const {
  // Climbs from the item to the top: item 5 inside submenu 2 checks 5, then 2, and ends at parent
  // -1. A negative index would pass unchecked, so the caller tests the range first.
  for (int i = index; i >= 0; i = items_[static_cast<size_t>(i)]->parent) {
    const QAction* action = items_[static_cast<size_t>(i)]->action;
    if (action == nullptr || !action->isVisible() || !action->isEnabled()) {
      return false;
    }
  }
  return true;
}

bool Menu::ClickItem(int index) {
  if (index < 0 || index >= Count()) {
    return false;
  }
  const Item& item = *items_[static_cast<size_t>(index)];
  if (item.separator || item.submenu != nullptr || !ReachableItem(index)) {
    return false;
  }
  Run(index);
  // Says that the item could be chosen, not that something ran: an item with neither action nor
  // handler also gives true.
  return true;
}

void Menu::Run(int index) {
  Item& item = *items_[static_cast<size_t>(index)];
  if (item.linked != nullptr) {
    item.linked->Execute();
  } else if (item.handler) {
    // A copy, so that the handler may call SetItemHandler for its own item while it runs.
    const auto handler = item.handler;
    handler(*this, index);
  }
}

void Menu::Popup(Point screen_point) {
  if (popup_ != nullptr) {
    popup_->popup(QPoint(screen_point.x, screen_point.y));
  }
}

void Menu::AttachAsContextMenu(Control& control) {
  QWidget* widget = control.Native();
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  // The lambda keeps a plain pointer to this menu and stays connected as long as the widget
  // exists, so the menu must live as long.
  QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [this](const QPoint&) {
    const QPoint at = QCursor::pos();
    Popup(Point{at.x(), at.y()});
  });
}

}  // namespace pelorin::gui
