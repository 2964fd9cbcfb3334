/*
 * Fills the tree of databases and folders from the database list and carries the user's place
 * across a rescan. A node's data is either an item's address or a marker number, so nodes must go
 * before the items they point to are freed. The tree's Tag is 1 while nodes are filled or removed
 * here, which tells selection handlers that the user did not move the selection; the handler is
 * then called once by hand. Expanded folders travel as GUIDs in the shared run state, which a fill
 * reads and then clears.
 */
#include "shell/databases/databases_tree.h"

#include <algorithm>
#include <unordered_map>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/redraw_lock.h"
#include "gui/controls/tree_view.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"
#include "shell/databases/custom_icons.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/database_node_caption.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

bool Contains(const std::vector<TGuid>& guids, const TGuid& guid) {
  return std::find(guids.begin(), guids.end(), guid) != guids.end();
}

void SetImage(gui::TreeNode& node, int image) {
  node.SetImage(image);
  node.SetSelectedImage(image);
}

// The sort is stable, so items whose captions compare equal keep the order in which they came.
template <typename Item, typename Caption>
void SortByCaption(std::vector<Item*>& items, Caption caption) {
  std::stable_sort(items.begin(), items.end(), [&caption](Item* a, Item* b) {
    return AnsiCompareText(caption(*a), caption(*b)) < 0;
  });
}

// Inserts the expired-records node as the node's first child when its folder has such
// records.
bool AddExpiredNode(gui::TreeView& tree, gui::TreeNode& node) {
  auto* folder = dynamic_cast<TPwdFolder*>(NodeItem(&node));
  if (folder == nullptr || !HasExpiredRecords(*folder)) {
    return false;
  }
  // Position 0 matters: AddFolderNodes selects child 0 after this call, and RebuildTreeAndList
  // looks for the marker there.
  gui::TreeNode* expired =
      tree.InsertNode(&node, 0, "Expired records", kExpiredRecordsImage, kExpiredRecordsMarker);
  SetImage(*expired, kExpiredRecordsImage);
  return true;
}

void ExpandWithAncestors(gui::TreeNode* node) {
  for (; node != nullptr; node = node->Parent()) {
    node->SetExpanded(true);
  }
}

// Searches a folder and its subfolders, stopping at the first expired record. Field lists are
// compared by address: a subfolder with another list is skipped with all below it, because
// AddFolderNodes gives a folder with its own fields a separate check.
bool SearchExpired(TPwdFolder& folder, const TPwdFieldsList* fields, TDateTime now) {
  if (folder.GetFields() != fields) {
    return false;
  }
  TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    TPwdItem* item = items.GetItem(i);
    if (auto* sub = dynamic_cast<TPwdFolder*>(item)) {
      if (SearchExpired(*sub, fields, now)) {
        return true;
      }
    } else if (auto* record = dynamic_cast<TPwdPassword*>(item)) {
      TPwdField* expires = record->GetFields()->FindByKind(kKindExpires);
      if (expires != nullptr) {
        TFieldBypass bypass(*expires);
        const double when = expires->GetAsDateTime();
        // Zero means that no date is set and does not count as expired. The comparison is strict:
        // with now at 45000.5, a record dated 45000.25 has expired and one dated 45000.5 has not.
        if (when != 0 && when < now) {
          return true;
        }
      }
    }
  }
  return false;
}

// A collapsed node ends the walk, so folders left expanded beneath it are forgotten. An open
// database, recognized by its image, is recorded even when collapsed: FillDatabasesTree takes its
// GUID as a sign that the database was already shown and does not expand all its folders.
void RememberNode(gui::TreeNode& node, std::vector<TGuid>& guids) {
  if (!node.Expanded() && node.Image() != kOpenDatabaseImage) {
    return;
  }
  if (TPwdItem* item = NodeItem(&node)) {
    guids.push_back(item->Guid());
  }
  for (int i = 0; i < node.ChildCount(); ++i) {
    RememberNode(*node.Child(i), guids);
  }
}

gui::TreeNode* FindBelow(gui::TreeNode& node, intptr_t data) {
  if (node.Data() == data) {
    return &node;
  }
  for (int i = 0; i < node.ChildCount(); ++i) {
    if (gui::TreeNode* found = FindBelow(*node.Child(i), data)) {
      return found;
    }
  }
  return nullptr;
}

