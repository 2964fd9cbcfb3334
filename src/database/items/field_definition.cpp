// The definition side of a field: data types and kinds, the default field list, normalised
// default values, the definition setters with their change logging, and the field's stream
// layout.
#include "crypto/exception.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/guid_routines.h"
#include "database/items/pwd_folder.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/direct_values.h"

namespace pelorin {

// Neither the ids nor the order values follow the row position: "Description" is the ninth row but
// has id 4 and order 9. A row must therefore be found by comparing Id, as LoadValueByValue does,
// not by indexing with the id.
const std::array<TDbFieldDescRec, 10> kDefaultFields = {{
    {0, "Title", kDataTypeString, kKindRegular, 0, 0, 150},
    {1, "User name", kDataTypeString, kKindRegular, 0, 1, 100},
    {2, "Account", kDataTypeString, kKindRegular, 0, 2, 70},
    {3, "URL", kDataTypeString, kKindUrl, 0, 3, 150},
    {8, "Password", kDataTypeString, kKindPassword, 0, 4, 100},
    {6, "Modified", kDataTypeDate, kKindModified, 1, 6, 70},
    {5, "Created", kDataTypeDate, kKindCreated, 1, 5, 70},
    {7, "Expire on", kDataTypeDate, kKindExpires, 1, 8, 70},
    {4, "Description", kDataTypeString, kKindMultiline, 1, 9, 200},
    {9, "Modified by", kDataTypeString, kKindModifiedBy, 1, 7, 70},
}};

std::string_view DataTypeName(uint8_t dataType) {
  switch (dataType) {
    case kDataTypeString:
      return "String";
    case kDataTypeDate:
      return "Date";
    case kDataTypeInteger:
      return "Integer";
    case kDataTypeFloat:
      return "Float";
    case kDataTypeCheckbox:
      return "Checkbox";
    default:
      return "";
  }
}

// Gives an empty text for the date and user kinds, which SystemKindDescription covers; that
// function in turn is empty for the kinds named here.
std::string_view KindName(uint8_t kind) {
  switch (kind) {
    case kKindRegular:
      return "Regular string";
    case kKindPassword:
      return "Password field";
    case kKindMultiline:
      return "Multiline text";
    case kKindUrl:
      return "Clickable URL";
    case kKindPredefined:
      return "Predefined values";
    default:
      return "";
  }
}

std::string_view SystemKindDescription(uint8_t kind) {
  switch (kind) {
    case kKindCreated:
      return "Creation date of record";
    case kKindModified:
      return "Last modification date of record";
    case kKindExpires:
      return "Expiration date of record";
    case kKindModifiedBy:
      return "User who made last modification of record";
    default:
      return "";
  }
}

// The expiry date is not in this group, although SystemKindDescription treats it like the other
// three.
bool IsUnloggedKind(uint8_t kind) {
  return kind == kKindCreated || kind == kKindModified || kind == kKindModifiedBy;
}

// Converts text typed in the user's format to the stored form, which does not depend on regional
// settings: with a decimal comma, the float "3,5" is stored as "3.5", and a date becomes its
// number. Empty text stays empty for every type, strings and checkboxes pass unchecked, and text
// that does not parse raises an exception. GetDefaultValue is the way back.
std::string NormalizeFieldValue(std::string_view value, uint8_t dataType) {
  if (value.empty()) {
    return std::string();
  }
  const TFormatSettings& fs = UserFormatSettings();
  switch (dataType) {
    case kDataTypeDate: {
      TDateTime date = 0;
      if (!TryStrToDateTime(value, date, fs)) throw Exception(kInvalidFieldValue);
      return FloatToStr(date, '.');
    }
    case kDataTypeInteger: {
      int32_t number = 0;
      if (!TryStrToInt(value, number)) throw Exception(kInvalidFieldValue);
      return std::to_string(number);
    }
    case kDataTypeFloat: {
      double number = 0;
      if (!TryStrToFloat(value, number, fs.DecimalSeparator)) throw Exception(kInvalidFieldValue);
      return FloatToStr(number, '.');
    }
    default:
      return std::string(value);
  }
}

// ---------------------------------------------------------------------------------------------

TPwdBase* TPwdField::GetBase() const { return owner_ != nullptr ? owner_->GetBase() : nullptr; }

TPwdPassword* TPwdField::GetRecord() const {
  return owner_ != nullptr ? owner_->BoundRecord() : nullptr;
}

// Copies the definition including id and GUID, so the copy has the same identity as the source;
// AssignNewId is what gives a field a different id. The owner stays, and nothing is logged or
// marked modified here.
void TPwdField::Assign(const TPwdField& source) {
  name_ = source.name_;
  dataType_ = source.dataType_;
  kind_ = source.kind_;
  id_ = source.id_;
  columnIndex_ = source.columnIndex_;
  visible_ = source.visible_;
  width_ = source.width_;
  // GetGroup limits the group to the sections of the source's list, not of this field's list, and
  // may store the limited value in the source.
  group_ = const_cast<TPwdField&>(source).GetGroup();
  engineDescription_ = source.engineDescription_;
  description_ = source.description_;
  order_ = source.order_;
  defaultValue_ = source.defaultValue_;
  predefinedValues_ = source.predefinedValues_;
  guid_ = source.guid_;
  if (owner_ != nullptr) {
    owner_->TouchLayout();
  }
}

// With a database the id comes from its running counter, so 12 becomes 13 whatever fields the list
// holds. Without one it is the highest id in the list plus one: 0, 1 and 5 give 6, and an empty
// list or no owner gives 0.
void TPwdField::AssignNewId() {
  if (TPwdBase* base = GetBase()) {
    base->SetLastFieldId(base->LastFieldId() + 1);
    id_ = base->LastFieldId();
    return;
  }
  int32_t highest = -1;
  if (owner_ != nullptr) {
    for (const auto& field : owner_->Fields()) highest = std::max(highest, field->id_);
  }
  id_ = highest + 1;
}

// Only ever switches the flag on, so both loaders reset engineDescription_ first. It reads kind_,
// which must therefore be set before the call.
void TPwdField::LoadSystemDescription() {
  if (kind_ >= kFirstSystemKind) {
    description_.clear();
    engineDescription_ = true;
  }
}

std::string TPwdField::Description() const {
  return engineDescription_ ? EngineText(SystemKindDescription(kind_)) : description_;
}

// Limits the group to the sections that exist now and stores the result: group 7 with 3 sections
// becomes 2. Without sections it becomes 255, which the limit of 254 keeps apart from real
// sections; once sections are added, the next call turns 255 into the last one.
uint8_t TPwdField::GetGroup() {
  const size_t sections = owner_ != nullptr ? owner_->GroupNames().size() : 0;
  if (group_ >= sections) {
    group_ = sections == 0 ? 255 : static_cast<uint8_t>(std::min<size_t>(sections - 1, 254));
  }
  return group_;
}

// ---------------------------------------------------------------------------------------------
// Definition changes

void TPwdField::LogDefinitionChange(const std::string& oldValue, const std::string& newValue) {
  TPwdFolder* folder = owner_ != nullptr ? owner_->OwnerFolder() : nullptr;
  if (folder == nullptr) {
    return;
  }
  // One record per field and folder transaction.
  if (!definitionTransaction_.IsNull() && definitionTransaction_ == folder->TransactionGuid()) {
    // Later changes in the same transaction add nothing, so the log holds the values of the first
    // one. A null GUID never counts as a match, so a field not logged before passes.
    return;
  }
  folder->AddChange(kActionUpdate, kChangeFieldDefinition, oldValue, newValue, &guid_);
  // Read after AddChange, so that a transaction begun by that call would be the one remembered.
  definitionTransaction_ = folder->TransactionGuid();
}

// For changes other than a rename: old and new value are both the current name, so the entry tells
// which field changed but not what changed in it.
void TPwdField::Changed() {
  if (owner_ != nullptr) owner_->MarkModified();
  LogDefinitionChange(name_, name_);
}

void TPwdField::SetName(const std::string& value) {
  if (value == name_) {
    return;
  }
  if (owner_ != nullptr) owner_->MarkModified();
  // Logged before the assignment, while name_ still holds the old name.
  LogDefinitionChange(name_, value);
  name_ = value;
  if (owner_ != nullptr) owner_->DropCaches();
}

void TPwdField::SetKind(uint8_t kind) {
  // The right is checked before the comparison, so even a call that changes nothing needs it.
  if (TPwdBase* base = GetBase()) base->CheckRight("A");
  if (kind == kind_) {
    return;
  }
  // The description the old kind gave stays the field's own.
  if (engineDescription_) {
    // Must run before kind_ changes and before the flag is cleared, because Description() derives
    // the text from both. A creation date field turned into a regular one thus keeps its creation
    // date text as an ordinary description.
    description_ = Description();
    engineDescription_ = false;
  }
  kind_ = kind;
  if (owner_ != nullptr) owner_->DropCaches();
  Changed();
}

void TPwdField::SetDataType(uint8_t dataType) {
  if (TPwdBase* base = GetBase()) base->CheckRight("A");
  if (dataType == dataType_) {
    return;
  }
  // dataType_ still holds the old type at this point, and the new one is passed along; this method
  // does not assign it itself.
  ConvertStoredValues(dataType);
  Changed();
}

// The number is stored without a range check; GetGroup limits it when it is next asked for.
void TPwdField::SetGroup(uint8_t group) {
  if (group == group_) return;
  group_ = group;
  if (owner_ != nullptr) owner_->DropCaches();
  Changed();
}

// Other fields keep their order values, unlike in SetColumnIndex, so two fields can end up with
// the same one.
void TPwdField::SetOrder(int32_t order) {
  if (order == order_) return;
  order_ = order;
  if (owner_ != nullptr) owner_->DropCaches();
  Changed();
}

void TPwdField::SetDescription(const std::string& text) {
  // An engine description is compared by its displayed text, so writing that text back unchanged
  // does not turn it into the field's own description.
  if (engineDescription_ ? text == Description() : text == description_) return;
  description_ = text;
  engineDescription_ = false;
  Changed();
}

void TPwdField::SetPredefinedValues(const std::string& text) {
  if (text == predefinedValues_) return;
  predefinedValues_ = text;
  Changed();
}

void TPwdField::SetDefaultValue(const std::string& text) {
  // Normalised before the comparison, so another spelling of the same value is no change. Invalid
  // text raises here, before the field is touched.
  std::string normal = NormalizeFieldValue(text, dataType_);
  if (normal == defaultValue_) return;
  defaultValue_ = std::move(normal);
  Changed();
}

// Turns the stored form into text in the user's format by replacing "." with the user's decimal
// separator. An empty float is shown as "0", while an empty date stays empty.
std::string TPwdField::GetDefaultValue() const {
  const TFormatSettings& fs = UserFormatSettings();
  auto localised = [&](std::string text) {
    for (char& c : text) {
      if (c == '.') c = fs.DecimalSeparator;
    }
    return text;
  };
  switch (dataType_) {
    case kDataTypeDate:
      if (defaultValue_.empty()) return std::string();
      // The number is localised first because StrToFloat parses it with the user's settings.
      return DateTimeToStr(StrToFloat(localised(defaultValue_), fs), fs);
    case kDataTypeFloat:
      if (defaultValue_.empty()) return "0";
      return localised(defaultValue_);
    default:
      return defaultValue_;
  }
}

// Moves the column and shifts those between the old and new position by one, so positions that
// were unique stay unique. With A, B, C, D at 0 to 3, moving D to 1 puts B at 2 and C at 3; moving
// A to 2 instead puts B at 0 and C at 1. Without an owner only the number is stored.
void TPwdField::SetColumnIndex(int32_t position) {
  const int32_t current = columnIndex_;
  if (position == current || owner_ == nullptr) {
    columnIndex_ = position;
    return;
  }
  for (const auto& field : owner_->Fields()) {
    if (field.get() == this) continue;
    const int32_t p = field->columnIndex_;
    if (position < current && p >= position && p < current) {
      ++field->columnIndex_;
    } else if (position > current && p > current && p <= position) {
      --field->columnIndex_;
    }
  }
  columnIndex_ = position;
  // Runs after every index is final, so the list is not rebuilt from a half-shifted order.
  owner_->Rebuild();
  owner_->MarkModified();
}

// Visibility, width and column position mark the owner modified but write no definition change to
// the log.
void TPwdField::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  if (owner_ != nullptr) {
    owner_->Rebuild();
    owner_->MarkModified();
  }
}

