#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdFieldsList;
class TPwdFolder;
class TPwdPassword;

// Data types of fields and the size of their stored values.
inline constexpr uint8_t kDataTypeString = 1;    // variable: u32 length and the bytes
inline constexpr uint8_t kDataTypeDate = 2;      // 8 bytes: TDateTime, 0 = empty
inline constexpr uint8_t kDataTypeInteger = 3;   // 4 bytes, signed
inline constexpr uint8_t kDataTypeFloat = 4;     // 8 bytes, double
inline constexpr uint8_t kDataTypeRaw16 = 5;     // 16 bytes (older files' "Modified by")
inline constexpr uint8_t kDataTypeCheckbox = 6;  // 1 byte, 0 or 1
// Any other type is variable like kDataTypeString.

// Kinds of fields. From 0xF0 on the program fills the value.
inline constexpr uint8_t kKindRegular = 0;
inline constexpr uint8_t kKindPassword = 1;
inline constexpr uint8_t kKindMultiline = 2;
inline constexpr uint8_t kKindUrl = 3;
inline constexpr uint8_t kKindPredefined = 4;
inline constexpr uint8_t kKindCreated = 0xF0;
inline constexpr uint8_t kKindModified = 0xF1;
inline constexpr uint8_t kKindExpires = 0xF2;
inline constexpr uint8_t kKindModifiedBy = 0xF3;
inline constexpr uint8_t kFirstSystemKind = 0xF0;

// More fields than any list in use has; a stored list beyond it is damaged.
inline constexpr uint32_t kMaxFieldsPerList = 10000;

inline constexpr const char* kInvalidFieldValue = "Invalid field value.";
inline constexpr const char* kDefaultGroupGeneral = "General";
inline constexpr const char* kDefaultGroupAdvanced = "Advanced";

// The name of a data type as the user sees it ("String", "Date", "Integer", "Float",
// "Checkbox"); empty for types that are not offered.
std::string_view DataTypeName(uint8_t dataType);
// The name of a kind ("Regular string", "Password field", ...); empty for system kinds.
std::string_view KindName(uint8_t kind);
// What a value the session may not see shows.
inline constexpr std::string_view kMaskedText = "******";

// The fixed value size of a data type; 0 = variable.
constexpr int32_t ValueSizeOfType(uint8_t dataType) {
  switch (dataType) {
    case kDataTypeDate:
    case kDataTypeFloat:
      return 8;
    case kDataTypeInteger:
      return 4;
    case kDataTypeRaw16:
      return 16;
    case kDataTypeCheckbox:
      return 1;
    default:
      return 0;
  }
}
// The fixed description of a system kind; empty for the others.
std::string_view SystemKindDescription(uint8_t kind);
// Kinds whose values the change log leaves out (created, modified, modified by).
bool IsUnloggedKind(uint8_t kind);

// A row of the default field list.
struct TDbFieldDescRec {
  int32_t Id;
  const char* Name;
  uint8_t DataType;
  uint8_t Kind;
  uint8_t Group;
  int32_t Order;
  int32_t Width;
};
extern const std::array<TDbFieldDescRec, 10> kDefaultFields;

// The stored text of a typed value: dates, integers and floats in a locale-free form (a date
// as its day number, "." as decimal separator); other types unchanged; empty stays empty.
// Raises kInvalidFieldValue for a text the type cannot take.
std::string NormalizeFieldValue(std::string_view value, uint8_t dataType);

// One field definition of a folder's field list, and the access to the value of that field in
// the record the list is bound to (BoundRecord: the record that last asked for its fields).
class TPwdField {
 public:
  explicit TPwdField(TPwdFieldsList* owner) : owner_(owner) {}
  ~TPwdField() = default;
  TPwdField(const TPwdField&) = delete;
  TPwdField& operator=(const TPwdField&) = delete;

  TPwdFieldsList* Owner() const { return owner_; }
  uint8_t DataType() const { return dataType_; }
  uint8_t Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  int32_t Index() const { return index_; }
  int32_t Id() const { return id_; }
  int32_t ColumnIndex() const { return columnIndex_; }
  bool Visible() const { return visible_; }
  int32_t Width() const { return width_; }
  int32_t WidthChars() const { return widthChars_; }
  // A system kind's description is the engine's text in the interface language in use (not
  // stored, not held per field) until it is changed.
  std::string Description() const;
  int32_t Order() const { return order_; }
  const std::string& PredefinedValues() const { return predefinedValues_; }
  // As stored (normalised); GetDefaultValue gives the display form.
  const std::string& DefaultValue() const { return defaultValue_; }
  const TGuid& Guid() const { return guid_; }
  const TGuid& DefinitionTransaction() const { return definitionTransaction_; }
  // Marker used while a record's values are matched to another field list.
  bool Matched = false;

