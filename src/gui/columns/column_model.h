#pragma once

// The columns of record lists: which fields a list shows, in which order, under which caption
// and how wide. A column set (TzqColumnsList) is kept in a settings section, matched to a
// folder's field definitions and bound to a report-mode list view; a collection of sets
// (TzqColListCollection) holds one set per folder structure, for report templates and the
// export. Everything here runs on the GUI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class SettingsStore;
class TPwdFolder;

namespace gui {
class ListView;
}

// Average character width of the view's font: the mean advance of the lower-case letters,
// which is how a font's own average width is defined for Latin text (the widths in characters
// of the columns use it). Never below 1.
int32_t AverageCharWidth(const gui::ListView& view);

// Flags of a column set and of a collection.
// Captions are editable and stored (editing a caption renames the column).
inline constexpr uint8_t kColumnsCaptionsStored = 1;
// A fixed set: the stored columns are matched to the existing ones by Id, nothing is added.
inline constexpr uint8_t kColumnsFixedSet = 2;

// Stored counts beyond these are damage (no folder has more fields than a field list may hold);
// a reader takes at most this many entries, so a damaged count cannot make it run for ever.
inline constexpr int32_t kMaxStoredColumns = 10000;
inline constexpr int32_t kMaxStoredColumnSets = 10000;

// One column.
class TzqColumn {
 public:
  // Field name; the list-view header shows it. Matched to field definitions without regard to
  // case.
  std::string Name;
  // Shown in the columns editor; stored only when the set's captions are editable.
  std::string Caption;
  // Field id (in a fixed set the owner's own column number).
  int32_t Id = 0;
  // Pixels; 0 means that WidthChars applies.
  int32_t Width = 0;
  int32_t WidthChars = 0;
  bool Visible = false;
  // Work value of TzqColumnsList::ReadFromListView: 1 when the column moved to follow the
  // view's order, else 0.
  int32_t State = 0;

  // Copies everything but State.
  void Assign(const TzqColumn& source);
};

// An ordered column set that owns its columns.
class TzqColumnsList {
 public:
  TzqColumnsList() = default;
  TzqColumnsList(const TzqColumnsList&) = delete;
  TzqColumnsList& operator=(const TzqColumnsList&) = delete;

  // The store that LoadFromIni and SaveToIni use; set by the owner, never owned.
  SettingsStore* Ini = nullptr;
  // Set by TzqColListCollection::FindBestColumnList on the list it returns: the list matches
  // the folder's fields exactly.
  bool Exact = false;
  // Set by the columns editor when the user changed anything.
  bool Modified = false;
  // True until LoadFromIni runs or a collection copies the list without its state.
  bool IsNew = true;
  uint8_t Flags = kColumnsCaptionsStored;
  // For each column of the bound list view, the index of its column in this list.
  std::vector<int32_t> ViewMap;

  int32_t Count() const { return static_cast<int32_t>(columns_.size()); }
  // Frees every column.
  void Clear();
  // Appends a new column with that name (empty caption, zero numbers, hidden).
  TzqColumn* Add(const std::string& name);
  // Appends a visible column with the name as caption and Width 0.
  TzqColumn* AddField(const std::string& name, int32_t id, int32_t width_chars);
  // Frees one column; an index out of range is ignored.
  void Delete(int32_t index);
  // The column at that position, or none out of range.
  TzqColumn* GetItem(int32_t index) const;
  // Moves the column at `from` to `to`, shifting the ones between.
  void Move(int32_t from, int32_t to);
  void Exchange(int32_t a, int32_t b);
  int32_t IndexOf(const TzqColumn* column) const;

  // The first column with that id, or none.
  TzqColumn* FindById(int32_t id) const;
  // The first column whose name equals `name` without regard to case (user's locale), or none.
  TzqColumn* FindByName(std::string_view name) const;
  // The column shown as the list view's column `view_index` (through ViewMap), or none.
  TzqColumn* GetViewColumn(int32_t view_index) const;

  // A copy of the source's columns in order and its Flags; Ini, Exact, Modified, IsNew and
  // ViewMap stay.
  void Assign(const TzqColumnsList& source);