void TPwdField::SetWidth(int32_t value) {
  if (value == width_) return;
  width_ = value;
  if (owner_ != nullptr) owner_->MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Stream layout

void TPwdField::SaveToStream(TCryptStream& stream) const {
  // The last argument chooses the section: true for plain, false for encrypted. The order within
  // each section is the file format, and both loaders must follow it; the plain values add up to
  // the 15 bytes LoadInPlace expects.
  stream.WriteValue<uint8_t>(dataType_, true);
  stream.WriteValue<uint8_t>(kind_, true);
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(id_), true);
  stream.WriteString(name_, false);
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(columnIndex_), true);
  stream.WriteValue<uint8_t>(visible_ ? 1 : 0, true);
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(width_), true);
  stream.WriteValue<uint8_t>(group_, false);
  // System kinds store no description, since loading takes it from the kind again. Both loaders
  // make the same test; if one differed, everything after this string would be read from the wrong
  // place.
  if (kind_ < kFirstSystemKind) {
    stream.WriteString(engineDescription_ ? Description() : description_, false);
  }
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(order_), false);
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(widthChars_), false);
  stream.WriteString(defaultValue_, false);
  stream.WriteString(predefinedValues_, false);
  stream.WriteData(guid_.bytes.data(), static_cast<int32_t>(guid_.bytes.size()), false);
}

