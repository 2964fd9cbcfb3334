#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/menus_keys/menu.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::gui {
class Action;
}

namespace pelorin::shell {

class TMainForm;
struct TMainFormUi;

// The menus, actions and toolbar buttons of the main window as data: NewMainForm builds the
// window from these tables and nothing else. The actions and the menu items with handlers of
// their own come from the window's table of actions, main_window_actions.def.

enum class MenuId : uint8_t { kMain, kTree, kList, kTray, kCopyField, kToolbarMenu, kToolbar };

// An item of a menu (or a toolbar button, MenuId::kToolbar) that shows an action.
struct ActionPlace {
  MenuId menu;
  int index;
};

enum class ActionListId : uint8_t { kCopyField, kAttachment, kMain };

// The numbered actions (field copy 1 to 9, attachment entries 1 to 10) share one row; their
// places and their handler's index count up from the row's.
enum class NumberedActions : uint8_t { kNone, kCopyField, kExtractFile };

struct ActionSpec {
  const char* name;                  // the action's name, as the code refers to it
  gui::Action* TMainFormUi::*field;  // nullptr for a numbered row
  NumberedActions numbered;          // with `count` actions
  int count;
  ActionListId list;
  const char* caption;
  const char* hint;
  const char* shortcut;
  std::vector<ActionPlace> places;
  bool hidden;  // made invisible at once, never shown again by the window
  Command command;
};

// Whether an action is made invisible at once (and never shown by the window).
enum class ActionVisibility : uint8_t { kShown, kHidden };

// Menu items with a handler of their own (not an action).
struct OwnHandlerItem {
  MenuId menu;
  int index;
  Command command;
  const char* caption;  // the caption of the item in its menu's template
};

// The toolbar: each button's action, or a separator, or the field-copy drop-down button.
enum class ToolbarSlot : uint8_t { kAction, kSeparator, kCopyFieldButton };
struct ToolbarButtonSpec {
  ToolbarSlot slot;
  gui::Action* TMainFormUi::*action;
};
inline constexpr int kCopyFieldButton = 11;

const std::vector<gui::MenuTemplateItem>& MenuTemplate(MenuId menu);
std::span<const ActionSpec> ActionTable();
std::span<const OwnHandlerItem> OwnHandlerItems();
std::span<const ToolbarButtonSpec> ToolbarTable();

// The default item (drawn bold) of each popup menu that has one, -1 for none.
int DefaultItemOf(MenuId menu);

}  // namespace pelorin::shell
