// The value side of a field: reading and writing the value of the bound record, masking by the
// session's rights, display texts, typed access and the conversion of stored values when the
// field's data type changes.
#include <algorithm>
#include <cstring>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"

namespace pelorin {

namespace {

constexpr const char* kMasked = kMaskedText.data();

// Whether a text parses as a value of the type (every text fits the types other than date
// and float).
bool ParsesAs(std::string_view text, uint8_t dataType, const TFormatSettings& fs) {
  switch (dataType) {
    case kDataTypeDate: {
      TDateTime value = 0;
      return text.empty() || TryStrToDateTime(text, value, fs);
    }
    case kDataTypeFloat: {
      double value = 0;
      return TryStrToFloat(text, value, fs.DecimalSeparator);
    }
    default:
      return true;
  }
}

}  // namespace

TPwdPassword& TPwdField::BoundRecordOrRaise() const {
  TPwdPassword* record = owner_ != nullptr ? owner_->BoundRecord() : nullptr;
  if (record == nullptr) {
    throw Exception("No record is bound to the field list.");
  }
  record->EnsureLayout(*owner_);
  return *record;
}

bool TPwdField::IsValueVisible() const {
  if (Bypass != 0) return true;
  const TPwdPassword* record = owner_ != nullptr ? owner_->BoundRecord() : nullptr;
  if (record == nullptr || !record->HasRight("", false)) return false;
  return ShowsValue(true, kind_ != kKindPassword || record->HasRight("VM", true));
}

bool TPwdField::ReadValue(void* buffer, size_t bufferSize) const {
  TPwdPassword& record = BoundRecordOrRaise();
  if (bufferSize > 0) std::memset(buffer, 0, bufferSize);
  if (!IsValueVisible()) return false;
  const SecureBuffer clear = record.ClearValue(index_);
  if (bufferSize > 0 && !clear.empty()) {
    std::memcpy(buffer, clear.data(), std::min(bufferSize, clear.size()));
  }
  return true;
}

SecureBuffer TPwdField::GetValueText() const {
  TPwdPassword& record = BoundRecordOrRaise();
  SecureBuffer clear = record.ClearValue(index_);
  if (!IsValueVisible()) {
    return SecureBuffer(clear.size());
  }
  return clear;
}

bool TPwdField::ReadValueInto(SecureBuffer& out) const {
  TPwdPassword& record = BoundRecordOrRaise();
  if (!IsValueVisible()) {
    out.resize(0);
    return false;
  }
  record.ClearValueInto(index_, out);
  return true;
}

bool TPwdField::GetAsBoolean() const {
  uint8_t value = 0;
  ReadValue(&value, sizeof(value));
  return value != 0;
}

int32_t TPwdField::GetAsInteger() const {
  int32_t value = 0;
  ReadValue(&value, sizeof(value));
  return value;
}

double TPwdField::GetAsFloat() const {
  double value = 0;
  ReadValue(&value, sizeof(value));
  return value;
}

double TPwdField::GetAsDateTime() const { return GetAsFloat(); }

std::string TPwdField::GetDisplayText() const {
  TPwdPassword& record = BoundRecordOrRaise();
  if (!IsValueVisible()) return kMasked;
  const SecureBuffer clear = record.ClearValue(index_);
  std::string formatted;
  return std::string(DisplayTextOf(clear.span(), true, formatted));
}

namespace {

// A fixed-size value from its clear bytes (zero-filled beyond them, as ReadValue gives it).
template <typename T>
T FixedValue(std::span<const uint8_t> clear) {
  T value{};
  std::memcpy(&value, clear.data(), std::min(sizeof(value), clear.size()));
  return value;
}

}  // namespace

std::string_view TPwdField::FormattedTextOf(std::span<const uint8_t> clear,
                                            std::string& formatted) const {
  switch (dataType_) {
    case kDataTypeDate: {
      const double value = FixedValue<double>(clear);
      formatted = value == 0.0 ? std::string() : DateTimeToStr(value);
      return formatted;
    }
    case kDataTypeInteger:
      formatted = std::to_string(FixedValue<int32_t>(clear));
      return formatted;
    case kDataTypeFloat:
      formatted = FloatToStr(FixedValue<double>(clear));
      return formatted;
    default:
      return FixedValue<uint8_t>(clear) != 0 ? "+" : "";
  }
}

std::string TPwdField::GetTransferText(uint8_t targetType) const {
  const bool toNumber = targetType == kDataTypeInteger || targetType == kDataTypeFloat;
  switch (dataType_) {
    case kDataTypeFloat: {
      double value = 0;
      if (!ReadValue(&value, sizeof(value))) return kMasked;
      return FloatToExactStr(value);
    }
    case kDataTypeCheckbox:
      if (toNumber) {
        uint8_t value = 0;
        if (!ReadValue(&value, sizeof(value))) return kMasked;
        return value != 0 ? "1" : "0";
      }
      return GetDisplayText();
    default:
      return GetDisplayText();
  }
}

std::string TPwdField::LoggedText() const {
  TFieldBypass bypass(*this);
  return GetTransferText(dataType_);
}

void TPwdField::SetAsBoolean(bool value) {
  const uint8_t byte = value ? 1 : 0;
  WriteValue(&byte, sizeof(byte));
}

void TPwdField::SetAsInteger(int32_t value) { WriteValue(&value, sizeof(value)); }

void TPwdField::SetAsFloat(double value) { WriteValue(&value, sizeof(value)); }

void TPwdField::SetAsDateTime(double value) { WriteValue(&value, sizeof(value)); }

void TPwdField::SetAsText(std::string_view text) {
  switch (dataType_) {
    case kDataTypeDate:
      SetAsDateTime(text.empty() ? 0.0 : StrToDateTime(text));
      break;
    case kDataTypeInteger:
      SetAsInteger(LenientStrToInt(text));
      break;
    case kDataTypeFloat:
      SetAsFloat(StrToFloat(text));
      break;
    case kDataTypeCheckbox:
      // "+" is how a ticked box shows (and travels to other fields).
      SetAsBoolean(text == "+" || (!text.empty() && LenientStrToInt(text) != 0));
      break;
    default:
      WriteValue(text.data(), text.size());
      break;
  }
}

bool TPwdField::IsSameValue(const TPwdPassword& record, const uint8_t* data, size_t size) const {
  const SecureBuffer current = record.ClearValue(index_);
  return current.size() == size && (size == 0 || std::memcmp(current.data(), data, size) == 0);
}

void TPwdField::WriteValue(const void* data, size_t size, bool protect) {
  TPwdPassword& record = BoundRecordOrRaise();
  if (NoCheck == 0) {
    record.CheckModifyRight();
  }
  // A fixed-size value keeps its size: shorter data are zero-extended, longer cut.
  const int32_t fixed = GetValueSize();
  SecureBuffer bytes(fixed > 0 ? static_cast<size_t>(fixed) : size);
  if (data != nullptr && size > 0) {
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  }
  if (IsSameValue(record, bytes.data(), bytes.size())) {
    return;
  }
  const bool logged = !IsUnloggedKind(kind_);
  const bool texts = logged && record.IsChangeLogged();
  const std::string oldText = texts ? LoggedText() : std::string();
  record.StoreValue(index_, bytes.data(), bytes.size(), protect);
  if (TPwdBase* base = record.GetBase()) base->SetModified(true);
  if (logged) {
    const std::string newText = texts ? LoggedText() : std::string();
    record.AddChange(kActionUpdate, id_, oldText, newText, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Conversion of stored values

// Every record that uses the list keeps a value that fits the new type: its transfer text under
// the old type is written back under the new one. A text the new type cannot read (a date or a
// float that does not parse) leaves that value empty; no record is ever left with a value in
// the old layout.
void TPwdField::ConvertStoredValues(uint8_t newType) {
  if (owner_ == nullptr) {
    dataType_ = newType;
    return;
  }
  struct Pending {
    TPwdPassword* record;
    size_t start;
    size_t end;
    SecureBuffer text;
  };
  std::vector<Pending> pending;
  for (TPwdPassword* record : owner_->RecordsUsingList()) {
    record->EnsureLayout(*owner_);
    owner_->SetBoundRecord(record);
    const TPwdPassword::TValueSpan span = record->SpanOf(index_);
    std::string text;
    {
      TFieldBypass bypass(*this);
      text = GetTransferText(newType);
    }
    pending.push_back({record, span.start, span.data + span.size, SecureBuffer(text)});
  }

  // The empty value of the new type, in its stored (protected) form.
  const int32_t fixed = ValueSizeOfType(newType);
  SecureBuffer empty(fixed > 0 ? static_cast<size_t>(fixed) : 4);
  if (fixed > 0) MemEncrypt(empty.data(), fixed);

  dataType_ = newType;
  owner_->DropCaches();
  owner_->TouchLayout();
  // First every record gets the new layout, so that a failure below leaves values empty but
  // never misplaced.
  for (Pending& p : pending) {
    p.record->ReplacePacked(p.start, p.end, empty.data(), empty.size());
  }
  const TFormatSettings& fs = UserFormatSettings();
  TFieldNoCheck noCheck(*this);
  for (Pending& p : pending) {
    if (!ParsesAs(p.text.view(), newType, fs)) continue;
    p.record->GetFields();
    SetAsText(p.text.view());
  }
}

}  // namespace pelorin