  // The database of the owner list (none for a free list).
  TPwdBase* GetBase() const;
  // The list's bound record.
  TPwdPassword* GetRecord() const;
  int32_t GetValueSize() const { return ValueSizeOfType(dataType_); }

  void Assign(const TPwdField& source);
  // Id := the database's next field id.
  void AssignNewId();
  // A system kind's description from the fixed texts (the engine's text of the kind, looked up
  // when the description is asked for).
  void LoadSystemDescription();
  // The section index; one beyond the sections is clamped (and stored) to the last section,
  // 255 when there is none.
  uint8_t GetGroup();

  // Definition changes. Logged once per owner-folder transaction as a field definition change.
  void SetName(const std::string& value);
  void SetKind(uint8_t kind);          // right "A" on the database
  void SetDataType(uint8_t dataType);  // right "A"; converts the stored values
  void SetGroup(uint8_t group);
  void SetOrder(int32_t order);
  void SetDescription(const std::string& text);
  void SetPredefinedValues(const std::string& text);
  // Stores the normalised text; raises kInvalidFieldValue.
  void SetDefaultValue(const std::string& text);
  // The default value as the locale shows it (a float without default shows "0").
  std::string GetDefaultValue() const;
  // Column settings: not logged, not rights-checked.
  void SetColumnIndex(int32_t position);
  void SetVisible(bool value);
  void SetWidth(int32_t value);
  void SetWidthChars(int32_t value) { widthChars_ = value; }
  // The database is marked modified and the definition change logged.
  void Changed();
  void LogDefinitionChange(const std::string& oldValue, const std::string& newValue);

  void SaveToStream(TCryptStream& stream) const;
  void LoadFromStream(TCryptStream& stream);

  // ---- Values of the bound record ----
  // The value's bytes, decrypted, copied into buffer (zero-filled beyond the value); masked, the
  // buffer is zero-filled and the result is false.
  bool ReadValue(void* buffer, size_t bufferSize) const;
  bool GetValueData(void* buffer, size_t bufferSize) const { return ReadValue(buffer, bufferSize); }
  // The value's bytes; masked, as many zero bytes. Internal: shows the value's length.
  SecureBuffer GetValueText() const;
  // The value's bytes, decrypted, into `out`, whose memory is reused (a search over many
  // records allocates nothing per value); masked, `out` is emptied and the result is false.
  bool ReadValueInto(SecureBuffer& out) const;
  bool GetAsBoolean() const;
  int32_t GetAsInteger() const;
  double GetAsFloat() const;
  double GetAsDateTime() const;
  // The value as the user sees it: "******" when masked.
  std::string GetDisplayText() const;
  // The same from the value's clear bytes (`visible` false: masked) without a bound record, for
  // code that reads the values of a record together: a text is a view of `clear`, the other
  // types are formatted into `formatted`, which the result then views.
  std::string_view DisplayTextOf(std::span<const uint8_t> clear, bool visible,
                                 std::string& formatted) const {
    if (!visible) return kMaskedText;
    switch (dataType_) {
      case kDataTypeDate:
        // No date (zero) shows as an empty text.
        if (IsZeroDate(clear)) return {};
        return FormattedTextOf(clear, formatted);
      case kDataTypeInteger:
      case kDataTypeFloat:
      case kDataTypeCheckbox:
        return FormattedTextOf(clear, formatted);
      default:
        // A text that starts with a zero byte reads as masked, as a masked value does.
        if (!clear.empty() && clear[0] == 0) return kMaskedText;
        return {reinterpret_cast<const char*>(clear.data()), clear.size()};
    }
  }
  // The value as a text that carries it whole to a field of `targetType` (a copy or move into
  // a folder with other fields, a change of the data type, the change log that merging
  // replays): the display text, but a float with every digit it needs to read back the same
  // (FloatToExactStr), and a checkbox as "1" or "0" for a number field. SetAsText of the
  // target reads it back.
  std::string GetTransferText(uint8_t targetType) const;

  void SetAsBoolean(bool value);
  void SetAsInteger(int32_t value);
  void SetAsFloat(double value);
  void SetAsDateTime(double value);
  // Parses the text by data type (see the record docs); a date or float that does not parse
  // raises EConvertError and leaves the value unchanged. A checkbox is ticked by its display
  // text "+" or a number other than 0.
  void SetAsText(std::string_view text);
  // Stores a value: edit-state and rights check on the record (unless NoCheck is raised);
  // a change marks the database modified and is logged (except the kinds created, modified and
  // modified by). A fixed-size value keeps its size (shorter data are zero-extended).
  void WriteValue(const void* data, size_t size, bool protect = true);

  // While raised, value writes skip the edit-state and rights checks (nesting counter).
  int32_t NoCheck = 0;
  // While set, values are read unmasked (change logging, sorting).
  uint8_t Bypass = 0;

