// Column sets and collections in a settings section, in the current and the older layout.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "gui/columns/column_line.h"
#include "gui/columns/column_model.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr const char kColCount[] = "ColCount";
constexpr const char kOldCount[] = "Count";
constexpr const char kFolderCount[] = "FolderCount";

SettingsStore& StoreOf(SettingsStore* ini) {
  if (ini == nullptr) throw std::logic_error("column set without a settings store");
  return *ini;
}

std::string ColKey(int32_t i) { return "Col" + std::to_string(i); }

// A stored count, taken as 0 when negative and as at most `cap` entries.
int32_t ReadCount(SettingsStore& ini, const std::string& section, const char* key, int32_t cap) {
  return std::clamp(ini.ReadInteger(section, key, 0), 0, cap);
}

// The index i of a key named "Col<i>" (decimal, as ColKey writes it), or -1.
int64_t ColKeyIndex(const std::string& key) {
  if (key.size() < 4 || key.size() > 13 || !StartsWithText(key, "Col")) return -1;
  const std::string_view digits = std::string_view(key).substr(3);
  if (digits.size() > 1 && digits[0] == '0') return -1;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool TzqColumnsList::LoadFromIni(const std::string& section) {
  SettingsStore& ini = StoreOf(Ini);
  const bool fixed = (Flags & kColumnsFixedSet) != 0;
  const bool captions = (Flags & kColumnsCaptionsStored) != 0;
  if (!fixed) Clear();
  IsNew = false;

  // Entries after the last stored one are no data (a count that hand-editing or damage made
  // too large); a set that is not fixed drops the columns they would add. Missing entries
  // before it still give an empty hidden column each; a fixed set skips them.
  int32_t kept = 0;
  if (ini.ValueExists(section, kColCount)) {
    const int32_t n = ReadCount(ini, section, kColCount, kMaxStoredColumns);
    for (int32_t i = 0; i < n; ++i) {
      const std::string text = ini.ReadString(section, ColKey(i), "");
      // A missing or empty entry holds no column; read as a line it would name id 0.
      const bool present = !text.empty();
      const TzqColumnLine line = ParseColumnLine(text);
      TzqColumn* column;
      if (fixed) {
        if (!present) continue;
        column = FindById(line.Id);
        if (column == nullptr) continue;  // an id the set does not hold; still takes position i
        // A count above the set's size or a repeated id asks for a place past the end: the
        // column goes last.
        Move(IndexOf(column), std::min(i, Count() - 1));
      } else {
        column = Add(line.Name);
        column->Id = line.Id;
        if (present) kept = Count();
      }
      column->Caption = captions && !line.Caption.empty() ? line.Caption : column->Name;
      column->Width = line.Width;
      column->WidthChars = line.WidthChars;
      column->Visible = line.Visible;
    }
    if (!fixed) columns_.resize(static_cast<size_t>(kept));
    return true;
  }

  if (ini.ValueExists(section, kOldCount)) {
    const int32_t n = ReadCount(ini, section, kOldCount, kMaxStoredColumns);
    for (int32_t i = 0; i < n; ++i) {
      const std::string title_key = "ColTitle" + std::to_string(i);
      const std::string key = ColKey(i);
      const bool present = ini.ValueExists(section, title_key) || ini.ValueExists(section, key);
      const std::string title = ini.ReadString(section, title_key, "");
      const TzqPackedColumn packed = UnpackOldColumn(ini.ReadInteger(section, key, 0));
      TzqColumn* column;
      if (fixed) {
        if (!present) continue;
        column = FindById(packed.Id);
        if (column == nullptr) continue;  // no move in this layout
      } else {
        column = Add(title);
        if (present) kept = Count();
      }
      if (captions) column->Name = title;
      column->Id = packed.Id;
      column->Width = packed.Width;
      column->Visible = packed.Visible;
    }
    if (!fixed) columns_.resize(static_cast<size_t>(kept));
    return true;
  }
  return false;
}

void TzqColumnsList::SaveToIni(const std::string& section) {
  SettingsStore& ini = StoreOf(Ini);
  // A section without "ColCount" may hold an older-layout set, whose keys would otherwise stay.
  if (!ini.ValueExists(section, kColCount)) ini.EraseSection(section);
  const int32_t old_count = ini.ReadInteger(section, kColCount, 0);
  const int32_t count = Count();
  ini.WriteInteger(section, kColCount, count);
  const bool captions = (Flags & kColumnsCaptionsStored) != 0;
  for (int32_t i = 0; i < count; ++i) {
    const TzqColumn& column = *columns_[static_cast<size_t>(i)];
    TzqColumnLine line;
    line.Name = column.Name;
    if (captions) line.Caption = column.Caption;
    line.Id = column.Id;
    line.Width = column.Width;
    line.WidthChars = column.WidthChars;
    line.Visible = column.Visible;
    ini.WriteString(section, ColKey(i), FormatColumnLine(line));
  }
  // The entries from the new count up to the old one go. Only keys that are there are deleted,
  // so a damaged old count costs no more than the section's size.
  if (old_count > count) {
    for (const std::string& key : ini.ReadSection(section)) {
      const int64_t index = ColKeyIndex(key);
      if (index >= count && index < old_count) ini.DeleteKey(section, key);
    }
  }
}

void TzqColListCollection::LoadFromIni(const std::string& section) {
  SettingsStore& ini = StoreOf(Ini);
  const bool fixed = (Flags & kColumnsFixedSet) != 0;
  if (!fixed) Clear();
  const int32_t k = ReadCount(ini, section, kFolderCount, kMaxStoredColumnSets);
  // As with the columns of a set: sets after the last stored one are not made.
  int32_t kept = 0;
  for (int32_t j = 1; j <= k; ++j) {
    TzqColumnsList* list;
    if (fixed) {
      list = GetItem(j - 1);
      if (list == nullptr) break;
    } else {
      list = Add();
    }
    list->Ini = Ini;
    if (list->LoadFromIni(ColumnSetSection(section, j)) && !fixed) kept = Count();
  }
  if (!fixed) lists_.resize(static_cast<size_t>(kept));
}

void TzqColListCollection::SaveToIni(const std::string& section) {
  SettingsStore& ini = StoreOf(Ini);
  ini.WriteInteger(section, kFolderCount, Count());
  for (int32_t j = 1; j <= Count(); ++j) {
    TzqColumnsList& list = *lists_[static_cast<size_t>(j - 1)];
    list.Ini = Ini;
    list.SaveToIni(ColumnSetSection(section, j));
  }
}

}  // namespace pelorin