// The record GUIDs of the list's selected rows, the focused row's last.
std::vector<TGuid> SelectedRecordGuids(gui::ListView& list, TPwdBase& db) {
  std::vector<TGuid> guids;
  std::optional<TGuid> focused;
  TPwdItemsList& records = db.Records();
  for (const int row : list.SelectedRows()) {
    // Rows are indexes into the database's records, and the list may have more rows than there are
    // records left.
    if (row < 0 || row >= records.Count()) {
      continue;
    }
    if (row == list.CurrentRow()) {
      focused = records.GetItem(row)->Guid();
    } else {
      guids.push_back(records.GetItem(row)->Guid());
    }
  }
  if (focused) {
    guids.push_back(*focused);
  }
  return guids;
}

// Finds each record's present row by GUID, since rows may have shifted; records that are gone are
// skipped. The last one found gets the focus, which is why SelectedRecordGuids puts the focused
// record last. If the GUIDs are now at rows 5 and 2, both are selected and row 2 becomes current.
void SelectRecords(gui::ListView& list, TPwdBase& db, const std::vector<TGuid>& guids) {
  list.ClearSelection();
  TPwdItemsList& records = db.Records();
  int last = -1;
  for (const TGuid& guid : guids) {
    for (int32_t row = 0; row < records.Count(); ++row) {
      if (records.GetItem(row)->Guid() == guid) {
        list.SetSelected(row, true);
        last = row;
        break;
      }
    }
  }
  if (last >= 0) {
    list.SetCurrentRow(last);
    list.SetSelected(last, true);
    list.EnsureVisible(last);
  }
}

}  // namespace

// Calls the selection handler as if the user had moved the selection: the Tag is 0 during the call
// and then gets its former value back, even if the handler changed it.
void NotifyTreeSelection(gui::TreeView& tree) {
  if (tree.OnSelectionChange) {
    const intptr_t tag = tree.Tag();
    tree.SetTag(0);
    tree.OnSelectionChange(tree);
    tree.SetTag(tag);
  }
}

bool ExpandFoldersSetting() {
  SettingsGroup group(false);
  return group && AppSettings().ReadBool(kDefaultIniSection, "ExpandFolders", false);
}

// Markers must be ruled out before the cast, because they are plain numbers and not addresses.
// Callers can put the result straight into dynamic_cast, which turns nullptr into nullptr.
TPwdItem* NodeItem(const gui::TreeNode* node) {
  if (node == nullptr || node->Data() == 0 || IsMarker(node->Data())) {
    return nullptr;
  }
  return reinterpret_cast<TPwdItem*>(node->Data());
}

// A database or folder pointer is converted to TPwdItem* on the way in, so one object gives the
// same number whichever type the caller holds, and NodeItem can cast it back.
intptr_t ItemData(TPwdItem* item) { return reinterpret_cast<intptr_t>(item); }

// Either right is enough, and a folder without a database depends on its own. AddFolderNodes does
// not descend into a refused folder, so its subfolders stay hidden too, whatever their rights.
bool MayShowFolder(const TPwdFolder& folder) {
  const TPwdBase* db = folder.GetBase();
  return (db != nullptr && db->HasRight("A", true)) || folder.HasRight("", false);
}

bool HasExpiredRecords(TPwdFolder& folder) {
  const TPwdFieldsList* fields = folder.GetFields();
  if (fields == nullptr || fields->FindByKind(kKindExpires) == nullptr) {
    return false;
  }
  // The time is taken once, so that all records are measured against the same moment.
  return SearchExpired(folder, fields, Now());
}

// The node claims to have children even when none exist yet, so a closed database, or an open one
// without folders, can still be expanded by the user.
void SetDatabaseNodeState(gui::TreeNode& node, bool open) {
  node.SetHasChildren(true);
  node.SetExpanded(open);
  SetImage(node, open ? kOpenDatabaseImage : kClosedDatabaseImage);
}

DatabasesShown DatabasesOnView() {
  const TMainForm* mf = MainForm();
  if (mf == nullptr) {
    return {};
  }
  const TMainFormWorkspace& workspace = mf->Workspace();
  // The list's Tag holds the address of the folder it shows, or 0, and must be stored as a
  // TPwdFolder*. It is dereferenced below, so it has to be cleared before that folder is freed.
  const auto* shown = reinterpret_cast<const TPwdFolder*>(mf->Ui().RecordList->Tag());
  return {workspace.CurrentDatabase,
          workspace.CurrentFolder != nullptr ? workspace.CurrentFolder->GetBase() : nullptr,
          shown != nullptr ? shown->GetBase() : nullptr};
}

bool DatabaseOnView(const TPwdBase& db) { return DatabasesOnView().Holds(db); }

