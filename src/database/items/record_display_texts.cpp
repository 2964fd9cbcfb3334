/*
 * Decrypts one record's values into a reused buffer and settles which rights govern their display,
 * so that Text only looks up a place and formats it. Read must come before Text; BeginFolder
 * resets the folder's cached answers, which records inheriting from that folder then share.
 */
#include "database/items/record_display_texts.h"

#include <stdexcept>

#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"

namespace pelorin {

TPwdFieldsList* TRecordDisplayTexts::Read(TPwdPassword& record) {
  // The state is dropped before anything can throw, so after a failed Read, or for a record
  // outside a folder, Text refuses instead of using the former record's places.
  record_ = nullptr;
  list_ = nullptr;
  clear_.resize(0);
  if ((laidOut_ ? record.LaidOutFields() : record.GetFields()) == nullptr) return nullptr;
  TPwdFieldsList& list = laidOut_ ? record.ClearLaidOutValuesInto(clear_, &places_)
                                  : record.ClearValuesInto(clear_, &places_);
  list_ = &list;
  record_ = &record;
  passwordsVisible_.reset();
  inheriting_ = record.InheritsPermissions() && folder_ != nullptr && record.GetParent() == folder_;
  if (!inheriting_) {
    recordVisible_ = record.HasRight("", false);
    return &list;
  }
  if (!folderVisible_) folderVisible_ = folder_->HasRight("", false);
  recordVisible_ = *folderVisible_;
  return &list;
}

void TRecordDisplayTexts::BeginFolder(const TPwdFolder& folder) {
  folder_ = &folder;
  folderVisible_.reset();
  folderPasswordsVisible_.reset();
}

void TRecordDisplayTexts::Refuse(const TPwdField& field) const {
  if (record_ == nullptr) throw std::logic_error("display texts asked before a record was read");
  if (field.Owner() != list_) throw std::logic_error("a field of another list than the record's");
  throw std::logic_error("a field added after the record was read");
}

bool TRecordDisplayTexts::PasswordsVisible() {
  // The answer is kept as long as it holds: until the next BeginFolder for an inheriting record,
  // otherwise until the next Read.
  std::optional<bool>& asked = inheriting_ ? folderPasswordsVisible_ : passwordsVisible_;
  if (!asked) {
    const TPwdItem& holder = inheriting_ ? static_cast<const TPwdItem&>(*folder_) : *record_;
    asked = holder.HasRight("VM", true);
  }
  return *asked;
}

}  // namespace pelorin
