#pragma once

#include <string>
#include <vector>

namespace pelorin::gui {

class Control;

// What a user would find wrong in a built form, for tests of every dialog: text cut off by its
// control (labels, buttons, check and radio boxes, group captions, edits without scroll bars),
// visible siblings that overlap, and controls that stick out of their parent's client area.
// Returns one line per problem naming the controls (by name, else kind and text).
std::vector<std::string> FindLayoutProblems(Control& root);

}  // namespace pelorin::gui
