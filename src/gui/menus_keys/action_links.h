#pragma once

// The Qt side of an action's links (the layer's own sources only).

#include <QAction>
#include <QPointer>
#include <vector>

#include "gui/menus_keys/action.h"

namespace pelorin::gui::detail {

class ActionLinks {
 public:
  struct MenuItem {
    QPointer<QAction> item;
    // Only the items of a menu bar carry the shortcut as an accelerator; popup menus show it.
    bool accelerator = false;
  };
  struct Button {
    ToolBar* toolbar = nullptr;
    int index = 0;
  };
  std::vector<MenuItem> items;
  std::vector<Button> buttons;
};

// Gives a menu item the action's caption, shortcut, check mark, visibility and enabled state.
void ApplyActionToItem(const Action& action, QAction& item, bool accelerator);
// The key sequences of a shortcut ("Enter" matches both Return keys).
QList<QKeySequence> KeySequencesOf(const Shortcut& shortcut);
// The text of a menu item: the caption, then a tab and the shortcut when the item only shows it.
QString MenuItemText(const std::string& caption, const Shortcut& shortcut, bool accelerator);

}  // namespace pelorin::gui::detail
