#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {
class TPwdBase;
class TPwdItem;
}  // namespace pelorin

namespace pelorin::gui {
class TreeNode;
}

namespace pelorin::shell {

// Where the last file drop went: the database, the folder (by GUID) and, for a drop on a list
// row, the record (by GUID). The items are looked up again when the drop is handled, as the
// database may have been re-read in between.
struct FileDropTarget {
  TPwdBase* database = nullptr;
  TGuid folder{};
  std::optional<TGuid> record;
};

// The drag state of the main window.
struct DragDropState {
  // Records are being dragged from the list; a tree node is being dragged.
  bool RecordDragging = false;
  bool FolderDragging = false;
  // The item of the tree node selected when the drag began: the dragged folder or database,
  // or the folder whose records are dragged.
  TPwdItem* DragSource = nullptr;
  // The tree node accepted as drop target (nullptr: none), and the record-list row that a file
  // drop would go to (-1: none).
  gui::TreeNode* DropNode = nullptr;
  int DropRow = -1;
  // The dropped files of the last file drop, one path each (a path may hold any character but
  // NUL, line breaks among them), and where they went.
  std::vector<std::string> DroppedFiles;
  FileDropTarget DroppedOn;
};

// The drag and drop of the main window's tree and list; drags run on the GUI thread, the only
// one that may touch it.
DragDropState& DragState();

// The main window's own message that hands dropped files to the record editing: wParam the
// record (0 for a new record), lParam the folder.
inline constexpr uint32_t kFilesDroppedMessage = 2037;  // WM_FILESDROPPED

// Ctrl held down at this moment: a drop copies instead of moving.
bool CopyKeyDown();
// Test seam: replaces the keyboard's answer (nullptr: the keyboard's); returns the previous.
using CopyKeyProbe = std::function<bool()>;
CopyKeyProbe SetCopyKeyProbe(CopyKeyProbe probe);

// The setting "Dragndrop": tree and list drags start only while it is on (default on).
bool ItemDragsAllowed();

}  // namespace pelorin::shell
