#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editors/changes_log/changes_log_entries.h"

namespace pelorin {

class TPwdBase;
class TPwdField;
class TPwdItem;

// Column ids of the change-log list.
enum TChangesLogColumn : int32_t {
  kLogColumnDate = 0,
  kLogColumnAction = 1,
  kLogColumnUser = 2,
  kLogColumnField = 3,
  kLogColumnOldValue = 4,
  kLogColumnNewValue = 5,
  kLogColumnComputer = 6,
  kLogColumnAddress = 7,
  kLogColumnTitle = 8,
};

inline constexpr const char* kUnknownText = "<unknown>";
inline constexpr const char* kMaskedValue = "******";

// Whether a printed list leaves password values out.
enum class PasswordPrinting : bool { kShown = false, kHidden = true };

// The texts of the change-log list's cells for one load of the list. It reads the database as
// it is: made after every load and dropped before the database's items can change.
//
// Values of password fields are masked for a viewer who lacks "V" and "M" on the entry's own
// item; when the item is gone, on the folder it was in (named by the entry or by another entry
// of the item), and on the window's item or database when that folder is gone too. A field is
// resolved
// through the entry's item's own folder first; a value whose field cannot be resolved there (a
// deleted field, or an id that another folder structure uses for something else) is masked for
// such a viewer too, so that no former password shows through a definition that is not its own.
class TChangesLogTexts {
 public:
  struct Services {
    // The texts of the action codes (local 0..2, server codes from 2 on).
    std::function<const std::vector<std::string>&()> action_names;
    // The account name of a binary SID; empty when there is none.
    std::function<std::string(std::string_view sid)> sid_to_name;
  };

  // `show_values`: the viewer may see values on the window's item (or the whole database).
  TChangesLogTexts(TPwdBase& database, bool show_values, const std::vector<TLogEntry>* rows,
                   Services services);

  // The cell's text; a failure puts its message into the cell.
  std::string CellText(const TChangesLogEntry& entry, int32_t column,
                       PasswordPrinting passwords) const;

  // The item with that GUID anywhere in the database, or none.
  TPwdItem* FindItem(const TGuid& guid) const;
  std::string ItemTitle(const TGuid& guid) const;

 private:
  struct ResolvedField {
    const TPwdField* field = nullptr;
    bool own = false;  // found in the field list of the entry's item's folder
  };
  ResolvedField ResolveField(int32_t id, const TPwdItem* item) const;
  std::string FieldDisplay(int32_t id, const TPwdItem* item) const;
  // The folder a gone item was in: the entry's parent, or that of another entry of the item.
  const TGuid* FolderOfGoneItem(const TPwdBaseChangeRec& change) const;
  // The viewer has "V" and "M" where the entry's values belong.
  bool MaySeeValues(const TPwdBaseChangeRec& change, const TPwdItem* item) const;
  std::string LocalValue(const TPwdBaseChangeRec& change, bool old_value,
                         PasswordPrinting passwords) const;
  std::string UserDisplay(std::string_view sid, const TGuid* user) const;
  std::string ActionName(int32_t index) const;
  std::string LocalCell(const TPwdBaseChangeRec& change, int32_t column,
                        PasswordPrinting passwords) const;
  std::string ServerCell(const TLogEntry& row, int32_t column) const;

  TPwdBase& database_;
  bool show_values_;
  const std::vector<TLogEntry>* rows_;
  Services services_;
  // The first definition of every field id among all folders, root first, then in tree order.
  std::unordered_map<int32_t, const TPwdField*> first_fields_;
  // The folder of each item by the log's entries that name one (made when first needed).
  mutable std::optional<std::map<TGuid, TGuid>> parents_;
};

}  // namespace pelorin
