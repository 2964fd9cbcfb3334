#include "shell/search/search_tree.h"

#include <cstring>
#include <string_view>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "platform/memory/secure_buffer.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form.h"
#include "shell/search/search_match.h"
#include "shell/search/search_state.h"

namespace pelorin::shell {

namespace {

constexpr std::string_view kMasked = "******";

bool FieldMatches(TPwdField& field, const SearchMatcher& matcher, SecureBuffer& scratch) {
  if (field.Kind() == kKindModifiedBy) {
    // Shown as the name of the user the value names.
    if (!field.ReadValueInto(scratch) || scratch.size() < sizeof(TGuid::bytes)) {
      return false;
    }
    TGuid guid;
    std::memcpy(guid.bytes.data(), scratch.data(), guid.bytes.size());
    if (guid.IsNull()) {
      return false;
    }
    const TPwdBaseUser* user = field.GetBase()->Users().FindByGuid(guid);
    return user != nullptr && matcher.Matches(user->Name());
  }
  switch (field.DataType()) {
    case kDataTypeDate:
    case kDataTypeInteger:
    case kDataTypeFloat:
    case kDataTypeCheckbox:
      return matcher.MayMatchNumberText() && matcher.Matches(field.GetDisplayText());
    default:
      if (!field.ReadValueInto(scratch)) {
        return matcher.MayMatchNumberText() && matcher.Matches(kMasked);
      }
      return matcher.Matches(scratch.view());
  }
}

TPwdFolder* NodeFolder(const gui::TreeNode& node) {
  return dynamic_cast<TPwdFolder*>(NodeItem(&node));
}

bool MaySee(TPwdBase& db, TPwdPassword& record) {
  return db.HasRight("A", true) || record.HasRight("", false);
}

// Whether any record lying directly in the folder that the session may see matches: most
// folders hold no hit and need not be collected and sorted.
bool AnyRecordMatches(TPwdBase& db, TPwdFolder& folder, const SearchMatcher& matcher,
                      SecureBuffer& scratch) {
  const bool admin = db.HasRight("A", true);
  for (TPwdItem* item : folder.GetItems()->Items()) {
    auto* record = dynamic_cast<TPwdPassword*>(item);
    if (record != nullptr && !record->Guid().IsNull() && (admin || record->HasRight("", false)) &&
        RecordMatches(*record, matcher, scratch)) {
      return true;
    }
  }
  return false;
}

void SelectFolderHit(TMainForm& mf, gui::TreeNode& node) {
  mf.Ui().Tree->Select(&node);
  mf.Ui().Tree->EnsureVisible(&node);
  ShowFolderContents(mf, false);
  mf.Ui().RecordList->ClearSelection();
  mf.Ui().Tree->SetFocus();
}

void SelectRecordHit(TMainForm& mf, gui::TreeNode& node, TPwdPassword& record) {
  mf.Ui().Tree->Select(&node);
  mf.Ui().Tree->EnsureVisible(&node);
  ShowFolderContents(mf, false);  // the folder's records, in the order the walk saw
  gui::ListView& list = *mf.Ui().RecordList;
  list.SetFocus();
  list.ClearSelection();
  const int row = record.GetBase()->Records().IndexOf(&record);
  if (row >= 0) {
    list.SetCurrentRow(row);
    list.SetSelected(row, true);
    list.EnsureVisible(row);
  }
}

// The records of the node's folder in display order, after the last hit when the walk has
// just reached its folder; true on a hit.
bool SearchFolderRecords(TMainForm& mf, gui::TreeNode& node, TPwdFolder& folder,
                         const SearchMatcher& matcher, SecureBuffer& scratch) {
  TSearchState& s = SearchState();
  TPwdBase* db = folder.GetBase();
  if (db == nullptr || !db->IsOpen() || folder.GetItems() == nullptr) {
    s.SearchFoundRecord = {};
    return false;
  }
  if (s.SearchFoundRecord.IsNull() && !AnyRecordMatches(*db, folder, matcher, scratch)) {
    return false;
  }
  db->CollectRecords([&folder](TPwdPassword& record) { return record.GetParent() == &folder; });
  SortFolderRecords(folder);
  TPwdItemsList& records = db->Records();
  for (int32_t i = 0; i < records.Count(); ++i) {
    auto* record = dynamic_cast<TPwdPassword*>(records.GetItem(i));
    if (record == nullptr || !MaySee(*db, *record)) {
      continue;
    }
    if (!s.SearchFoundRecord.IsNull()) {
      if (record->Guid() == s.SearchFoundRecord) {
        s.SearchFoundRecord = {};
      }
      continue;
    }
    if (!record->Guid().IsNull() && RecordMatches(*record, matcher, scratch)) {
      s.SearchFoundRecord = record->Guid();
      s.SearchFoundFolder = folder.Guid();
      SelectRecordHit(mf, node, *record);
      return true;
    }
  }
  // Leaving the folder: a last hit that is no longer among its records is dropped.
  s.SearchFoundRecord = {};
  return false;
}

bool SearchNode(TMainForm& mf, gui::TreeNode& node, const SearchMatcher& matcher,
                SecureBuffer& scratch) {
  TPwdFolder* folder = NodeFolder(node);
  if (folder == nullptr || folder->Guid().IsNull()) {
    return false;  // markers and empty nodes are walked, never matched
  }
  TSearchState& s = SearchState();
  if (s.SearchFoundFolder == folder->Guid()) {
    s.SearchFoundFolder = {};  // the last hit's folder: its name is not matched again
  } else if (s.SearchFoundFolder.IsNull() && matcher.Matches(node.Text())) {
    s.SearchFoundFolder = folder->Guid();
    s.SearchFoundRecord = {};
    SelectFolderHit(mf, node);
    return true;
  }
  if (!s.SearchFoundFolder.IsNull()) {
    return false;
  }
  return SearchFolderRecords(mf, node, *folder, matcher, scratch);
}

gui::TreeNode* NextSibling(gui::TreeView& tree, gui::TreeNode& node) {
  gui::TreeNode* parent = node.Parent();
  const int next = node.Index() + 1;
  if (parent != nullptr) {
    return next < parent->ChildCount() ? parent->Child(next) : nullptr;
  }
  return next < tree.TopCount() ? tree.Top(next) : nullptr;
}

// Depth first: the first child, else the next sibling of the node or of its nearest ancestor;
// never beyond the start node's descendants (the last root when the start is none).
gui::TreeNode* NextNode(gui::TreeView& tree, gui::TreeNode* node, const gui::TreeNode* start) {
  if (node->ChildCount() > 0) {
    return node->Child(0);
  }
  while (node != nullptr && node != start) {
    if (gui::TreeNode* sibling = NextSibling(tree, *node)) {
      return sibling;
    }
    node = node->Parent();
  }
  return nullptr;
}

}  // namespace

bool RecordMatches(TPwdPassword& record, const SearchMatcher& matcher, SecureBuffer& scratch) {
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < fields->Count(); ++i) {
    if (FieldMatches(*fields->GetItem(i), matcher, scratch)) {
      return true;
    }
  }
  return false;
}

bool SearchTree(TMainForm& mf, gui::TreeNode* start) {
  gui::TreeView& tree = *mf.Ui().Tree;
  TSearchState& s = SearchState();
  gui::TreeNode* node = start != nullptr ? start : (tree.TopCount() > 0 ? tree.Top(0) : nullptr);
  const SearchMatcher matcher(s.SearchText, s.SearchCaseSensitive);
  SecureBuffer scratch;
  scratch.reserve(256);
  for (; node != nullptr; node = NextNode(tree, node, start)) {
    if (SearchNode(mf, *node, matcher, scratch)) {
      return true;
    }
  }
  // No hit: a last hit that was deleted or moved meanwhile is forgotten with the position.
  s.SearchFoundFolder = {};
  s.SearchFoundRecord = {};
  return false;
}

}  // namespace pelorin::shell
