#include "shell/actions/action_states.h"

#include <initializer_list>

#include "shell/actions/action_rules.h"

namespace pelorin::shell {

namespace {

class Rules {
 public:
  explicit Rules(const ActionInputs& in) : in_(in), facts_(in) {}

  ActionStates Compute() {
    const RuleFacts& f = facts_;
    const auto& db = in_.db;

    // The tree's context menu: what applies to an open database, or to a closed one.
    auto& tm = states_.tree_menu_visible;
    for (int i : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13}) tm[static_cast<size_t>(i)] = f.open;
    tm[4] = f.open || (db.exists && db.load_failed);
    tm[0] = !f.open;
    tm[5] = !f.open;
    tm[1] = f.db_node && f.open;

    // Each action's rule, from the window's table of actions.
#define PELORIN_ACTION(name, caption, hint, shortcut, handler, state, shown, ...) \
  Apply(Command::k##name, state);
#include "shell/mainwindow/main_window_actions.def"

    // What the rules give, as far as the commands have bodies.
    states_.enabled = rule_ & in_.has_command;

    // The parent of the attachment entries: a menu item without a command of its own.
    const bool one = EditRecordRule(f);
    states_.extract_file_enabled =
        one && in_.record.exists && in_.record.has_files && in_.record.extract;
    states_.locate_record_visible = f.marker;
    CopyFields(one);
    states_.post_close = in_.closing && in_.outermost_loop;
    return states_;
  }

 private:
  // A ruled command gets its rule's state; an unruled one without a body stays disabled, and
  // one with a body keeps the state its own code gives it.
  void Apply(Command c, StateRule rule) {
    if (rule != nullptr) {
      Set(c, rule(facts_));
    } else if (!in_.has_command[static_cast<size_t>(c)]) {
      Set(c, false);
    }
  }
  void Set(Command c, bool enabled) {
    states_.set.set(static_cast<size_t>(c));
    rule_.set(static_cast<size_t>(c), enabled);
  }

  // Every visible field-copy action: with one record selected, each may copy its field unless
  // that is a password the user may not see.
  void CopyFields(bool one) {
    const bool may_view = one && in_.record.view;
    states_.copy_fields = in_.visible_copy_fields;
    for (int i = 0; i < in_.visible_copy_fields; ++i) {
      const auto index = static_cast<size_t>(i);
      const bool enabled =
          in_.copy_field_has_handler && one && (may_view || !in_.copy_field_is_password[index]);
      states_.copy_field_enabled[index] = enabled;
      if (enabled && states_.copy_button < 0) {
        states_.copy_button = i;
      }
    }
  }

  const ActionInputs& in_;
  const RuleFacts facts_;
  ActionStates states_;
  std::bitset<kCommandCount> rule_;
};

}  // namespace

ActionStates ComputeActionStates(const ActionInputs& in) { return Rules(in).Compute(); }

}  // namespace pelorin::shell
