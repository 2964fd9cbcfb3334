/*
 * Stores the state of a command and pushes it to the menu items and toolbar buttons linked to it.
 * The setters save a value and call Changed, which rewrites all the links, while linked menu items
 * run the command through Execute.
 */
#include "gui/menus_keys/action.h"

#include <QKeySequence>

#include "gui/application/qt_internal.h"
#include "gui/controls/tool_bar.h"
#include "gui/menus_keys/action_links.h"
#include "gui/menus_keys/virtual_key_table.h"

namespace pelorin::gui {

namespace detail {

QList<QKeySequence> KeySequencesOf(const Shortcut& shortcut) {
  QList<QKeySequence> sequences;
  if (shortcut.Empty()) {
    return sequences;
  }
  int modifiers = 0;
  if (shortcut.shift.control) modifiers |= Qt::ControlModifier;
  if (shortcut.shift.shift) modifiers |= Qt::ShiftModifier;
  if (shortcut.shift.alt) modifiers |= Qt::AltModifier;
  sequences.append(QKeySequence(modifiers | QtKeyFromVirtualKey(shortcut.key)));
  // Qt tells the main Return key from the keypad's Enter, so one Ctrl+Return shortcut yields two
  // sequences, Ctrl+Return and Ctrl+Enter.
  if (shortcut.key == key::kReturn) {
    sequences.append(QKeySequence(modifiers | Qt::Key_Enter));
  }
  return sequences;
}

QString MenuItemText(const std::string& caption, const Shortcut& shortcut, bool accelerator) {
  QString text = ToQt(caption);
  if (!accelerator && !shortcut.Empty()) {
    text += QLatin1Char('\t') + ToQt(ShortcutText(shortcut));
  }
  return text;
}

void ApplyActionToItem(const Action& action, QAction& item, bool accelerator) {
  item.setText(MenuItemText(action.Caption(), action.GetShortcut(), accelerator));
  if (accelerator) {
    item.setShortcuts(KeySequencesOf(action.GetShortcut()));
    // The accelerator belongs to the window; it stays off while a dialog of the program is up.
    item.setShortcutContext(Qt::WindowShortcut);
  }
  // Must come before setChecked, which has no effect on an item that is not checkable. An item
  // checked once stays checkable afterwards.
  if (action.Checked()) {
    item.setCheckable(true);
  }
  item.setChecked(action.Checked());
  item.setVisible(action.Visible());
  item.setEnabled(action.Enabled());
}

}  // namespace detail

Action::Action() : links_(std::make_unique<detail::ActionLinks>()) {}

Action::~Action() {
  // The toolbars were given a plain pointer to this action, so it is withdrawn here; they must
  // still exist at this point.
  for (const auto& button : links_->buttons) {
    button.toolbar->SetButtonAction(button.index, nullptr);
  }
}

void Action::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed();
}

void Action::SetHint(const std::string& hint) {
  hint_ = hint;
  Changed();
}

void Action::SetShortcut(const Shortcut& shortcut) {
  shortcut_ = shortcut;
  Changed();
}

void Action::SetChecked(bool checked) {
  if (checked_ != checked) {
    checked_ = checked;
    Changed();
  }
}

void Action::SetVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Changed();
  }
}

void Action::SetEnabled(bool enabled) {
  if (enabled_ != enabled) {
    enabled_ = enabled;
    Changed();
  }
}

bool Action::Execute() {
  // Visibility does not count: a hidden action that is enabled still runs.
  if (!enabled_ || !OnExecute) {
    return false;
  }
  // A copy: the handler may replace the action's own handler while it runs.
  const auto handler = OnExecute;
  handler(*this);
  return true;
}

void Action::LinkButton(ToolBar& toolbar, int index) {
  links_->buttons.push_back({&toolbar, index});
  toolbar.SetButtonAction(index, this);
  Changed();
}

void Action::Changed() {
  for (const auto& link : links_->items) {
    // Null once Qt has deleted the item; the entry stays in the list and is skipped.
    if (link.item != nullptr) {
      detail::ApplyActionToItem(*this, *link.item, link.accelerator);
    }
  }
  for (const auto& button : links_->buttons) {
    // An action without a hint shows its caption as the tooltip.
    button.toolbar->SetButtonHint(button.index, hint_.empty() ? caption_ : hint_);
    button.toolbar->SetButtonEnabled(button.index, enabled_);
    button.toolbar->SetButtonVisible(button.index, visible_);
    button.toolbar->SetButtonChecked(button.index, checked_);
  }
}

Action* ActionList::Add() {
  // Each action has its own allocation, so pointers returned earlier stay valid when the vector
  // grows.
  actions_.push_back(std::make_unique<Action>());
  return actions_.back().get();
}

}  // namespace pelorin::gui
