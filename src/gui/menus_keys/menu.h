#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/controls/control.h"
#include "gui/menus_keys/shortcut.h"

class QMenu;
class QMenuBar;

namespace pelorin::gui {

class Action;
class Form;

// One line of a menu template: its depth (0 for the entries of the menu itself, 1 for those of
// a submenu of one of them, ...), its caption ("-" for a separator, " " for an item that takes
// everything from the action linked to it) and its own shortcut. An item followed by deeper
// items is the parent of their submenu.
struct MenuTemplateItem {
  MenuTemplateItem(int level_, std::string caption_, Shortcut shortcut_ = {})
      : level(level_), caption(std::move(caption_)), shortcut(shortcut_) {}
  int level = 0;
  std::string caption;
  Shortcut shortcut;
};

enum class MenuKind { kMenuBar, kPopup };

// A menu bar of a form or a popup menu, built from a template. Items are numbered from 0 in the
// template's order, separators and submenu parents included, the items of a submenu following
// their parent. An item linked to an action takes its caption, shortcut, check mark, visibility
// and enabled state and runs it; other items run their own handler. Shortcuts act as
// accelerators only in a menu bar; a popup menu shows them beside the caption.
class Menu : public Component {
 public:
  // The form's menu bar, above its client area.
  static Menu* NewMenuBar(Form& form, const std::vector<MenuTemplateItem>& items);
  // A popup menu owned by `owner`.
  static Menu* NewPopup(Control& owner, const std::vector<MenuTemplateItem>& items);
  ~Menu() override;

  MenuKind Kind() const { return kind_; }
  int Count() const { return static_cast<int>(items_.size()); }
  int Level(int index) const;
  bool IsSeparator(int index) const;
  bool IsSubmenu(int index) const;
  // The caption without the shortcut.
  std::string ItemCaption(int index) const;
  Shortcut ItemShortcut(int index) const;
  bool ItemVisible(int index) const;
  bool ItemEnabled(int index) const;
  bool ItemChecked(int index) const;
  void SetItemCaption(int index, const std::string& caption);
  void SetItemVisible(int index, bool visible);
  void SetItemEnabled(int index, bool enabled);
  void SetItemChecked(int index, bool checked);

  void LinkAction(int index, Action* action);
  Action* LinkedAction(int index) const;
  void SetItemHandler(int index, std::function<void(Menu&, int index)> handler);
  // The item drawn bold that a double click stands for (-1: none).
  void SetDefaultItem(int index);
  int DefaultItem() const { return default_item_; }

  // Chooses an item as the user would; nothing happens (false) when it, or the submenu it
  // stands in, is hidden or disabled, or when it is a separator or a submenu parent.
  bool ClickItem(int index);
  // Runs before a popup menu opens (the handler may change the items).
  std::function<void(Menu&)> OnBeforePopup;
  // Opens a popup menu at a point of the screen (logical pixels) and returns at once.
  void Popup(Point screen_point);
  // A right click or the menu key on `control` opens the menu at the mouse.
  void AttachAsContextMenu(Control& control);

  // For the layer's own code.
  QMenuBar* NativeBar() const { return bar_; }
  QMenu* NativePopup() const { return popup_; }

 private:
  struct Item;
  Menu(MenuKind kind, QWidget* owner_widget);
  void Build(const std::vector<MenuTemplateItem>& items);
  bool ReachableItem(int index) const;
  void Run(int index);

  MenuKind kind_;
  QMenuBar* bar_ = nullptr;
  QMenu* popup_ = nullptr;
  std::vector<std::unique_ptr<Item>> items_;
  int default_item_ = -1;
};

}  // namespace pelorin::gui
