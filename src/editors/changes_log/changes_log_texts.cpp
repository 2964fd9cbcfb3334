/*
 * Turns change-log entries into the display text of single list cells. CellText is the way in: it
 * sends a local entry to LocalCell and a server entry, by its row index, to ServerCell, and these
 * look up items, fields, users and action names. Old and new values of local entries pass through
 * LocalValue, which chooses between the text and the mask. The constructor gathers one definition
 * per field id from the folder tree, and the map of gone items' folders is filled on first need,
 * so an object fits only the database state it was made from.
 */
#include "editors/changes_log/changes_log_texts.h"

#include <exception>

#include "crypto/base64.h"
#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "platform/accounts/sid.h"

namespace pelorin {

namespace {

// Every folder's own field definitions, the root's first, then each folder's subtree in turn.
void CollectFirstFields(const TPwdFolder& folder,
                        std::unordered_map<int32_t, const TPwdField*>& fields) {
  if (const TPwdFieldsList* own = folder.OwnFields()) {
    // emplace keeps an id that is already present, so the definition met first wins: when the root
    // and a subfolder both define id 7, the map keeps the root's.
    for (const auto& field : own->Fields()) fields.emplace(field->Id(), field.get());
  }
  const TPwdItemsList* items = folder.GetItems();
  if (items == nullptr) return;
  for (int32_t i = 0; i < items->Count(); ++i) {
    const TPwdItem* item = items->GetItem(i);
    if (item != nullptr && item->IsFolder()) {
      CollectFirstFields(static_cast<const TPwdFolder&>(*item), fields);
    }
  }
}

// A stored value as one line: every CR LF becomes a blank.
std::string OneLine(const SecureBuffer& value) {
  std::string text(reinterpret_cast<const char*>(value.data()), value.size());
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR as the last character has no partner, so the length is tested before the next character
    // is read. Stepping over the LF as well makes one blank of the pair: A CR LF B, four
    // characters, becomes three.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      line += ' ';
      ++i;
    } else {
      line += text[i];
    }
  }
  return line;
}

std::string OrUnknown(std::string text) { return text.empty() ? kUnknownText : text; }

}  // namespace

TChangesLogTexts::TChangesLogTexts(TPwdBase& database, bool show_values,
                                   const std::vector<TLogEntry>* rows, Services services)
    : database_(database), show_values_(show_values), rows_(rows), services_(std::move(services)) {
  // The database is passed as the root folder. The map keeps plain pointers to the folders'
  // definitions, so those must live as long as this object uses them.
  CollectFirstFields(database_, first_fields_);
}

TPwdItem* TChangesLogTexts::FindItem(const TGuid& guid) const {
  return database_.FindByGuid(guid, true);
}

std::string TChangesLogTexts::ItemTitle(const TGuid& guid) const {
  TPwdItem* item = FindItem(guid);
  if (item == nullptr) return kUnknownText;
  if (item->IsFolder()) return OrUnknown(static_cast<TPwdFolder*>(item)->Name());
  auto* record = static_cast<TPwdPassword*>(item);
  const TPwdFieldsList* fields = record->GetFields();
  if (fields == nullptr) return kUnknownText;
  for (const auto& field : fields->Fields()) {
    // The title is the first field that is neither a password nor the modified-by field. The loop
    // ends there even if that field is empty: the title is then kUnknownText, not the next field's
    // text.
    if (field->Kind() == kKindPassword || field->Kind() == kKindModifiedBy) continue;
    return OrUnknown(field->GetDisplayText());
  }
  return kUnknownText;
}

TChangesLogTexts::ResolvedField TChangesLogTexts::ResolveField(int32_t id,
                                                               const TPwdItem* item) const {
  if (item != nullptr) {
    // A folder's entries are resolved in its own field list, a record's in the list of the folder
    // that holds it.
    const TPwdFolder* folder =
        item->IsFolder() ? static_cast<const TPwdFolder*>(item) : item->GetParent();
    if (folder != nullptr) {
      if (const TPwdFieldsList* fields = folder->GetFields()) {
        if (const TPwdField* field = fields->FindById(id)) return {field, true};
      }
    }
  }
  // The fallback may hit a definition of an unrelated folder that uses the same id, so own is
  // false. LocalValue relies on that flag when it decides about masking.
  const auto first = first_fields_.find(id);
  return {first == first_fields_.end() ? nullptr : first->second, false};
}

std::string TChangesLogTexts::FieldDisplay(int32_t id, const TPwdItem* item) const {
  // These ids have fixed captions, so they are answered before any field definition is looked up.
  switch (id) {
    case kChangeSectionName:
      return "Section";
    case kChangeFieldDefinition:
      return "Data field";
    case kChangeAttachment:
      return "File attachment";
    case kChangeIcon:
      return "Category image";
    case kChangeFolderName:
      return "Folder name";
    default:
      break;
  }
  const ResolvedField resolved = ResolveField(id, item);
  return resolved.field == nullptr ? kUnknownText : resolved.field->Name();
}

const TGuid* TChangesLogTexts::FolderOfGoneItem(const TPwdBaseChangeRec& change) const {
  if (!change.ParentGuid.IsNull()) return &change.ParentGuid;
  if (!parents_) {
    // Built once per load of the list, and only when an entry does not name its folder.
    parents_.emplace();
    const TPwdBaseChangesLog& log = database_.ChangesLog();
    for (int32_t i = 0; i < log.Count(); ++i) {
      const TPwdBaseChangeRec& rec = log.GetItem(i);
      // A later entry overwrites an earlier one: if the log names folder A and then folder B for
      // an item, B remains. Entries without a folder are passed over, so they cannot erase a known
      // one.
      if (!rec.ParentGuid.IsNull()) (*parents_)[rec.ItemGuid] = rec.ParentGuid;
    }
  }
  const auto at = parents_->find(change.ItemGuid);
  return at == parents_->end() ? nullptr : &at->second;
}

