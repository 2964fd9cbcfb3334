#pragma once

#include <functional>

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TzqColumnsList;
}  // namespace pelorin

namespace pelorin::gui {
class ListView;
}

namespace pelorin::shell {

class TMainForm;

// What storing a shared database's column layout needs of the workspace.
struct ColumnLayoutSteps {
  // The database's lock (10 s, asking Retry/Cancel); false when the user gave up.
  std::function<bool(TPwdBase&)> lock;
  std::function<void(TPwdBase&)> unlock;
  // The tree and the list again after a rescan, only when something changed.
  std::function<void()> rebuild_tree_and_list;
  // Saves without a backup copy and shows the list again.
  std::function<void(TPwdBase&)> save_and_refresh;
};

enum class ColumnLayoutOutcome {
  kSkipped,         // no folder, closed, read-only, or modified and not shared
  kUnchanged,       // the list shows the columns as defined
  kMarkedModified,  // not shared: stored with the next save
  kSaved,           // shared: locked, saved, unlocked
  kLockRefused,     // shared, lock refused: the list's columns were put back
};

// Whether the list's columns differ from the visible definitions: a width other than the
// definition's, or a column no longer shown at its own place in the header order.
bool ColumnLayoutDiffers(gui::ListView& list, const TzqColumnsList& columns);

// WM_SAVECOLUMNS: stores the layout the user gave the record list's columns.
ColumnLayoutOutcome StoreColumnLayout(gui::ListView& list, TzqColumnsList& columns,
                                      TPwdFolder* folder, const ColumnLayoutSteps& steps);
// The same on the main window's list and column definitions, with the workspace's steps.
ColumnLayoutOutcome StoreColumnLayout(TMainForm& mf, TPwdFolder* folder);

}  // namespace pelorin::shell
