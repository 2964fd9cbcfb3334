/*
 * Holds the one workspace pointer that commands share; it is not owned, so replacing it frees
 * nothing.
 */
#include "shell/databases/tree_workspace.h"

namespace pelorin::shell {

namespace {
TreeWorkspace* current_workspace = nullptr;
}

TreeWorkspace* CurrentTreeWorkspace() { return current_workspace; }

void SetTreeWorkspace(TreeWorkspace* workspace) { current_workspace = workspace; }

}  // namespace pelorin::shell
