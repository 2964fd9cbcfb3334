/*
 * Keeps ordered columns, and collections of such sets, in vectors of unique_ptr. Pointers handed
 * out therefore survive adding and reordering, but not the deletion of their element, Clear or an
 * Assign onto its owner. Positions count from 0; one out of range changes nothing or gives a null
 * pointer. Copies are deep, so two sets never share a column.
 */
#include "gui/columns/column_model.h"

#include <algorithm>
#include <utility>

#include "platform/text_time/text.h"

namespace pelorin {

// The list's Assign copies through here, so a new member that should survive copying must be added
// here as well.
void TzqColumn::Assign(const TzqColumn& source) {
  Name = source.Name;
  Caption = source.Caption;
  Id = source.Id;
  Width = source.Width;
  WidthChars = source.WidthChars;
  Visible = source.Visible;
}

// ---- TzqColumnsList --------------------------------------------------------------------------

void TzqColumnsList::Clear() { columns_.clear(); }

TzqColumn* TzqColumnsList::Add(const std::string& name) {
  auto column = std::make_unique<TzqColumn>();
  column->Name = name;
  columns_.push_back(std::move(column));
  return columns_.back().get();
}

TzqColumn* TzqColumnsList::AddField(const std::string& name, int32_t id, int32_t width_chars) {
  TzqColumn* column = Add(name);
  column->Caption = name;
  column->Id = id;
  column->Width = 0;
  column->WidthChars = width_chars;
  column->Visible = true;
  return column;
}

void TzqColumnsList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  columns_.erase(columns_.begin() + index);
}

TzqColumn* TzqColumnsList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return columns_[static_cast<size_t>(index)].get();
}

void TzqColumnsList::Move(int32_t from, int32_t to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  auto first = columns_.begin();
  // Each rotation touches only the range between the two places. With A B C D, moving 1 to 3 gives
  // A C D B, and moving 3 to 1 gives A D B C.
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else {
    std::rotate(first + to, first + from, first + from + 1);
  }
}

void TzqColumnsList::Exchange(int32_t a, int32_t b) {
  if (a < 0 || a >= Count() || b < 0 || b >= Count()) return;
  std::swap(columns_[static_cast<size_t>(a)], columns_[static_cast<size_t>(b)]);
}

// Compares addresses, not contents: an equal copy from another list gives -1.
int32_t TzqColumnsList::IndexOf(const TzqColumn* column) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (columns_[static_cast<size_t>(i)].get() == column) return i;
  }
  return -1;
}

TzqColumn* TzqColumnsList::FindById(int32_t id) const {
  for (const auto& column : columns_) {
    if (column->Id == id) return column.get();
  }
  return nullptr;
}

TzqColumn* TzqColumnsList::FindByName(std::string_view name) const {
  for (const auto& column : columns_) {
    if (AnsiSameText(column->Name, name)) return column.get();
  }
  return nullptr;
}

// With a ViewMap of {2, 0}, view column 0 is the third column here. The map holds positions, not
// pointers, so it fits only the order it was built for. GetItem checks the mapped position again.
TzqColumn* TzqColumnsList::GetViewColumn(int32_t view_index) const {
  if (view_index < 0 || static_cast<size_t>(view_index) >= ViewMap.size()) return nullptr;
  return GetItem(ViewMap[static_cast<size_t>(view_index)]);
}

void TzqColumnsList::Assign(const TzqColumnsList& source) {
  // Clear would otherwise destroy the columns about to be copied.
  if (&source == this) return;
  Clear();
  columns_.reserve(source.columns_.size());
  for (const auto& column : source.columns_) {
    auto copy = std::make_unique<TzqColumn>();
    copy->Assign(*column);
    columns_.push_back(std::move(copy));
  }
  Flags = source.Flags;
}

// ---- TzqColListCollection ----------------------------------------------------------------------

void TzqColListCollection::Clear() { lists_.clear(); }

TzqColumnsList* TzqColListCollection::Add() {
  auto list = std::make_unique<TzqColumnsList>();
  list->Ini = Ini;
  list->Flags = Flags;
  lists_.push_back(std::move(list));
  return lists_.back().get();
}

void TzqColListCollection::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  lists_.erase(lists_.begin() + index);
}

TzqColumnsList* TzqColListCollection::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return lists_[static_cast<size_t>(index)].get();
}

void TzqColListCollection::Assign(const TzqColListCollection& source, bool copy_state) {
  if (&source == this) return;
  Clear();
  Flags = source.Flags;
  for (const auto& list : source.lists_) {
    // Add gives the copy this collection's Ini; the list's Assign then replaces the Flags from Add
    // with those of the source list and leaves Ini alone.
    TzqColumnsList* copy = Add();
    copy->Assign(*list);
    if (copy_state) {
      copy->IsNew = list->IsNew;
      copy->Modified = list->Modified;
    } else {
      // A new list starts with IsNew true, so it has to be reset here; Modified already starts
      // false.
      copy->IsNew = false;
    }
  }
}

// Section "Lists" with j = 2 gives "Lists\Folder2".
std::string ColumnSetSection(const std::string& section, int32_t j) {
  return section + "\\Folder" + std::to_string(j);
}

}  // namespace pelorin
