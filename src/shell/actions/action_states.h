#pragma once

#include <array>
#include <bitset>

#include "shell/actions/action_inputs.h"

namespace pelorin::shell {

// Items of the tree's context menu, in menu order.
inline constexpr int kTreeMenuItemCount = 14;

// The states of the main window's commands that follow from the inputs.
struct ActionStates {
  // The enabled state of the action of each command that `set` names; the actions of the other
  // commands keep whatever state they have.
  std::bitset<kCommandCount> set;
  std::bitset<kCommandCount> enabled;
  std::array<bool, kTreeMenuItemCount> tree_menu_visible{};
  bool locate_record_visible = false;
  // "Extract file", the parent of the attachment entries.
  bool extract_file_enabled = false;
  // The first `copy_fields` field-copy actions get these states; the rest keep theirs.
  int copy_fields = 0;
  std::array<bool, kFieldCopyActions> copy_field_enabled{};
  // The field-copy action that the toolbar's copy button runs, -1 for none.
  int copy_button = -1;
  // The close request is sent again (the program is ending).
  bool post_close = false;

  bool Enabled(Command c) const { return enabled[static_cast<size_t>(c)]; }
  bool operator==(const ActionStates&) const = default;
};

// The rules of the commands' states, evaluated from scratch. Pure: the result depends on the
// inputs alone.
[[nodiscard]] ActionStates ComputeActionStates(const ActionInputs& in);

}  // namespace pelorin::shell