  // Reads the set from section `section` of Ini, in the current layout ("ColCount" and one
  // "Col<i>" line per column) or, when that is absent, the older one ("Count", "ColTitle<i>" and
  // a packed "Col<i>" integer). Unless the set is fixed it is cleared first; a fixed set only
  // reorders and updates the columns it holds. False when the section has neither count (the
  // set then stays cleared, or untouched when fixed). Numbers in a line are read leniently
  // (LenientInt32). Damaged sections load as far as they make sense: counts are taken as at
  // most kMaxStoredColumns; entries after the last stored one add no columns; a fixed set skips
  // missing entries and ids it does not hold, and puts a column whose entry lies past its size
  // (a count above the set's size, a repeated id) last. Errors of the store pass to the caller.
  bool LoadFromIni(const std::string& section);
  // Writes the set to `section` of Ini in the current layout (an older-layout section is erased
  // first; "Col<i>" keys beyond the new count are deleted).
  void SaveToIni(const std::string& section);

  // Replaces the view's columns by the visible columns (a column of Width 0 gets WidthChars
  // times the width of "0" in the view's font, stored in it) and rebuilds ViewMap.
  void BuildListViewColumns(gui::ListView& view);
  // Takes the widths (and from them WidthChars, by the font's average character width) and
  // the order the user dragged the headers to back from a view built by BuildListViewColumns:
  // the places of the visible columns take them in the view's display order. Hidden columns
  // keep their places and widths.
  void ReadFromListView(gui::ListView& view);

  // Aligns the set with the folder's fields. Without merging the set is made afresh from the
  // fields in record-list column order (hidden ones included); with merging columns that name
  // no field are dropped, the others keep their place and settings and take the field's id,
  // and a field without a column gets one after the column of the field before it.
  void SyncWithFields(const TPwdFolder& folder, bool merge);
  // Writes names, widths, visibility and the column order into the folder's fields (found by
  // the columns' ids; columns without a field take no position).
  void ApplyToFields(const TPwdFolder& folder);

 private:
  std::vector<std::unique_ptr<TzqColumn>> columns_;
};

// Several column sets, one per folder structure; owns them.
class TzqColListCollection {
 public:
  TzqColListCollection() = default;
  TzqColListCollection(const TzqColListCollection&) = delete;
  TzqColListCollection& operator=(const TzqColListCollection&) = delete;

  // Given to every list the collection makes, loads or saves; never owned.
  SettingsStore* Ini = nullptr;
  // Given to every list the collection makes. kColumnsFixedSet also makes LoadFromIni refill
  // the existing lists instead of replacing them.
  uint8_t Flags = kColumnsCaptionsStored;

  int32_t Count() const { return static_cast<int32_t>(lists_.size()); }
  void Clear();
  // Appends a new list with the collection's Ini and Flags.
  TzqColumnsList* Add();
  // Frees one list; an index out of range is ignored.
  void Delete(int32_t index);
  TzqColumnsList* GetItem(int32_t index) const;

  // Clears, takes the source's Flags and a copy of every list; with `copy_state` each copy
  // also takes the source list's IsNew and Modified, without it IsNew is false.
  void Assign(const TzqColListCollection& source, bool copy_state);

  // "FolderCount" in `section`, set j (from 1) in the section "<section>\Folder<j>". At most
  // kMaxStoredColumnSets sets are read, and none is made after the last stored one. A fixed
  // collection refills its own lists and stops after the last of them. Saving leaves the
  // sections of sets beyond the new count in place.
  void LoadFromIni(const std::string& section);
  void SaveToIni(const std::string& section);

  // The list that best matches the folder's fields: the first of the highest score, where a
  // list scores 1000 per field whose name one of its columns names, divided by the number of
  // fields, plus 1 when it has as many columns as there are fields; none below 750 (three
  // quarters of the fields' names), and none for a folder without fields. The returned list's
  // Exact tells whether it names all fields and nothing else (score 1001).
  TzqColumnsList* FindBestColumnList(const TPwdFolder& folder) const;

 private:
  std::vector<std::unique_ptr<TzqColumnsList>> lists_;
};

// The section of set j (from 1) of a collection in `section`: "<section>\Folder<j>".
std::string ColumnSetSection(const std::string& section, int32_t j);

}  // namespace pelorin
