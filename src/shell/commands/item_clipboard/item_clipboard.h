#pragma once

#include <string>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {
class TPwdPassword;
}

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// What "Copy" and "Cut" took: the items by GUID, so that a paste works on whatever they are at
// that moment, also after the database was read again. Empty: nothing to paste.
struct TItemClipboard {
  TGuid Database;
  std::vector<TGuid> Guids;
  bool Cut = false;
  void Clear() { Guids.clear(); }
};
// The main window's item clipboard; like the window, only the GUI thread may touch it.
TItemClipboard& ItemClipboard();

enum class ClipboardMode : bool { kCopy = false, kCut = true };

// "Copy" and "Cut": the selected records while the record list has the focus, else the tree's
// selected folder (a cut folder's node is drawn greyed).
void CollectItemClipboard(TMainForm& mf, ClipboardMode mode);
// "Paste": copies or moves the items into the tree's selected folder, under the locks of both
// databases when they are shared; the item clipboard is pasted once. The pasted items are
// selected afterwards.
void PasteItems(TMainForm& mf, TreeWorkspace& workspace);
// "Undo": takes back the current database's last change transaction and selects what it gave
// back.
void UndoCommand(TMainForm& mf, TreeWorkspace& workspace);
// The initial values of a clone: "@icon@=<icon>," then "@#<id>=<quoted text>," per field, the
// line breaks inside a text written as the character 1; passwords only with the right "V".
std::string CloneText(TPwdPassword& record);
// "Clone record...": the record window for a new record with the selected record's values.
void CloneRecord(TMainForm& mf);

}  // namespace pelorin::shell