// Without a database the stream is taken to have the current layout.
TPwdField::ReadContext TPwdField::ReadContextOf(TPwdBase* base) {
  return base != nullptr ? ReadContext{base, base->VersionMajor(), base->Version()}
                         : ReadContext{nullptr, kPwdBaseVersionMajor, kPwdBaseVersion};
}

void TPwdField::LoadFromStream(TCryptStream& stream) {
  LoadFromStream(stream, ReadContextOf(GetBase()));
}

void TPwdField::LoadFromStream(TCryptStream& stream, const ReadContext& context) {
  // A false result leaves the field and the stream position as they were, so the slower reader can
  // start from the first value.
  if (!LoadInPlace(stream, context)) {
    LoadValueByValue(stream, context);
  }
}

bool TPwdField::LoadInPlace(TCryptStream& stream, const ReadContext& context) {
  // The layout of the files this program writes (every value present); older layouts are
  // read value by value.
  if (context.major < 200 || context.version < 22004) {
    return false;
  }
  // The plain values lie together: data type, kind, id; column, visible, width.
  constexpr size_t kPlainBytes = 15;
  const std::span<const uint8_t> plain = stream.DirectBytes(true);
  if (plain.size() < kPlainBytes) {
    return false;
  }
  // Needed before the encrypted values are parsed, because the kind decides whether a description
  // is among them.
  const uint8_t kind = plain[1];
  TDirectValues encrypted(stream.DirectBytes(false));
  std::string_view name, description, defaultValue, predefinedValues;
  uint8_t group = 0;
  std::array<int32_t, 2> orderAndWidthChars{};
  TGuid guid;
  // Everything is parsed into locals first, so a value that is not fully available ends the
  // attempt before any member has changed.
  if (!encrypted.String(name) || !encrypted.Value(group) ||
      (kind < kFirstSystemKind && !encrypted.String(description)) ||
      !encrypted.Value(orderAndWidthChars) || !encrypted.String(defaultValue) ||
      !encrypted.String(predefinedValues) || !encrypted.Value(guid.bytes)) {
    return false;
  }
  // The same members as value by value, in its order.
  engineDescription_ = false;
  dataType_ = plain[0];
  kind_ = kind;
  // Offsets in the plain block: type 0, kind 1, id 2 to 5, column 6 to 9, visible 10, width 11 to
  // 14.
  std::memcpy(&id_, plain.data() + 2, sizeof(id_));
  TPwdFieldsList::NoteFieldIdIn(context.base, id_);
  AssignText(name_, name);
  std::memcpy(&columnIndex_, plain.data() + 6, sizeof(columnIndex_));
  visible_ = plain[10] != 0;
  std::memcpy(&width_, plain.data() + 11, sizeof(width_));
  LoadSystemDescription();
  group_ = group;
  if (kind_ < kFirstSystemKind) {
    AssignText(description_, description);
  }
  order_ = orderAndWidthChars[0];
  widthChars_ = orderAndWidthChars[1];
  AssignText(defaultValue_, defaultValue);
  AssignText(predefinedValues_, predefinedValues);
  guid_ = guid;
  // The stream advances only now, after the texts have been copied into the members, since the
  // views refer to its buffer.
  stream.TakePlainDirect(kPlainBytes);
  stream.TakeEncryptedDirect(encrypted.Used());
  return true;
}

