#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/guid.h"
#include "shell/databases/database_discovery.h"

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdItem;
}  // namespace pelorin

namespace pelorin::gui {
class ListView;
class TreeNode;
class TreeView;
}  // namespace pelorin::gui

namespace pelorin::shell {

// Node data of the tree: a database or folder (its item), or a marker value 1 to 10 for nodes
// that stand for no item. Only the expired-records marker is used.
inline constexpr intptr_t kExpiredRecordsMarker = 1;
inline constexpr intptr_t kLastMarker = 10;
inline bool IsMarker(intptr_t data) { return data >= 1 && data <= kLastMarker; }

// Images of the tree (the shared application images).
inline constexpr int kFolderImage = 1;
inline constexpr int kClosedDatabaseImage = 2;
inline constexpr int kOpenDatabaseImage = 3;
inline constexpr int kExpiredRecordsImage = 4;

// The node's item, or nullptr for a marker or an empty node.
TPwdItem* NodeItem(const gui::TreeNode* node);
intptr_t ItemData(TPwdItem* item);

struct FillTreeOptions {
  bool show_expired = true;
  // The database to select again, by its file name (the object may have been replaced by a
  // refresh); empty selects the first root.
  std::string select_database;
  bool lock_redraw = false;
  int32_t sort_column = -1;
  bool reset_current = false;
  // The item of that database to select again.
  std::optional<TGuid> select_guid;
};

// Fills the tree with a root per known database, below each open one its folders and the
// expired-records nodes. True when the requested node was selected (or none was asked for).
bool FillDatabasesTree(gui::TreeView& tree, const FillTreeOptions& options);
// The visible sub-folders of the node's folder, recursively, sorted by caption; true when a
// node was added.
bool AddFolderNodes(gui::TreeView& tree, gui::TreeNode& node, bool show_expired, bool expand_all,
                    int depth);
// Writes every database node's caption again (DatabaseNodeCaption), where it stands: a name that
// changed may give other databases a namesake or take it away.
void UpdateDatabaseCaptions(gui::TreeView& tree);
// Notes the GUIDs of the expanded nodes and open databases into ExpandedGuids.
void RememberExpandedNodes(gui::TreeView& tree);

struct RebuildOptions {
  bool keep_list_selection = false;
  bool changed_only = false;
  bool reset_current = false;
  bool rescan = false;
  // Where the open databases that the rescan could not read again are told; nullptr: the
  // rebuild tells the user itself once the views are whole.
  ReloadFailures* failures = nullptr;
};
// Rescans (when asked), refills the tree and the list and keeps the user's place: selected
// database (by file name), item (by GUID), expanded folders and selected records.
bool RebuildTreeAndList(gui::TreeView& tree, gui::ListView* list, const RebuildOptions& options);

// The first node (depth first) whose data is the item, or nullptr.
gui::TreeNode* FindTreeNode(gui::TreeView& tree, const TPwdItem* item);
// The selected node's data (an item or a marker), 0 without selection; with skip_markers a
// marker node gives its parent's data.
intptr_t GetSelectedTreeItem(gui::TreeView& tree, bool skip_markers);
// The database of the selected node, or nullptr.
TPwdBase* GetSelectedDatabase(gui::TreeView* tree);
void SetDatabaseNodeState(gui::TreeNode& node, bool open);
// The databases whose items the record list and the main window's link show (the current
// database, the current folder's, the listed folder's); asked while their items are whole.
struct DatabasesShown {
  const TPwdBase* current = nullptr;
  const TPwdBase* of_current_folder = nullptr;
  const TPwdBase* of_listed_folder = nullptr;
  bool Holds(const TPwdBase& db) const {
    return current == &db || of_current_folder == &db || of_listed_folder == &db;
  }
};
DatabasesShown DatabasesOnView();
// Whether the record list or the main window's link shows items of the database; asked while
// its items are whole.
bool DatabaseOnView(const TPwdBase& db);
// Shows the database's node closed: collapsed, without the nodes of its folders, with the closed
// database's image; the selection moves up to the node first when it was below it. Nothing of
// the database's items is read, and no selection handler runs meanwhile (the tree's tag is 1).
// The caption is left as it is: it follows the database's state (CheckOpenState).
void ShowDatabaseNodeClosed(gui::TreeView& tree, const TPwdBase& db);
// The views let go of every item of a database that a failed read of its file closed: its node
// in `tree` shows it closed (ShowDatabaseNodeClosed), and with `on_view` (DatabaseOnView, asked
// before the items went) the record list and the main window's link forget what they showed.
// Nothing of the items is read and no selection handler runs: the caller shows the selection once
// the views are whole again.
void LetGoOfDatabaseItems(gui::TreeView* tree, TPwdBase& db, bool on_view);
// Calls the tree's selection handler as a direct call (no sender: the tree's tag is 0 meanwhile).
void NotifyTreeSelection(gui::TreeView& tree);
// The setting "ExpandFolders": an opened database shows all its folders expanded.
bool ExpandFoldersSetting();
// Whether a folder with the fields' "Expires" field holds a record (at any depth among folders
// of the same fields) that expired before now.
bool HasExpiredRecords(TPwdFolder& folder);
// Whether the logged-on user may see the folder in the tree.
bool MayShowFolder(const TPwdFolder& folder);

}  // namespace pelorin::shell