void ShowDatabaseNodeClosed(gui::TreeView& tree, const TPwdBase& db) {
  gui::TreeNode* node = FindTreeNode(tree, &db);
  if (node == nullptr) {
    return;
  }
  const intptr_t tag = tree.Tag();
  tree.SetTag(1);  // the selection moves while the nodes go: not the user's doing
  // Climbs from the selection to see whether it lies beneath the database. With folder B selected
  // inside A, the climb reaches A, whose parent is the database node, and the selection moves
  // there before its own node is deleted. A selection on the database node or elsewhere stays put.
  for (gui::TreeNode* at = tree.Selected(); at != nullptr; at = at->Parent()) {
    if (at->Parent() == node) {
      tree.Select(node);
      break;
    }
  }
  node->SetExpanded(false);
  while (node->ChildCount() > 0) {
    tree.DeleteNode(node->Child(node->ChildCount() - 1));
  }
  SetDatabaseNodeState(*node, false);
  tree.SetTag(tag);
}

// Call this before the database's items are freed. The caller must find out on_view beforehand,
// because clearing the list's Tag here changes what DatabaseOnView would answer. The current
// database and folder are cleared before the list is emptied, so handlers that run meanwhile find
// no pointer to the old items.
void LetGoOfDatabaseItems(gui::TreeView* tree, TPwdBase& db, bool on_view) {
  TMainForm* mf = MainForm();
  if (on_view && mf != nullptr) {
    mf->Ui().RecordList->SetTag(0);  // the list paints nothing of the items meanwhile
  }
  // The tree first: what the list's handlers ask of the selection must be whole.
  if (tree != nullptr) {
    ShowDatabaseNodeClosed(*tree, db);
  }
  if (on_view && mf != nullptr) {
    mf->Workspace().CurrentDatabase = nullptr;
    mf->Workspace().CurrentFolder = nullptr;
    ShowFolderRecords(nullptr, *mf->Ui().RecordList);
  }
}

// Renews all captions together, because renaming or adding one database can give or take the
// folder number of another. The nodes keep their places: the order by caption is restored by the
// next FillDatabasesTree.
void UpdateDatabaseCaptions(gui::TreeView& tree) {
  const TDatabaseList& list = DatabaseList();
  const std::vector<std::string> captions = DatabaseNodeCaptions();
  std::unordered_map<intptr_t, size_t> places;
  places.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    places.emplace(ItemData(list[i].get()), i);
  }
  for (int i = 0; i < tree.TopCount(); ++i) {
    gui::TreeNode* node = tree.Top(i);
    if (const auto place = places.find(node->Data()); place != places.end()) {
      node->SetText(captions[place->second]);
    }
  }
}

// Adds the subfolders below a node, depth first, and tells whether the node itself got any child,
// the expired-records node included. Depth 0 is the database, which is expanded in any case.
bool AddFolderNodes(gui::TreeView& tree, gui::TreeNode& node, bool show_expired, bool expand_all,
                    int depth) {
  bool added = false;
  auto* folder = dynamic_cast<TPwdFolder*>(NodeItem(&node));
  if (folder == nullptr) {
    return false;
  }
  std::vector<TPwdFolder*> children;
  TPwdItemsList& items = *folder->GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    auto* sub = dynamic_cast<TPwdFolder*>(items.GetItem(i));
    if (sub != nullptr && MayShowFolder(*sub)) {
      children.push_back(sub);
    }
  }
  SortByCaption(children, [](const TPwdFolder& f) -> const std::string& { return f.Name(); });
  for (TPwdFolder* sub : children) {
    added = true;
    gui::TreeNode* child = tree.AddNode(&node, sub->Name(), -1, ItemData(sub));
    SetImage(*child, ItemIconImage(sub->GetBase(), sub->GetIcon(), kFolderImage));
    AddFolderNodes(tree, *child, show_expired, expand_all, depth + 1);
  }
  // A folder that takes its fields from a parent gets no expired-records node of its own; its
  // expired records count for the folder above that owns the field list.
  if (show_expired && folder->HasOwnFields()) {
    const bool expired = AddExpiredNode(tree, node);
    added = added || expired;
    if (expired) {
      // With expand_all, each level is expanded anyway as the recursion returns. Otherwise the
      // path to the new node has to be opened here.
      if (!expand_all) {
        ExpandWithAncestors(&node);
      }
      // Subfolders were handled first, so a folder's own expired-records node takes the selection
      // from those below it. FillDatabasesTree selects its own target afterwards.
      tree.Select(node.Child(0));
    }
  }
  if (expand_all || depth == 0 || Contains(ShellRunState().ExpandedGuids, folder->Guid())) {
    node.SetExpanded(true);
  }
  return added;
}

