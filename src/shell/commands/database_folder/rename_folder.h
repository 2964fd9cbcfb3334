#pragma once

#include <cstdint>
#include <string>

#include "platform/system/guid.h"

namespace pelorin::gui {
struct Message;
class TreeNode;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// The main window's own message that stores a rename of a shared database's folder under the
// database's lock, after the label edit has ended (wParam: the rename's key, see below).
inline constexpr uint32_t kFolderRenamedMessage = 2035;  // WM_FOLDERRENAMED
// Starts the label edit of the item's node again after a refused name (wParam: the item).
inline constexpr uint32_t kEditLabelAgainMessage = 2140;

// Notes a new folder's database's modified flag from before the folder was added; a new
// folder's refused store restores it.
void NoteNewFolder(const TGuid& guid, bool was_modified);
// "Rename": focuses the tree and starts editing the selected node's label.
void RenameCommand(TMainForm& mf);
// The tree's label-edit events. A database node needs the right "A", a folder "U" (a new
// folder is always named).
void TreeBeginLabelEdit(TMainForm& mf, gui::TreeNode& node, bool& allow);
// A shared database's rename is stored later, by the posted message.
void TreeEndLabelEdit(TMainForm& mf, gui::TreeNode& node, std::string& text, bool& accept);
// Stores the posted rename of a shared database's folder; `key` is the message's wParam.
void StoreFolderName(TMainForm& mf, TreeWorkspace& workspace, intptr_t key);
// The two messages above; true when handled.
bool RenameMessage(TMainForm& mf, TreeWorkspace& workspace, gui::Message& message);

}  // namespace pelorin::shell
