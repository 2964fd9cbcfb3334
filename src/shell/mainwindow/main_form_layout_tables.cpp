/*
 * Describes the main window's menus, actions and toolbar as constant data and hands it out by
 * reference or span. Menus are flat lists in which a level number gives the nesting and the
 * position in the list is the item's index. Actions and items with their own handlers point at
 * those indexes through ActionPlace, so the menu builders and the tables have to change together.
 * The rows of main_window_actions.def are expanded twice, once into actions and once into menu
 * items. Each table is built on the first call that needs it and then lives until the program
 * ends.
 */
#include "shell/mainwindow/main_form_layout_tables.h"

#include <array>
#include <utility>

#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

using gui::MenuTemplateItem;

// Shorthand for the places of an action.
constexpr ActionPlace M(int i) { return {MenuId::kMain, i}; }
constexpr ActionPlace TM(int i) { return {MenuId::kTree, i}; }
constexpr ActionPlace LM(int i) { return {MenuId::kList, i}; }
constexpr ActionPlace CM(int i) { return {MenuId::kCopyField, i}; }
constexpr ActionPlace BM(int i) { return {MenuId::kToolbarMenu, i}; }
constexpr ActionPlace TB(int i) { return {MenuId::kToolbar, i}; }
constexpr ActionPlace TR(int i) { return {MenuId::kTray, i}; }

// Items that take everything from their action carry a single blank as caption.
const char* const kFromAction = " ";

// Makes a run of placeholder items on one level; their captions come later from the actions placed
// on them. The count must not be negative, since the cast would turn it into a huge size.
std::vector<MenuTemplateItem> Repeat(int level, int count) {
  return std::vector<MenuTemplateItem>(static_cast<size_t>(count),
                                       MenuTemplateItem(level, kFromAction));
}

