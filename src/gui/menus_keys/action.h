#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/control.h"
#include "gui/menus_keys/shortcut.h"

namespace pelorin::gui {

class ToolBar;

namespace detail {
class ActionLinks;
}

// A command of a window: caption, hint (the tooltip of its toolbar button), shortcut, check
// mark, visibility and enabled state, and what it runs. Menu items and toolbar buttons linked to
// it take every change at once. Its shortcut works where a menu bar item shows it.
class Action {
 public:
  Action();
  ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  const Shortcut& GetShortcut() const { return shortcut_; }
  void SetShortcut(const Shortcut& shortcut);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // A number of the owner's choosing (the field-copy actions keep their field's index here).
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  std::function<void(Action&)> OnExecute;
  // Runs OnExecute when the action is enabled (as a menu item, button or key would); true when
  // it ran.
  bool Execute();

  // A toolbar button that follows the action (its hint, check mark, visibility and enabled
  // state) and runs it when clicked.
  void LinkButton(ToolBar& toolbar, int index);

  // For the layer's own code: the menu items linked to the action.
  detail::ActionLinks& Links() { return *links_; }

 private:
  void Changed();
  std::string caption_;
  std::string hint_;
  Shortcut shortcut_;
  bool checked_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  intptr_t tag_ = 0;
  std::unique_ptr<detail::ActionLinks> links_;
};

// The actions of a window, in the order they were made (owned by a control, freed with it).
class ActionList : public Component {
 public:
  Action* Add();
  int Count() const { return static_cast<int>(actions_.size()); }
  Action* At(int index) const { return actions_[static_cast<size_t>(index)].get(); }

 private:
  std::vector<std::unique_ptr<Action>> actions_;
};

inline ActionList* NewActionList(Control& owner) {
  return owner.Own(std::make_unique<ActionList>());
}

}  // namespace pelorin::gui
