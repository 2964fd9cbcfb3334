#include "database/items/record_display_texts.h"

#include <stdexcept>

#include "database/items/fields.h"
#include "database/items/pwd_password.h"

namespace pelorin {

TPwdFieldsList* TRecordDisplayTexts::Read(TPwdPassword& record) {
  record_ = nullptr;
  list_ = nullptr;
  clear_.resize(0);
  if (record.GetFields() == nullptr) return nullptr;
  TPwdFieldsList& list = record.ClearValuesInto(clear_);
  list_ = &list;
  record_ = &record;
  recordVisible_ = record.HasRight("", false);
  passwordsVisible_.reset();
  return &list;
}

std::string_view TRecordDisplayTexts::Text(const TPwdField& field) {
  if (record_ == nullptr) throw std::logic_error("display texts asked before a record was read");
  if (field.Owner() != list_) throw std::logic_error("a field of another list than the record's");
  bool passwords = false;
  if (recordVisible_ && field.Kind() == kKindPassword) {
    if (!passwordsVisible_) passwordsVisible_ = record_->HasRight("VM", true);
    passwords = *passwordsVisible_;
  }
  const bool visible = field.ShowsValue(recordVisible_, passwords);
  return field.DisplayTextOf(record_->ValueIn(clear_, field.Index()), visible, formatted_);
}

}  // namespace pelorin