// Appends the parts in the order given, so an item's index is its offset in its part plus the
// sizes of all parts before it.
std::vector<MenuTemplateItem> Join(std::initializer_list<std::vector<MenuTemplateItem>> parts) {
  std::vector<MenuTemplateItem> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// An item's children are the deeper-level items that follow it directly. Indexes run across the
// parts: the first has 34 rows (0-33), so the attachments start at 34; ten of them and nine more
// rows put the first field-copy entry at 53. Inserting or removing a row shifts everything behind
// it, including M(34) and M(53) in Actions() and kHelpTopicsItem (80) in main_form_init.cpp.
std::vector<MenuTemplateItem> BuildMainMenu() {
  return Join({
      {{0, "&Database"},
       {1, "Create &new..."},
       {1, "&Open"},
       {1, "&Close"},
       {1, "-"},
       {1, "&Save"},
       {1, "Save &all"},
       {1, "-"},
       {1, "Print..."},
       {1, "Print preview"},
       {1, "-"},
       {1, "Synchronize..."},
       {1, "Backup..."},
       {1, "Restore..."},
       {1, "Create debug copy..."},
       {1, "-"},
       {1, "Import from file..."},
       {1, "Export to file..."},
       {1, "-"},
       {1, "Refresh list"},
       {1, "-"},
       {1, "Properties..."},
       {1, "-"},
       {1, "E&xit"},
       {0, "&Edit"},
       {1, "Locate record"},
       {1, "New &Folder"},
       {1, "New record"},
       {1, "Clone record..."},
       {1, "Edit record"},
       {1, "Rename"},
       {1, "Delete"},
       {1, "Customize fields..."},
       {1, "Extract file"}},
      Repeat(2, 10),  // 34-43: the attachment entries
      {{1, "-"},
       {1, "Cut"},
       {1, "Copy"},
       {1, "Paste"},
       {1, "Undo"},
       {1, "-"},
       {1, "Search..."},
       {1, "Search again"},
       {1, "-"}},
      Repeat(1, 9),  // 53-61: the field-copy entries
      {{1, "Clear clipboard"},
       {0, "&View"},
       {1, "Action log..."},
       {1, "Full action log..."},
       {1, "Description preview"},
       {1, "Toolbar"},
       {2, "Small buttons"},
       {2, "Large buttons"},
       {0, "&Tools"},
       {1, "Go to databases folder"},
       {1, "Install to removable device Wizard..."},
       {1, "Quick install to removable device..."},
       {1, "Password generator..."},
       {1, "-"},
       {1, "Setup columns..."},
       {1, "-"},
       {1, "Options..."},
       {0, "&Help"},
       {1, "&Help topics"},
       {1, "-"},
       {1, "Home &page"},
       {1, "-"},
       {1, "&About..."}},
  });
}

// Fourteen top-level items; overwriting the captions of 6 and 10 makes them separators without
// moving the others.
std::vector<MenuTemplateItem> BuildTreeMenu() {
  std::vector<MenuTemplateItem> items = Repeat(0, 14);
  items[6].caption = "-";
  items[10].caption = "-";
  return items;
}

// The level-1 run behind item 12 forms its submenu, 13 to 24, and the separator at 25 returns to
// the top level. LM(13) and LM(26) in Actions() rely on these positions.
std::vector<MenuTemplateItem> BuildListMenu() {
  return Join({
      Repeat(0, 5),  // 0-4
      {{0, "-"}},
      Repeat(0, 3),  // 6-8
      {{0, "-"}},
      Repeat(0, 3),   // 10-12, 12 the parent of the attachments
      Repeat(1, 10),  // 13-22
      {{1, "-"}, {1, kFromAction}, {0, "-"}},
      Repeat(0, 9),  // 26-34
      {{0, "-"}, {0, kFromAction}},
  });
}

// A row of the window's table of actions: one action of the main list.
ActionSpec MainAction(const char* name, gui::Action* TMainFormUi::*field, const char* caption,
                      const char* hint, const char* shortcut, std::vector<ActionPlace> places,
                      ActionVisibility shown, Command command) {
  // An ordinary row stands for one action rather than a numbered series, hence kNone and a count
  // of 1. Visibility is reduced to a flag that is true only for kHidden.
  return {name,
          field,
          NumberedActions::kNone,
          1,
          ActionListId::kMain,
          caption,
          hint,
          shortcut,
          std::move(places),
          shown == ActionVisibility::kHidden,
          command};
}

// The field-copy actions and the attachment entries, then the rows of the window's table of
// actions.
const std::vector<ActionSpec>& Actions() {
  // A numbered series gives only its first place in each menu: the nine field-copy actions cover
  // 26-34 in the list menu, 0-8 in the copy-field menu and 53-61 in the main menu. They have no
  // member pointer, so the field must not be used without a null check. Command::kCount means "no
  // command"; it lies one past the end of the handler table, and RunCommand and HasCommand index
  // that table without a range check. The handler and state arguments of the macros are dropped
  // here.
  static const std::vector<ActionSpec> table = {
      {"actCopyField",
       nullptr,
       NumberedActions::kCopyField,
       9,
       ActionListId::kCopyField,
       "",
       "",
       "",
       {LM(26), CM(0), M(53)},
       false,
       Command::kCount},
      {"actExtractFile",
       nullptr,
       NumberedActions::kExtractFile,
       10,
       ActionListId::kAttachment,
       "",
       "",
       "",
       {LM(13), M(34)},
       false,
       Command::kCount},
#define PELORIN_ACTION(name, caption, hint, shortcut, handler, state, shown, ...)          \
  MainAction("act" #name, &TMainFormUi::act##name, caption, hint, shortcut, {__VA_ARGS__}, \
             ActionVisibility::shown, Command::k##name),
#define PELORIN_MENU_ACTION(name, caption, hint, shortcut, handler, state, shown, ...)     \
  MainAction("act" #name, &TMainFormUi::act##name, caption, hint, shortcut, {__VA_ARGS__}, \
             ActionVisibility::shown, Command::kCount),
#include "shell/mainwindow/main_window_actions.def"
  };
  return table;
}

}  // namespace

// The returned reference stays valid for the rest of the run, because every list is a static
// local.
const std::vector<MenuTemplateItem>& MenuTemplate(MenuId menu) {
  static const std::vector<MenuTemplateItem> main_menu = BuildMainMenu();
  static const std::vector<MenuTemplateItem> tree_menu = BuildTreeMenu();
  static const std::vector<MenuTemplateItem> list_menu = BuildListMenu();
  static const std::vector<MenuTemplateItem> tray_menu = {
      {0, "&Open"}, {0, "-"}, {0, "-"}, {0, "E&xit"}};
  static const std::vector<MenuTemplateItem> copy_field_menu = Repeat(0, 9);
  static const std::vector<MenuTemplateItem> toolbar_menu = Repeat(0, 2);
  // The toolbar is no menu, its buttons come from ToolbarTable(), so kToolbar gets this empty list
  // instead of a failure.
  static const std::vector<MenuTemplateItem> none;
  switch (menu) {
    case MenuId::kMain:
      return main_menu;
    case MenuId::kTree:
      return tree_menu;
    case MenuId::kList:
      return list_menu;
    case MenuId::kTray:
      return tray_menu;
    case MenuId::kCopyField:
      return copy_field_menu;
    case MenuId::kToolbarMenu:
      return toolbar_menu;
    case MenuId::kToolbar:
      break;
  }
  return none;
}

std::span<const ActionSpec> ActionTable() { return Actions(); }

// Pairs a menu position with the command it runs, for items that have no action. The second
// expansion of the .def file takes the menu and index from the row's place and ignores its handler
// argument.
std::span<const OwnHandlerItem> OwnHandlerItems() {
  static const std::vector<OwnHandlerItem> items = {
#define PELORIN_MENU_ITEM(name, caption, handler, place) \
  {(place).menu, (place).index, Command::k##name, caption},
#include "shell/mainwindow/main_window_actions.def"
  };
  return items;
}

// A button's position here is its key in kButtonImages of main_form_init.cpp: position 11, the
// copy-field button, gets image 4, the copy picture. Separators count as positions too, so moving
// a row means changing that map as well. Only kAction rows carry a member pointer.
std::span<const ToolbarButtonSpec> ToolbarTable() {
  static const std::array<ToolbarButtonSpec, 13> buttons = {{
      {ToolbarSlot::kAction, &TMainFormUi::actSave},
      {ToolbarSlot::kSeparator, nullptr},
      {ToolbarSlot::kAction, &TMainFormUi::actQuickPrint},
      {ToolbarSlot::kAction, &TMainFormUi::actPrintPreview},
      {ToolbarSlot::kSeparator, nullptr},
      {ToolbarSlot::kAction, &TMainFormUi::actNewFolder},
      {ToolbarSlot::kAction, &TMainFormUi::actNewRecord},
      {ToolbarSlot::kAction, &TMainFormUi::actEditRecord},
      {ToolbarSlot::kAction, &TMainFormUi::actDelete},
      {ToolbarSlot::kSeparator, nullptr},
      {ToolbarSlot::kAction, &TMainFormUi::actSearch},
      {ToolbarSlot::kCopyFieldButton, nullptr},
      {ToolbarSlot::kAction, &TMainFormUi::actClearClipboard},
  }};
  return buttons;
}

// Gives the index of the menu's default item, or -1 for none, since 0 is a real index: in the tray
// menu it is "&Open". The numbers follow the templates above and must move with them.
int DefaultItemOf(MenuId menu) {
  switch (menu) {
    case MenuId::kTree:
      return 0;
    case MenuId::kList:
      return 3;
    case MenuId::kTray:
      return 0;
    default:
      return -1;
  }
}

}  // namespace pelorin::shell