// Reads any supported layout, deciding by major and full version which values are present. Both
// sections are consumed in the order SaveToStream writes them.
void TPwdField::LoadValueByValue(TCryptStream& stream, const ReadContext& context) {
  const uint16_t major = context.major;
  const uint16_t version = context.version;

  engineDescription_ = false;
  dataType_ = stream.ReadValue<uint8_t>(true);
  kind_ = stream.ReadValue<uint8_t>(true);
  id_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(true));
  TPwdFieldsList::NoteFieldIdIn(context.base, id_);
  name_ = stream.ReadString(false);
  if (major >= 180) {
    columnIndex_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(true));
    visible_ = stream.ReadValue<uint8_t>(true) != 0;
    width_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(true));
  } else {
    // Before major version 180 no column data is stored, so the list position serves as column;
    // visible_ and width_ keep the values they had.
    columnIndex_ = index_;
  }
  LoadSystemDescription();
  if (major >= 200) {
    group_ = stream.ReadValue<uint8_t>(false);
    if (kind_ < kFirstSystemKind) {
      description_ = stream.ReadString(false);
    }
    order_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(false));
    widthChars_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(false));
  } else {
    // Older files have no sections: the default rows keep their place in the editor.
    group_ = 0;
    order_ = 0;
    // Looked up by id: a field with id 9 gets group 1 and order 7. An id that is not in the table
    // keeps group 0 and order 0.
    for (const TDbFieldDescRec& row : kDefaultFields) {
      if (row.Id == id_) {
        group_ = row.Group;
        order_ = row.Order;
        break;
      }
    }
  }
  // Older files leave both texts as they were before the load.
  if (version >= 22001) {
    defaultValue_ = stream.ReadString(false);
    predefinedValues_ = stream.ReadString(false);
  }
  if (version >= 22004) {
    stream.ReadData(guid_.bytes.data(), static_cast<int32_t>(guid_.bytes.size()), false);
  } else {
    // Files before 22004 hold no field GUID, so a new one is made; definition changes are logged
    // under it.
    CreateGuidOrRaise(guid_);
  }
}

}  // namespace pelorin
