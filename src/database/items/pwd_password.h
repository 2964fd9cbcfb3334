#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "database/items/pwd_item.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

class TAutoFillDataList;
class TPwdFieldsList;
class TPwdFilesList;
class TValueProtector;

// A record (password entry): one value per field of the field list its folder sees, packed into
// one buffer in list order. A fixed-size value takes its size (date and float 8, integer 4,
// checkbox 1, type 5 16 bytes); a variable one a u32 length and that many bytes. Every value's
// bytes are encrypted in memory on their own (MemEncrypt from the IV), the length prefixes stay
// in clear; a value is in clear only while it is read or written. A value the buffer lacks (a
// field added later) counts as zero bytes: 0, unchecked, empty.
// How a layout treats the values already in the buffer.
enum class TLayoutMode : uint8_t {
  Keep = 0,     // as they are (only completed values are encrypted)
  Encrypt = 1,  // they were clear: encrypt them all
  Decrypt = 2,  // decrypt them all and leave every byte clear
  Clear = 3,    // place them (missing ones as zero bytes) and leave every byte in clear
};

class TPwdPassword : public TPwdItem {
 public:
  explicit TPwdPassword(TPwdItemsList* owner);
  ~TPwdPassword() override;

  // The parent's effective field list, bound to this record (after LayoutValues (Keep)); none
  // without parent. Ask for the fields before touching values.
  TPwdFieldsList* GetFields();

  // Lays the values out against the effective list (when the list changed since the last
  // layout): offsets per field; a value the buffer lacks is appended as zero bytes (encrypted
  // unless Decrypt). Keep leaves the present values as they are, Encrypt encrypts them (they
  // were clear), Decrypt decrypts them. Then binds the list to this record.
  void LayoutValues(TLayoutMode mode);
  // A copy of the packed values, each still encrypted.
  SecureBuffer GetPackedValues() const { return packed_.Clone(); }
  // Takes packed values in their protected form; marks modified when they differ.
  void SetPackedValues(std::span<const uint8_t> value);
  // Start of each field's value (a variable value's length prefix); empty until laid out.
  const std::vector<size_t>& Offsets() const { return offsets_; }
  // Where a value lies in the copy ClearValuesInto makes: its first byte and its size.
  struct TValuePlace {
    size_t at;
    size_t size;
  };
  // The packed values with every value in clear, into `out` (its memory is reused, and wiped
  // when the buffer shrinks or is released), each value decrypted once and many side by side;
  // the record is laid out against the effective list first (as GetFields), which is returned.
  // ValueIn gives the bytes of the field at `index` within that copy; so does `places`, when
  // given, for every field index.
  TPwdFieldsList& ClearValuesInto(SecureBuffer& out, std::vector<TValuePlace>* places = nullptr);
  // The effective list of a record laid out against it (GetFields called since the list last
  // changed), or null for a record outside a folder; logic_error when it is not laid out.
  // Changes nothing (binds no list), unlike GetFields.
  TPwdFieldsList* LaidOutFields() const;
  // As ClearValuesInto for a record laid out against its list (see LaidOutFields), changing
  // nothing in the record or its list: while nothing modifies them, several threads may read
  // the records of one list at once.
  TPwdFieldsList& ClearLaidOutValuesInto(SecureBuffer& out, std::vector<TValuePlace>* places) const;
  std::span<const uint8_t> ValueIn(const SecureBuffer& clear, int32_t index) const;
  // Asks the processor to bring the packed values and their offsets into the cache, for a
  // reader of many records that reads this one's values soon; changes nothing.
  void PrefetchValues() const;

  TAutoFillDataList& AutoFill() { return *autoFill_; }
  TPwdFilesList* Files() const { return files_.get(); }
  // Creates the attachment list on first use.
  TPwdFilesList& GetFiles();
  // Attachments exist and the session may see the record.
  bool HasFiles() const;
  // Deleting or moving the record takes its attachments along, which needs "L" on the record:
  // raises "Access denied." without it when the record has attachments.
  void CheckAttachmentsMayLeave();

  void Assign(TPwdItem& source) override;
  void LogChange(uint8_t action) override;
  void SaveToStream(TCryptStream& stream) override;
  void LoadFromStream(TCryptStream& stream) override;

 protected:
  // Deleting a record deletes its attachments, which needs "L" on the record besides "D";
  // both are checked before anything changes.
  void BeforeDestroy() override;
  void DetachFromBase(TPwdBase& base) override;

 private:
  friend class TPwdBase;
  friend class TPwdField;
  friend class TPwdFieldsList;
  friend class TPwdItemsList;

  // Where a laid-out value lies: `data` is the first value byte, `size` their number; for a
  // variable value the prefix lies at `start`.
  struct TValueSpan {
    size_t start;
    size_t data;
    size_t size;
    bool variable;
  };

  // Lays out against `list`, which must be the effective list.
  void EnsureLayout(const TPwdFieldsList& list);
  // LayoutValues once the effective list is known.
  void LayoutAgainst(TPwdFieldsList& list, TLayoutMode mode);
  // Every mode of TLayoutMode; Clear is used by the loader only.
  void DoLayout(const TPwdFieldsList& list, TLayoutMode mode, bool refuseDamage);
  void DropOffsets() {
    offsets_.clear();
    layoutList_ = nullptr;
    layoutStamp_ = 0;
  }
  TValueSpan SpanOf(int32_t index) const;
  // Hands every laid-out value, in clear, to be protected (the database's deferred protection
  // of the records it reads); the values are not touched until the protector has finished.
  void HandValuesTo(TValueProtector& protector);
  // The clear bytes of a laid-out value.
  SecureBuffer ClearValue(int32_t index) const;
  // The same into a buffer whose memory is reused.
  void ClearValueInto(int32_t index, SecureBuffer& out) const;
  // Replaces a laid-out value with the clear bytes; returns nothing. Later offsets move.
  void StoreValue(int32_t index, const uint8_t* data, size_t size, bool protect);
  // Cuts bytes [from, to) out of the packed values (field deletion), or replaces them
  // (conversion of a value to another type); the offsets are dropped.
  void CutPacked(size_t from, size_t to);
  void ReplacePacked(size_t from, size_t to, const uint8_t* bytes, size_t count);
  // The packed values in clear (each value decrypted), laid out against the effective list.
  SecureBuffer ClearPackedValues();
  void ReadOldLayout(TCryptStream& stream, TPwdFieldsList& list);
  void AssignMatchedValues(TPwdPassword& from, TPwdFieldsList& mine, TPwdFieldsList& theirs,
                           bool sourceShowsPasswords);
  void RestoreRawValuesAsText(std::vector<bool> const& migrated, const TPwdFieldsList& list);
  // Unbinds this record from every list of its ancestors.
  void Unbind() noexcept;

  SecureBuffer packed_;
  std::vector<size_t> offsets_;
  const TPwdFieldsList* layoutList_ = nullptr;
  uint64_t layoutStamp_ = 0;
  std::unique_ptr<TAutoFillDataList> autoFill_;
  std::unique_ptr<TPwdFilesList> files_;
  TPwdBase* registeredBase_ = nullptr;
};

}  // namespace pelorin