// Rebuilds the whole tree. The result is true when the requested database was found or none was
// requested, even if the tree is empty. It is false when the requested one is missing, although
// the first root is then selected.
bool FillDatabasesTree(gui::TreeView& tree, const FillTreeOptions& options) {
  bool result = false;
  TPwdFolder* found = nullptr;
  gui::RedrawLock update(tree, options.lock_redraw);
  tree.SetTag(1);
  tree.Clear();
  // Each root shows the caption that CheckOpenState gives it (namesakes in other folders with
  // their folder's number, read-only ones marked), and the roots go in the order of their
  // captions.
  struct Root {
    TPwdBase* database;
    std::string caption;
  };
  std::vector<Root> roots;
  {
    const TDatabaseList& list = DatabaseList();
    std::vector<std::string> captions = DatabaseNodeCaptions();
    roots.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      roots.push_back({list[i].get(), std::move(captions[i])});
    }
  }
  std::stable_sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
    return AnsiCompareText(a.caption, b.caption) < 0;
  });
  const bool expand_folders = ExpandFoldersSetting();
  for (const Root& root : roots) {
    TPwdBase* d = root.database;
    gui::TreeNode* node = tree.AddNode(nullptr, root.caption, -1, ItemData(d));
    SetImage(*node, d->IsOpen() ? kOpenDatabaseImage : kClosedDatabaseImage);
    if (d->IsOpen()) {
      // The setting expands all folders just for a database that was not open in the tree before.
      // One with a remembered GUID gets back its former expanded folders instead.
      const bool expand_all = expand_folders && !Contains(ShellRunState().ExpandedGuids, d->Guid());
      // When no child was added, the node would lose its expander, so the open state is set
      // explicitly.
      if (!AddFolderNodes(tree, *node, options.show_expired, expand_all, 0)) {
        SetDatabaseNodeState(*node, true);
      }
    } else {
      node->SetHasChildren(true);
    }
  }
  TPwdBase* select =
      options.select_database.empty() ? nullptr : FindDatabaseByFileName(options.select_database);
  gui::TreeNode* node = select != nullptr ? FindTreeNode(tree, select) : nullptr;
  if (options.select_database.empty()) {
    result = true;
    tree.Select(tree.TopCount() > 0 ? tree.Top(0) : nullptr);
  } else {
    if (node != nullptr && options.select_guid && !options.select_guid->IsNull()) {
      found = dynamic_cast<TPwdFolder*>(select->FindByGuid(*options.select_guid, true));
      // The GUID may be that of the database itself, which is then taken as the folder to show.
      if (found == nullptr && select->Guid() == *options.select_guid) {
        found = select;
      }
      if (found != nullptr) {
        // A folder hidden by its rights has no node; the selection then stays on the database's
        // node.
        if (gui::TreeNode* item_node = FindTreeNode(tree, found)) {
          node = item_node;
        }
        TPwdFieldsList* fields = found->GetFields();
        // The fields may have changed with the file, so the old sort column is restored just when
        // the folder still has it.
        if (fields != nullptr && fields->FindById(options.sort_column) != nullptr) {
          found->SetSortColumn(options.sort_column);
        }
      }
    }
    if (node != nullptr) {
      tree.Select(node);
      result = true;
    } else {
      tree.Select(tree.TopCount() > 0 ? tree.Top(0) : nullptr);
    }
  }
  update.End();
  tree.SetTag(0);
  if (tree.Selected() != nullptr) {
    tree.EnsureVisible(tree.Selected());
  }
  // The workspace is set before the handler is called, so that the handler does not meet folders
  // from before the fill.
  if (TMainForm* mf = MainForm(); mf != nullptr) {
    if (options.reset_current) {
      mf->Workspace().CurrentDatabase = nullptr;
      mf->Workspace().CurrentFolder = nullptr;
    } else {
      mf->Workspace().CurrentFolder = found;
    }
  }
  NotifyTreeSelection(tree);
  ShellRunState().ExpandedGuids.clear();
  return result;
}

// Adds to the remembered GUIDs without clearing them first. Both FillDatabasesTree and
// RebuildTreeAndList clear them at their end, so one rebuild's state does not leak into the next.
void RememberExpandedNodes(gui::TreeView& tree) {
  std::vector<TGuid>& guids = ShellRunState().ExpandedGuids;
  guids.reserve(100);
  for (int i = 0; i < tree.TopCount(); ++i) {
    RememberNode(*tree.Top(i), guids);
  }
}

