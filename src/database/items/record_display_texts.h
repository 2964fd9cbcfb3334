#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

class TPwdFolder;

// The display texts of a record's fields, each as TPwdField::GetDisplayText gives it, for code
// that reads many fields of many records (the export): the session's rights on a record are
// asked once for all its fields (and, after BeginFolder, once for all the records of that folder
// that inherit its permissions) and its values are decrypted once, together, into memory that is
// reused from record to record and wiped when released.
class TRecordDisplayTexts {
 public:
  TRecordDisplayTexts() = default;
  TRecordDisplayTexts(const TRecordDisplayTexts&) = delete;
  TRecordDisplayTexts& operator=(const TRecordDisplayTexts&) = delete;
  TRecordDisplayTexts(TRecordDisplayTexts&&) = default;
  TRecordDisplayTexts& operator=(TRecordDisplayTexts&&) = default;

  // Reads the values of `record` (laid out against its folder's fields, which it binds) and
  // returns that list; a record outside a folder has none, and no texts.
  TPwdFieldsList* Read(TPwdPassword& record);
  // From here on Read takes records already laid out against their lists (GetFields called
  // since the list last changed) and binds no list: readers on several threads may then read
  // the records of one list at once, while nothing modifies them.
  void ReadLaidOut() { laidOut_ = true; }
  // The display text of `field`, a field of the list the record was read against; valid until
  // the next Read or Text.
  std::string_view Text(const TPwdField& field) {
    const auto index = static_cast<size_t>(field.Index());
    if (record_ == nullptr || field.Owner() != list_ || index >= places_.size()) Refuse(field);
    const bool passwords = recordVisible_ && field.Kind() == kKindPassword && PasswordsVisible();
    const TPwdPassword::TValuePlace place = places_[index];
    return field.DisplayTextOf({clear_.data() + place.at, place.size},
                               field.ShowsValue(recordVisible_, passwords), formatted_);
  }
  // The records of `folder` read from here on that inherit its permissions have its rights,
  // asked of the folder once, until the next BeginFolder: the session and the folder's
  // permissions must not change in between.
  void BeginFolder(const TPwdFolder& folder);

 private:
  // Why Text cannot read the field: no record read, or a field of another list or added since.
  [[noreturn]] void Refuse(const TPwdField& field) const;
  // Whether the session sees the passwords of the record read, asked once.
  bool PasswordsVisible();

  TPwdPassword* record_ = nullptr;
  const TPwdFieldsList* list_ = nullptr;
  SecureBuffer clear_;
  // Where each field's value lies in clear_.
  std::vector<TPwdPassword::TValuePlace> places_;
  std::string formatted_;
  bool recordVisible_ = false;
  // Asked the first time a password field is read.
  std::optional<bool> passwordsVisible_;
  // The record read inherits the permissions of folder_ (BeginFolder's), whose answers are kept.
  bool inheriting_ = false;
  const TPwdFolder* folder_ = nullptr;
  bool laidOut_ = false;
  std::optional<bool> folderVisible_;
  std::optional<bool> folderPasswordsVisible_;
};

}  // namespace pelorin