bool TChangesLogTexts::MaySeeValues(const TPwdBaseChangeRec& change, const TPwdItem* item) const {
  // An item that still exists decides alone; neither the folder named in the entry nor
  // show_values_ is asked.
  if (item != nullptr) return item->HasRight("VM", true);
  // The item is gone (a delete logs every old value): the rights on the folder it was in
  // decide, as they decided while the item was there; without that folder the window's.
  if (const TGuid* parent = FolderOfGoneItem(change)) {
    if (const TPwdItem* folder = FindItem(*parent); folder != nullptr && folder->IsFolder()) {
      return folder->HasRight("VM", true);
    }
  }
  return show_values_;
}

std::string TChangesLogTexts::LocalValue(const TPwdBaseChangeRec& change, bool old_value,
                                         PasswordPrinting passwords) const {
  // The checks in this block are for field ids from 0 up; an entry with a negative id goes
  // straight to its logged text.
  if (change.FieldId >= 0) {
    const TPwdItem* item = FindItem(change.ItemGuid);
    const bool may_see = MaySeeValues(change, item);
    const ResolvedField resolved = ResolveField(change.FieldId, item);
    const bool password = resolved.field != nullptr && resolved.field->Kind() == kKindPassword;
    // Either reason is enough: with kHidden a password is masked even for a viewer who has all the
    // rights.
    if (password && (!may_see || passwords == PasswordPrinting::kHidden)) return kMaskedValue;
    // With own false the definition may belong to another field, so its kind proves nothing and
    // the viewer's rights alone decide.
    if (!resolved.own && !may_see) return kMaskedValue;
  }
  return OneLine(old_value ? change.GetOldValue() : change.GetNewValue());
}

std::string TChangesLogTexts::UserDisplay(std::string_view sid, const TGuid* user) const {
  // A SID, when present, settles the answer: if it is malformed or has no account name the result
  // is kUnknownText, and the GUID is not tried.
  if (!sid.empty()) {
    // The identity comes from the file or the server: only a well-formed SID is looked up.
    if (Sid::FromBytes(sid).has_value() && services_.sid_to_name) {
      std::string name = services_.sid_to_name(sid);
      if (!name.empty()) return name;
    }
    return kUnknownText;
  }
  if (user != nullptr) {
    if (const TPwdBaseUser* entry = database_.Users().FindByGuid(*user)) {
      return OrUnknown(entry->Name());
    }
  }
  return kUnknownText;
}

std::string TChangesLogTexts::ActionName(int32_t index) const {
  if (!services_.action_names) return {};
  const std::vector<std::string>& names = services_.action_names();
  // A code without a name gives an empty cell instead of an access outside the list.
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return {};
  return names[static_cast<size_t>(index)];
}

std::string TChangesLogTexts::LocalCell(const TPwdBaseChangeRec& change, int32_t column,
                                        PasswordPrinting passwords) const {
  switch (column) {
    case kLogColumnDate:
      return DateTimeToStr(change.Date);
    case kLogColumnAction:
      return ActionName(change.Action);
    case kLogColumnUser:
      return UserDisplay(change.UserName, &change.UserGuid);
    case kLogColumnField:
      return FieldDisplay(change.FieldId, FindItem(change.ItemGuid));
    case kLogColumnOldValue:
      return LocalValue(change, true, passwords);
    case kLogColumnNewValue:
      return LocalValue(change, false, passwords);
    case kLogColumnComputer:
      return change.ComputerName;
    case kLogColumnAddress:
      return change.HostAddress;
    case kLogColumnTitle:
      return ItemTitle(change.ItemGuid);
    default:
      return {};
  }
}

std::string TChangesLogTexts::ServerCell(const TLogEntry& row, int32_t column) const {
  switch (column) {
    case kLogColumnDate:
      return DateTimeToStr(row.date);
    case kLogColumnAction:
      // Server codes start at index 2 of the shared name list: server code 0 takes name 2, code 3
      // takes name 5.
      return ActionName(row.action + 2);
    case kLogColumnUser: {
      const std::string sid = row.user_name64 ? Base64DecodeString(*row.user_name64) : "";
      const std::optional<TGuid> user = StringToGuidEitherForm(row.user_guid);
      return UserDisplay(sid, user ? &*user : nullptr);
    }
    case kLogColumnField:
      if (!row.field_id) return {};
      // No item is passed, so the name comes from first_fields_, whatever folder the row's item is
      // in.
      return FieldDisplay(*row.field_id, nullptr);
    // A server row has one text, shown as the new value; its old-value column falls to the default
    // and stays empty.
    case kLogColumnNewValue:
      return row.text.value_or("");
    case kLogColumnComputer:
      return row.computer;
    case kLogColumnAddress:
      return row.ip;
    case kLogColumnTitle: {
      if (!row.item_guid) return kUnknownText;
      const std::optional<TGuid> item = StringToGuidEitherForm(*row.item_guid);
      return item ? ItemTitle(*item) : std::string(kUnknownText);
    }
    default:
      return {};
  }
}

std::string TChangesLogTexts::CellText(const TChangesLogEntry& entry, int32_t column,
                                       PasswordPrinting passwords) const {
  try {
    if (!entry.IsServer()) return LocalCell(*entry.local, column, passwords);
    // A server entry holds an index into the fetched rows, so it is checked against their number
    // before use.
    if (rows_ == nullptr || entry.server_row < 0 ||
        static_cast<size_t>(entry.server_row) >= rows_->size()) {
      return {};
    }
    return ServerCell((*rows_)[static_cast<size_t>(entry.server_row)], column);
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace pelorin