  // Whether the session sees the bound record's value of this field in clear.
  bool IsValueVisible() const;
  // The same given what the session may see of the record: its values at all (no right named)
  // and its passwords (the rights "VM").
  bool ShowsValue(bool recordVisible, bool passwordsVisible) const {
    return Bypass != 0 || (recordVisible && (kind_ != kKindPassword || passwordsVisible));
  }

 private:
  friend class TPwdFieldsList;
  friend class TPwdFolder;
  // What the reading of a field needs of its database (none for a free list), asked once per
  // list.
  struct ReadContext {
    TPwdBase* base;
    uint16_t major;
    uint16_t version;
  };
  static ReadContext ReadContextOf(TPwdBase* base);
  // A date value of zero (its bytes zero-filled beyond those there are).
  static bool IsZeroDate(std::span<const uint8_t> clear) {
    double value = 0;
    if (!clear.empty()) std::memcpy(&value, clear.data(), std::min(sizeof(value), clear.size()));
    return value == 0.0;
  }
  // DisplayTextOf of a date, integer, float or checkbox.
  std::string_view FormattedTextOf(std::span<const uint8_t> clear, std::string& formatted) const;
  void LoadFromStream(TCryptStream& stream, const ReadContext& context);
  // The field of a current file read in place from the container's memory; false, having
  // read and changed nothing, when its values are not all there.
  bool LoadInPlace(TCryptStream& stream, const ReadContext& context);
  void LoadValueByValue(TCryptStream& stream, const ReadContext& context);
  TPwdPassword& BoundRecordOrRaise() const;
  bool IsSameValue(const TPwdPassword& record, const uint8_t* data, size_t size) const;
  // The text the change log keeps of the value: its transfer text, unmasked.
  std::string LoggedText() const;
  void ConvertStoredValues(uint8_t newType);

  // Small members first, the strings last: the field takes no padding (a list read from a file
  // writes every field into fresh memory).
  uint8_t dataType_ = kDataTypeString;
  uint8_t kind_ = kKindRegular;
  bool visible_ = true;
  uint8_t group_ = 0;
  // Set while the description is the engine's text of the system kind (description_ is empty).
  bool engineDescription_ = false;
  int32_t index_ = 0;
  int32_t id_ = 0;
  int32_t columnIndex_ = 0;
  int32_t width_ = 70;
  int32_t order_ = 0;
  int32_t widthChars_ = 0;
  TPwdFieldsList* owner_;
  std::string name_;
  std::string description_;
  std::string predefinedValues_;
  std::string defaultValue_;
  TGuid guid_{};
  TGuid definitionTransaction_{};
};

// Scope guards for the two counters of a field.
class TFieldNoCheck {
 public:
  explicit TFieldNoCheck(TPwdField& field) : field_(field) { ++field_.NoCheck; }
  ~TFieldNoCheck() { --field_.NoCheck; }
  TFieldNoCheck(const TFieldNoCheck&) = delete;
  TFieldNoCheck& operator=(const TFieldNoCheck&) = delete;

 private:
  TPwdField& field_;
};

class TFieldBypass {
 public:
  explicit TFieldBypass(const TPwdField& field)
      : field_(const_cast<TPwdField&>(field)), old_(field_.Bypass) {
    field_.Bypass = 1;
  }
  ~TFieldBypass() { field_.Bypass = old_; }
  TFieldBypass(const TFieldBypass&) = delete;
  TFieldBypass& operator=(const TFieldBypass&) = delete;

 private:
  TPwdField& field_;
  uint8_t old_;
};

// A field as its list hands it out: the list owns the field and keeps it in memory of its own;
// this only points to it (with the access of an owning pointer).
class TPwdFieldRef {
 public:
  TPwdFieldRef() = default;
  explicit TPwdFieldRef(TPwdField* field) : field_(field) {}
  TPwdField* get() const { return field_; }
  TPwdField* operator->() const { return field_; }
  TPwdField& operator*() const { return *field_; }
  explicit operator bool() const { return field_ != nullptr; }

 private:
  TPwdField* field_ = nullptr;
};

// The field list of a folder: the definitions of the values its records hold, the columns of
// the record list (ColumnMap, VisibleMap) and the sections (GroupNames) and editing order.
class TPwdFieldsList {
 public:
  explicit TPwdFieldsList(TPwdFolder* ownerFolder);
  ~TPwdFieldsList();
  TPwdFieldsList(const TPwdFieldsList&) = delete;
  TPwdFieldsList& operator=(const TPwdFieldsList&) = delete;

  TPwdFolder* OwnerFolder() const { return ownerFolder_; }
  TPwdBase* GetBase() const;
  // The record whose values the fields read and write (TPwdPassword::GetFields binds it).
  TPwdPassword* BoundRecord() const { return boundRecord_; }
  void SetBoundRecord(TPwdPassword* record) { boundRecord_ = record; }

