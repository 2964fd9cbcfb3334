#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/memory/secure_buffer.h"

namespace pelorin {

class TPwdField;
class TPwdFieldsList;
class TPwdPassword;

// The display texts of a record's fields, each as TPwdField::GetDisplayText gives it, for code
// that reads many fields of many records (the export): the session's rights on a record are
// asked once for all its fields and its values are decrypted once, together, into memory that
// is reused from record to record and wiped when released.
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
  // The display text of `field`, a field of the list the record was read against; valid until
  // the next Read or Text.
  std::string_view Text(const TPwdField& field);

 private:
  TPwdPassword* record_ = nullptr;
  const TPwdFieldsList* list_ = nullptr;
  SecureBuffer clear_;
  std::string formatted_;
  bool recordVisible_ = false;
  // Asked the first time a password field is read.
  std::optional<bool> passwordsVisible_;
};

}  // namespace pelorin
