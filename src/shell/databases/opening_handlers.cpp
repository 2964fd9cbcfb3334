#include "shell/databases/opening_handlers.h"

#include <utility>

#include "database/file/pwd_base.h"
#include "gui/controls/tree_view.h"
#include "gui/menus_keys/action.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/open_database.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

// The start-up panel's first link (index 0).
constexpr int kFirstStartupLink = 0;

// Expanding a closed database's node opens it; the expansion itself is always allowed, but a
// node left without folders (the opening failed or was cancelled) folds again, so that the next
// expanding asks once more.
void TreeExpanding(TMainForm& mf, gui::TreeNode& node, bool& allow) {
  allow = true;
  if (node.Parent() != nullptr) {
    return;
  }
  auto* db = dynamic_cast<TPwdBase*>(NodeItem(&node));
  if (db == nullptr || db->IsOpen()) {
    return;
  }
  mf.Ui().Tree->Select(&node);
  if (OpenDatabase(*db, mf.Ui().Tree, true, {}, false, {})) {
    return;
  }
  // Looked up again: the tree may have been refilled while the dialog was up.
  gui::TreeNode* shown = FindTreeNode(*mf.Ui().Tree, db);
  if (shown != nullptr && shown->ChildCount() == 0) {
    shown->SetExpanded(false);
  }
}

}  // namespace

void OpenCommand(TMainForm& mf) {
  if (TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree)) {
    (void)OpenDatabase(*db, mf.Ui().Tree, true, {}, false, {});
  }
}

void InstallOpeningHandlers(MainFormHandlers& h) {
  auto earlier_expanding = std::move(h.TreeExpanding);
  h.TreeExpanding = [earlier_expanding](TMainForm& mf, gui::TreeNode& node, bool& allow) {
    if (earlier_expanding) {
      earlier_expanding(mf, node, allow);
    }
    TreeExpanding(mf, node, allow);
  };

  // The first link reads "Open database" while a database is selected.
  auto earlier_link = std::move(h.StartupLinkClick);
  h.StartupLinkClick = [earlier_link](TMainForm& mf, int link) {
    if (link == kFirstStartupLink && GetSelectedDatabase(mf.Ui().Tree) != nullptr) {
      mf.Ui().actOpen->Execute();
      return;
    }
    if (earlier_link) {
      earlier_link(mf, link);
    }
  };
}

}  // namespace pelorin::shell