gui::TreeNode* FindTreeNode(gui::TreeView& tree, const TPwdItem* item) {
  if (item == nullptr) {
    return nullptr;
  }
  const intptr_t data = ItemData(const_cast<TPwdItem*>(item));
  for (int i = 0; i < tree.TopCount(); ++i) {
    if (gui::TreeNode* found = FindBelow(*tree.Top(i), data)) {
      return found;
    }
  }
  return nullptr;
}

// The result is raw node data: 0 without a selection, and possibly a marker number when
// skip_markers is false, so check it before casting it to an item. With skip_markers, the
// expired-records node answers with its folder.
intptr_t GetSelectedTreeItem(gui::TreeView& tree, bool skip_markers) {
  gui::TreeNode* node = tree.Selected();
  if (node == nullptr) {
    return 0;
  }
  if (skip_markers && IsMarker(node->Data()) && node->Parent() != nullptr) {
    return node->Parent()->Data();
  }
  return node->Data();
}

// Climbs until a node holds a real item, so a selected expired-records node leads to its folder
// and from there to the database.
TPwdBase* GetSelectedDatabase(gui::TreeView* tree) {
  if (tree == nullptr) {
    return nullptr;
  }
  for (gui::TreeNode* node = tree->Selected(); node != nullptr; node = node->Parent()) {
    if (TPwdItem* item = NodeItem(node)) {
      return item->GetBase();
    }
  }
  return nullptr;
}

// Saves the selection, rescans if asked, refills the tree and puts the selection back. Without a
// list nothing is refilled and just the rescan takes place.
bool RebuildTreeAndList(gui::TreeView& tree, gui::ListView* list, const RebuildOptions& options) {
  BusyScope busy;
  std::optional<TGuid> sel_guid;
  bool marker_selected = false;
  int32_t sort_column = -1;
  std::vector<TGuid> selected;
  // The place is kept by file name and GUIDs: a refresh may free the objects.
  std::string db_file;
  if (TPwdBase* db = GetSelectedDatabase(&tree)) {
    db_file = db->FileName();
    gui::TreeNode* node = tree.Selected();
    marker_selected = IsMarker(node->Data());
    // A marker has no GUID, so its folder is remembered and the marker is looked for again after
    // the fill.
    TPwdItem* item = marker_selected ? NodeItem(node->Parent()) : NodeItem(node);
    if (auto* folder = dynamic_cast<TPwdFolder*>(item)) {
      sel_guid = folder->Guid();
      sort_column = folder->GetSortColumn();
    }
    if (options.keep_list_selection && db->IsOpen() && list != nullptr && list->RowCount() > 0) {
      selected = SelectedRecordGuids(*list, *db);
    }
  }
  if (list != nullptr) {
    RememberExpandedNodes(tree);
  }
  // Failures are collected here rather than told by the refresh, so that the message comes after
  // the tree has been refilled from the new list.
  ReloadFailures failures;
  const bool changed =
      options.rescan
          ? RefreshDatabases(
                {.keep_list = true, .changed_only = options.changed_only, .failures = &failures})
          : true;
  bool result = changed;
  // With changed_only and no change found, tree and list are left alone and the result is false.
  // Without a rescan, changed counts as true and the tree is refilled.
  if (list != nullptr && (!options.changed_only || changed)) {
    gui::RedrawLock list_update(*list, true);
    bool r = FillDatabasesTree(tree, {.show_expired = true,
                                      .select_database = db_file,
                                      .lock_redraw = true,
                                      .sort_column = sort_column,
                                      .reset_current = changed && options.reset_current,
                                      .select_guid = sel_guid});
    TPwdBase* db = db_file.empty() ? nullptr : FindDatabaseByFileName(db_file);
    if (r && db != nullptr && db->IsOpen() && (marker_selected || !selected.empty())) {
      if (marker_selected) {
        gui::TreeNode* node = tree.Selected();
        gui::TreeNode* first = node != nullptr && node->ChildCount() > 0 ? node->Child(0) : nullptr;
        // If the folder has no expired records any more, its first child is no marker. The records
        // are then not selected again, since the list no longer shows the same set.
        r = first != nullptr && IsMarker(first->Data());
        if (r) {
          tree.Select(first);
          // The handler has to run before SelectRecords, which looks for the rows among the
          // records shown for the new selection.
          NotifyTreeSelection(tree);
        }
      }
      if (r && !selected.empty()) {
        SelectRecords(*list, *db, selected);
      }
    }
    result = true;
  }
  // Needed for the case where no fill took place, as the fill would have cleared them.
  ShellRunState().ExpandedGuids.clear();
  if (options.failures != nullptr) {
    options.failures->insert(options.failures->end(), failures.begin(), failures.end());
  } else {
    ReportReloadFailures(failures);
  }
  return result;
}

}  // namespace pelorin::shell
