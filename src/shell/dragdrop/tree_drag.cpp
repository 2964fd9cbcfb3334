/*
 * Carries a drag in the main window from its start up to the drop: it begins one from the tree or
 * the record list, tests the node under the cursor, scrolls the tree and cancels. What it needs
 * between events lives in DragState(): a flag for the kind of drag, the item it started from and
 * the node that would take the drop. Starting sets one flag, locks the automatic refresh and
 * starts the scroll timer. While a flag is set, TreeDragOver renews the drop node on each call.
 * CancelDrag clears the flags and releases the refresh lock.
 */
#include "shell/dragdrop/tree_drag.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "gui/application/timer.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/screen_to_client.h"
#include "gui/controls/tree_view.h"
#include "gui/desktop/screen.h"
#include "gui/services/auto_refresh.h"
#include "shell/databases/databases_tree.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

// The tree's title bar is as high as this; the bands that scroll are as high.
constexpr int kScrollBand = 21;

// Callers set their dragging flag first, because a timer tick that finds neither flag turns the
// timer off again.
void BeginDragState(TMainForm& mf, TPwdItem* source) {
  LockAutoRefresh();
  DragState().DragSource = source;
  mf.Ui().ScrollTimer->SetEnabled(true);
}

// A node counts as its own ancestor, and a null ancestor matches nothing.
bool IsAncestor(const gui::TreeNode* ancestor, const gui::TreeNode* node) {
  for (const gui::TreeNode* n = node; n != nullptr; n = n->Parent()) {
    if (n == ancestor) return true;
  }
  return false;
}

// Whether the node may take the drop of the drag that runs.
bool AcceptsDrop(const DragDropState& state, gui::TreeView& tree, gui::TreeNode& node, bool copy) {
  auto* target = dynamic_cast<TPwdFolder*>(NodeItem(&node));
  gui::TreeNode* selected = tree.Selected();
  // The selected node is the dragged folder, or the folder whose records are dragged, so a drop
  // back onto it is refused even as a copy.
  if (target == nullptr || &node == selected) return false;
  if (node.Parent() == nullptr && !target->GetBase()->IsOpen()) return false;
  if (state.FolderDragging) {
    // Moving a folder to where it already lies is refused, while copying it there passes this
    // test.
    if (!copy && state.DragSource != nullptr && state.DragSource->Owner() == target->GetItems()) {
      return false;
    }
    // A database node can be dropped only on another database node.
    if (node.Parent() != nullptr && (selected == nullptr || selected->Parent() == nullptr)) {
      return false;
    }
    // Not into the dragged folder's own subtree.
    if (IsAncestor(selected, &node)) return false;
  }
  return target->HasRight("I", true);
}

}  // namespace

bool TreeBeginDrag(TMainForm& mf, gui::TreeNode& node) {
  // The node is selected before the checks, so it stays selected even when no drag starts.
  // AcceptsDrop later takes the selected node for the dragged one.
  mf.Ui().Tree->Select(&node);
  DragDropState& state = DragState();
  if (state.RecordDragging || state.FolderDragging || !ItemDragsAllowed()) return false;
  TPwdItem* item = NodeItem(&node);
  if (item == nullptr) return false;
  state.FolderDragging = true;
  BeginDragState(mf, item);
  return true;
}

bool RecordListBeginDrag(TMainForm& mf) {
  DragDropState& state = DragState();
  if (state.RecordDragging || state.FolderDragging || !ItemDragsAllowed()) return false;
  TPwdItem* item = NodeItem(mf.Ui().Tree->Selected());
  if (item == nullptr || mf.Ui().RecordList->SelectedCount() == 0) return false;
  state.RecordDragging = true;
  BeginDragState(mf, item);
  return true;
}

bool TreeDragOver(TMainForm& mf, gui::Point screen_point, bool& stop) {
  DragDropState& state = DragState();
  stop = stop || !(state.RecordDragging || state.FolderDragging);
  if (stop) return false;
  const bool copy = CopyKeyDown();
  gui::TreeView& tree = *mf.Ui().Tree;
  // The old target is cleared first, so that each early return below leaves neither a marked node
  // nor a DropNode behind.
  tree.SetDropTarget(nullptr);
  state.DropNode = nullptr;
  PointTarget at;
  if (!ItemAtPoint(mf, screen_point, tree, at) || at.node == nullptr) return false;
  if (!AcceptsDrop(state, tree, *at.node, copy)) return false;
  state.DropNode = at.node;
  tree.SetDropTarget(at.node);
  return true;
}

void CancelDrag(TMainForm& mf) {
  DragDropState& state = DragState();
  // Without a running drag there is no refresh lock to release, so a repeated call must stop here.
  if (!state.RecordDragging && !state.FolderDragging) return;
  mf.Ui().Tree->SetDropTarget(nullptr);
  state.DropNode = nullptr;
  state.RecordDragging = false;
  state.FolderDragging = false;
  // The cursor is shown afresh.
  BeginBusy();
  EndBusy();
  UnlockAutoRefresh();
}

void AutoScrollTick(TMainForm& mf) {
  const DragDropState& state = DragState();
  if (!state.RecordDragging && !state.FolderDragging) {
    // CancelDrag leaves the timer running; the next tick finds both flags clear and stops it here.
    mf.Ui().ScrollTimer->SetEnabled(false);
    return;
  }
  gui::TreeView& tree = *mf.Ui().Tree;
  const gui::Point p = gui::ScreenToClient(tree, gui::CursorPosition());
  const gui::Size size = tree.ClientSize();
  if (p.x < 0 || p.x >= size.width) return;
  // With a client height of 200, y from 0 to 20 scrolls one way and y from 179 to 199 the other.
  // Between the bands nothing moves.
  if (p.y >= 0 && p.y < kScrollBand) {
    tree.ScrollLine(true);
  } else if (p.y >= size.height - kScrollBand && p.y < size.height) {
    tree.ScrollLine(false);
  }
}

bool ItemAtPoint(TMainForm& mf, gui::Point screen_point, const gui::Control& control,
                 PointTarget& target) {
  target = {};
  if (&control != mf.Ui().Tree && &control != mf.Ui().RecordList) return false;
  if (!control.Visible()) return false;
  const gui::Point p = gui::ScreenToClient(control, screen_point);
  const gui::Size size = control.ClientSize();
  if (p.x < 0 || p.y < 0 || p.x >= size.width || p.y >= size.height) return false;
  if (&control == mf.Ui().Tree) {
    target.node = mf.Ui().Tree->NodeAt(p);
  } else {
    target.row = mf.Ui().RecordList->RowAt(p);
  }
  return true;
}

}  // namespace pelorin::shell