  int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
  TPwdField* GetItem(int32_t index) const;
  const std::vector<TPwdFieldRef>& Fields() const { return fields_; }
  const std::vector<std::string>& GroupNames() const { return groupNames_; }
  std::span<const int32_t> ColumnMap() const { return Maps().first(Maps().size() / 2); }
  std::span<const int32_t> VisibleMap() const { return Maps().subspan(Maps().size() / 2); }

  // Right "A"; id -1 takes the database's next id. Logged as an added definition.
  // `guid` is the new definition's identity, drawn by the caller; null draws one here.
  TPwdField* AddNew(const std::string& name, uint8_t dataType, int32_t id, uint8_t kind,
                    const TGuid* guid = nullptr);
  // Right "A"; the value is cut out of every record of the subtree that uses this list.
  void Delete(int32_t index);
  void Clear();
  // A copy of the source's fields and sections (same ids and GUIDs); marks modified.
  void Assign(const TPwdFieldsList& source);

  TPwdField* FindById(int32_t id) const;
  // Case-insensitive by the user's locale.
  TPwdField* FindByName(std::string_view name) const;
  TPwdField* FindByKind(uint8_t kind) const;
  TPwdField* FindByGuid(const TGuid& guid) const;
  // The field at a column position (hidden ones included); none out of range.
  TPwdField* GetColumnItem(int32_t position) const;
  // The field shown as the index-th visible column; none past the last.
  TPwdField* GetVisibleColumn(int32_t index) const;
  // The index-th field in editing order (section, then order).
  TPwdField* GetSortedItem(int32_t index);
  // The field that names a record.
  TPwdField* GetTitleField();
  // Same fields (type, kind, order, name) and sections.
  bool SameLayout(const TPwdFieldsList& other) const;

  void SetDefaultGroups();
  // Renames (empty: deletes) a section, or appends sections up to the index; logged.
  void SetGroupName(int32_t index, const std::string& name);
  // Rebuilds the column maps, repairing positions that are taken twice or out of range.
  void Rebuild();

  void SaveToStream(TCryptStream& stream) const;
  void LoadFromStream(TCryptStream& stream);

  // Changes whenever the value layout (number, order or types of the fields) changes; records
  // lay their values out again when it differs from the one they used.
  uint64_t LayoutStamp() const { return layoutStamp_; }
  // Calls fn for every record that uses this list: the records of the owner folder's subtree,
  // skipping sub-folders with their own lists.
  template <typename Fn>
  void ForEachRecord(Fn&& fn) const;
  std::vector<TPwdPassword*> RecordsUsingList() const;

 private:
  friend class TPwdBase;
  friend class TPwdField;
  friend class TPwdFolder;
  void TouchLayout();
  // Changes a type without converting values (the migration of older files).
  void SetDataTypeRaw(int32_t index, uint8_t dataType);
  void DropCaches();
  // Appends a field without checks or logging (loading, copying); the caller renews the layout
  // stamp and rebuilds the maps once it has appended all.
  TPwdField* AppendField();
  // The fields' memory: blocks of a few fields each (see fields_list.cpp).
  struct FieldBlock;
  void DestroyField(TPwdField* field) noexcept;
  void DestroyAllFields() noexcept;
  void NoteFieldId(int32_t id);
  // The database's next field id stays beyond id (none: nothing).
  static void NoteFieldIdIn(TPwdBase* base, int32_t id);
  void MarkModified() const;

  // The column map, then the visible map, of the same length: in the list itself up to
  // kInlineMapFields fields (a list read from a file takes no allocation for them), else in
  // heapMaps_.
  static constexpr size_t kInlineMapFields = 16;
  std::span<const int32_t> Maps() const {
    return {mapsSize_ <= inlineMaps_.size() ? inlineMaps_.data() : heapMaps_.data(), mapsSize_};
  }
  // Both maps for `fields` fields, every entry -1.
  std::span<int32_t> ResetMaps(size_t fields);

  TPwdPassword* boundRecord_ = nullptr;
  size_t mapsSize_ = 0;
  std::array<int32_t, 2 * kInlineMapFields> inlineMaps_;
  std::vector<int32_t> heapMaps_;
  std::optional<std::vector<TPwdField*>> sortedFields_;
  TPwdFolder* ownerFolder_;
  std::vector<std::string> groupNames_;
  std::optional<TPwdField*> titleField_;
  std::vector<TPwdFieldRef> fields_;
  FieldBlock* blocks_ = nullptr;  // newest first
  uint64_t layoutStamp_;
};

template <typename Fn>
void TPwdFieldsList::ForEachRecord(Fn&& fn) const {
  for (TPwdPassword* record : RecordsUsingList()) fn(*record);
}

}  // namespace pelorin
