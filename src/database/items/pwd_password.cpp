#include "database/items/pwd_password.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "crypto/exception.h"
#include "database/attachments/record_attachments.h"
#include "database/file/database_damaged.h"
#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/protected_string.h"
#include "database/streams/value_protector.h"
#include "platform/memory/prefetch.h"

namespace pelorin {

namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

void WriteU32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof(value)); }

// Inserts `count` bytes (zero) at `at` or removes them there.
void ResizeAt(SecureBuffer& buffer, size_t at, size_t removed, size_t inserted) {
  const size_t oldSize = buffer.size();
  const size_t tail = oldSize - (at + removed);
  if (inserted > removed) {
    buffer.resize(oldSize + (inserted - removed));
    std::memmove(buffer.data() + at + inserted, buffer.data() + at + removed, tail);
    std::memset(buffer.data() + at, 0, inserted);
  } else if (inserted < removed) {
    std::memmove(buffer.data() + at + inserted, buffer.data() + at + removed, tail);
    buffer.resize(oldSize - (removed - inserted));
  }
}

}  // namespace

TPwdPassword::TPwdPassword(TPwdItemsList* owner)
    : TPwdItem(owner, kItemTypeRecord), autoFill_(std::make_unique<TAutoFillDataList>(this)) {
  SetIconValue(1);
}

TPwdPassword::~TPwdPassword() {
  Unbind();
  if (registeredBase_ != nullptr) {
    registeredBase_->UnregisterRecord(this);
  }
}

void TPwdPassword::DetachFromBase(TPwdBase& base) {
  Unbind();
  if (registeredBase_ != nullptr) {
    base.UnregisterRecord(this);
    registeredBase_ = nullptr;
  }
}

void TPwdPassword::Unbind() noexcept {
  for (TPwdFolder* folder = GetParent(); folder != nullptr; folder = folder->GetParent()) {
    TPwdFieldsList* list = folder->OwnFields();
    if (list != nullptr && list->BoundRecord() == this) {
      list->SetBoundRecord(nullptr);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Layout of the packed values

TPwdFieldsList* TPwdPassword::GetFields() {
  TPwdFolder* parent = GetParent();
  TPwdFieldsList* list = parent != nullptr ? parent->GetFields() : nullptr;
  if (list != nullptr) {
    LayoutAgainst(*list, TLayoutMode::Keep);
  }
  return list;
}

void TPwdPassword::LayoutValues(TLayoutMode mode) {
  TPwdFolder* parent = GetParent();
  TPwdFieldsList* list = parent != nullptr ? parent->GetFields() : nullptr;
  if (list == nullptr) {
    return;
  }
  LayoutAgainst(*list, mode);
}

void TPwdPassword::LayoutAgainst(TPwdFieldsList& list, TLayoutMode mode) {
  if (layoutList_ != &list || layoutStamp_ != list.LayoutStamp() ||
      offsets_.size() != static_cast<size_t>(list.Count())) {
    DoLayout(list, mode, false);
  }
  list.SetBoundRecord(this);
}

void TPwdPassword::EnsureLayout(const TPwdFieldsList& list) {
  const TPwdFolder* parent = GetParent();
  if (parent == nullptr || parent->GetFields() != &list) {
    throw Exception("The record does not use this field list.");
  }
  if (layoutList_ != &list || layoutStamp_ != list.LayoutStamp() ||
      offsets_.size() != static_cast<size_t>(list.Count())) {
    DoLayout(list, TLayoutMode::Keep, false);
  }
}

// Walks the fields, records each value's start and makes every value complete: a value the
// buffer lacks is appended as zero bytes, a value cut short is completed with zero bytes (its
// present part decrypted first when it was protected, so that the whole value is encrypted
// from the IV again). A stored length that runs past the end of the buffer is damage: refused
// when the values come from a file, else cut to what is there.
//
// The walk only places the values; the cipher then runs over all of them in batches (a
// record's values are many short independent chains, which the batch calls run side by side).
// All decryption comes before all encryption, so a value cut short is decrypted before it is
// encrypted whole.
void TPwdPassword::DoLayout(const TPwdFieldsList& list, TLayoutMode mode, bool refuseDamage) {
  const size_t n = static_cast<size_t>(list.Count());
  // Values cut short or missing: their index and the bytes that were present.
  struct TShortValue {
    size_t index;
    size_t present;
  };
  std::vector<TShortValue> shortValues;
  offsets_.resize(n);
  layoutList_ = nullptr;  // until the walk is complete
  size_t pos = 0;
  try {
    for (size_t i = 0; i < n; ++i) {
      const int32_t fixed = list.Fields()[i]->GetValueSize();
      offsets_[i] = pos;
      size_t data;
      size_t length;
      if (fixed > 0) {
        data = pos;
        length = static_cast<size_t>(fixed);
      } else {
        if (packed_.size() < pos + 4) {
          // No complete length: the value starts here and is empty.
          packed_.resize(pos);
          packed_.resize(pos + 4);
          length = 0;
        } else {
          length = ReadU32(packed_.data() + pos);
          if (pos + 4 + length > packed_.size()) {
            if (refuseDamage) {
              throw EDatabaseDamaged("a record value runs past the end of its record");
            }
            length = packed_.size() - (pos + 4);
            WriteU32(packed_.data() + pos, static_cast<uint32_t>(length));
          }
        }
        data = pos + 4;
      }
      const size_t end = data + length;
      if (end > packed_.size()) {
        // Fixed-size value missing or cut short.
        const size_t present = packed_.size() > data ? packed_.size() - data : 0;
        shortValues.push_back({i, present});
        packed_.resize(end);
      }
      pos = end;
    }
  } catch (...) {
    DropOffsets();
    throw;
  }
  layoutList_ = &list;
  layoutStamp_ = list.LayoutStamp();
  if (mode == TLayoutMode::Clear || (mode == TLayoutMode::Keep && shortValues.empty())) {
    return;
  }

  // The cipher passes, over the laid-out values.
  constexpr size_t kBatch = 16;
  std::array<MemPiece, kBatch> pieces;
  size_t count = 0;
  bool decrypting = true;
  auto flush = [&] {
    if (count == 0) return;
    if (decrypting) {
      MemDecryptMany(std::span<const MemPiece>(pieces.data(), count));
    } else {
      MemEncryptMany(std::span<const MemPiece>(pieces.data(), count));
    }
    count = 0;
  };
  auto add = [&](size_t index, size_t size) {
    if (size == 0) return;
    pieces[count++] = MemPiece{packed_.data() + SpanOf(static_cast<int32_t>(index)).data, size};
    if (count == kBatch) flush();
  };
  size_t next = 0;  // the next entry of shortValues
  for (size_t i = 0; i < n; ++i) {
    const bool isShort = next < shortValues.size() && shortValues[next].index == i;
    if (isShort) {
      // Encrypt: the present part is clear already.
      if (mode != TLayoutMode::Encrypt) add(i, shortValues[next].present);
      ++next;
    } else if (mode == TLayoutMode::Decrypt) {
      add(i, SpanOf(static_cast<int32_t>(i)).size);
    }
  }
  flush();
  decrypting = false;
  next = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool isShort = next < shortValues.size() && shortValues[next].index == i;
    if (isShort) ++next;
    // Decrypt leaves everything clear; Keep encrypts only the completed values.
    if (mode == TLayoutMode::Encrypt || (isShort && mode != TLayoutMode::Decrypt)) {
      add(i, SpanOf(static_cast<int32_t>(i)).size);
    }
  }
  flush();
}

void TPwdPassword::HandValuesTo(TValueProtector& protector) {
  for (size_t i = 0; i < offsets_.size(); ++i) {
    const TValueSpan span = SpanOf(static_cast<int32_t>(i));
    protector.Add(packed_.data() + span.data, span.size);
  }
}

TPwdPassword::TValueSpan TPwdPassword::SpanOf(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= offsets_.size() || layoutList_ == nullptr) {
    throw std::logic_error("record value accessed without layout");
  }
  const size_t start = offsets_[static_cast<size_t>(index)];
  const int32_t fixed = layoutList_->Fields()[static_cast<size_t>(index)]->GetValueSize();
  if (fixed > 0) {
    return {start, start, static_cast<size_t>(fixed), false};
  }
  return {start, start + 4, ReadU32(packed_.data() + start), true};
}

SecureBuffer TPwdPassword::ClearValue(int32_t index) const {
  SecureBuffer clear;
  ClearValueInto(index, clear);
  return clear;
}

void TPwdPassword::ClearValueInto(int32_t index, SecureBuffer& out) const {
  const TValueSpan span = SpanOf(index);
  out.resize(span.size);
  if (span.size > 0) {
    std::memcpy(out.data(), packed_.data() + span.data, span.size);
    MemDecrypt(out.data(), static_cast<int32_t>(span.size));
  }
}

void TPwdPassword::StoreValue(int32_t index, const uint8_t* data, size_t size, bool protect) {
  const TValueSpan span = SpanOf(index);
  if (span.variable && size != span.size) {
    ResizeAt(packed_, span.data, span.size, size);
    WriteU32(packed_.data() + span.start, static_cast<uint32_t>(size));
    for (size_t i = static_cast<size_t>(index) + 1; i < offsets_.size(); ++i) {
      offsets_[i] = offsets_[i] - span.size + size;
    }
  }
  const size_t length = span.variable ? size : span.size;
  if (length > 0) {
    std::memcpy(packed_.data() + span.data, data, length);
    if (protect) {
      MemEncrypt(packed_.data() + span.data, static_cast<int32_t>(length));
    }
  }
  autoFill_->ValuesChanged();  // the stored form signatures covered the old values
}

void TPwdPassword::CutPacked(size_t from, size_t to) {
  if (to > packed_.size()) to = packed_.size();
  if (from < to) {
    ResizeAt(packed_, from, to - from, 0);
  }
  DropOffsets();
}

void TPwdPassword::ReplacePacked(size_t from, size_t to, const uint8_t* bytes, size_t count) {
  if (to > packed_.size()) to = packed_.size();
  if (from > to) from = to;
  ResizeAt(packed_, from, to - from, count);
  if (count > 0) std::memcpy(packed_.data() + from, bytes, count);
  DropOffsets();
}

SecureBuffer TPwdPassword::ClearPackedValues() {
  SecureBuffer clear;
  ClearValuesInto(clear);
  return clear;
}

TPwdFieldsList& TPwdPassword::ClearValuesInto(SecureBuffer& out, std::vector<TValuePlace>* places) {
  if (GetFields() == nullptr) {
    throw std::logic_error("record without field list");
  }
  return ClearLaidOutValuesInto(out, places);
}

TPwdFieldsList* TPwdPassword::LaidOutFields() const {
  const TPwdFolder* parent = GetParent();
  TPwdFieldsList* list = parent != nullptr ? parent->GetFields() : nullptr;
  if (list != nullptr && (layoutList_ != list || layoutStamp_ != list->LayoutStamp() ||
                          offsets_.size() != static_cast<size_t>(list->Count()))) {
    throw std::logic_error("record values read before the record was laid out");
  }
  return list;
}

TPwdFieldsList& TPwdPassword::ClearLaidOutValuesInto(SecureBuffer& out,
                                                     std::vector<TValuePlace>* places) const {
  TPwdFieldsList* list = LaidOutFields();
  if (list == nullptr) {
    throw std::logic_error("record without field list");
  }
  out.assign(packed_.data(), packed_.size());
  if (places != nullptr) places->resize(offsets_.size());
  constexpr size_t kBatch = 16;
  std::array<MemPiece, kBatch> pieces;
  size_t count = 0;
  for (size_t i = 0; i < offsets_.size(); ++i) {
    const TValueSpan span = SpanOf(static_cast<int32_t>(i));
    if (places != nullptr) (*places)[i] = {span.data, span.size};
    if (span.size == 0) continue;
    pieces[count++] = MemPiece{out.data() + span.data, span.size};
    if (count == kBatch) {
      MemDecryptMany(pieces);
      count = 0;
    }
  }
  MemDecryptMany(std::span<const MemPiece>(pieces.data(), count));
  return *list;
}

std::span<const uint8_t> TPwdPassword::ValueIn(const SecureBuffer& clear, int32_t index) const {
  const TValueSpan span = SpanOf(index);
  if (span.data + span.size > clear.size()) {
    throw std::logic_error("record values read from another copy");
  }
  return {clear.data() + span.data, span.size};
}

void TPwdPassword::PrefetchValues() const {
  PrefetchBytes(packed_.data(), packed_.size());
  PrefetchBytes(offsets_.data(), offsets_.size() * sizeof(size_t));
}

void TPwdPassword::SetPackedValues(std::span<const uint8_t> value) {
  if (value.size() == packed_.size() &&
      (value.empty() || std::memcmp(value.data(), packed_.data(), value.size()) == 0)) {
    return;
  }
  MarkModified();
  packed_.assign(value.data(), value.size());
  autoFill_->ValuesChanged();
  DropOffsets();
  TPwdFolder* parent = GetParent();
  TPwdFieldsList* list = parent != nullptr ? parent->GetFields() : nullptr;
  if (list != nullptr && list->BoundRecord() == this) {
    LayoutValues(TLayoutMode::Keep);
  }
}

// ---------------------------------------------------------------------------------------------
// Attachments

TPwdFilesList& TPwdPassword::GetFiles() {
  if (files_ == nullptr) {
    files_ = std::make_unique<TPwdFilesList>(GetBase(), this);
  }
  return *files_;
}

bool TPwdPassword::HasFiles() const {
  return files_ != nullptr && files_->Count() > 0 && HasRight("", false);
}

void TPwdPassword::BeforeDestroy() {
  // Undo copies and records freed with their database are not deletions by the session.
  if (State() == isFreeing || Owner() == nullptr || Owner()->IsUndoList()) return;
  CheckAttachmentsMayLeave();
}

void TPwdPassword::CheckAttachmentsMayLeave() {
  if (files_ != nullptr && files_->Count() > 0) CheckRight("L");
}

// ---------------------------------------------------------------------------------------------
// Copying

void TPwdPassword::Assign(TPwdItem& source) {
  TPwdItem::Assign(source);
  if (source.ItemType() != kItemTypeRecord) {
    return;
  }
  auto& from = static_cast<TPwdPassword&>(source);
  TPwdFolder* parent = GetParent();
  TPwdFolder* fromParent = from.GetParent();
  TPwdFieldsList* mine = parent != nullptr ? parent->GetFields() : nullptr;
  TPwdFieldsList* theirs = fromParent != nullptr ? fromParent->GetFields() : nullptr;
  const bool sourceShowsPasswords = from.HasRight("VM", true);

  if (mine != nullptr && theirs != nullptr && mine != theirs) {
    AssignMatchedValues(from, *mine, *theirs, sourceShowsPasswords);
  } else {
    // Same list, or a copy without parent (undo and working copies): the protected values as
    // they are.
    SetPackedValues(from.packed_.span());
    if (!sourceShowsPasswords) {
      const bool sameBase = GetBase() != nullptr && GetBase() == from.GetBase();
      const bool moreRights = (HasRight("V", true) && !from.HasRight("V", true)) ||
                              (HasRight("M", true) && !from.HasRight("M", true));
      if (!sameBase || moreRights) {
        if (TPwdFieldsList* list = GetFields()) {
          for (const auto& field : list->Fields()) {
            if (field->Kind() == kKindPassword) field->SetAsText("");
          }
        }
      }
    }
  }

  autoFill_->Assign(from.AutoFill());

  if (from.files_ != nullptr && from.files_->AnyContentLost()) {
    // A copy whose former contents are gone from the database file (an undo copy after a save)
    // cannot give them back: the attachments this record has stay as they are.
  } else if (from.HasFiles()) {
    const bool otherBase = GetBase() != from.GetBase();
    if (!from.HasRight("S", true) && (otherBase || HasRight("S", true))) {
      files_.reset();
    } else {
      const bool keepGuids = parent == nullptr || fromParent == nullptr;
      GetFiles().Assign(*from.files_, keepGuids);
    }
  } else {
    files_.reset();
  }
}

// Values between different field lists: by name (or system kind), then by kind or position,
// each field used once on either side; values travel as transfer text, so they convert and
// keep what they hold (a ticked box, every digit of a float).
void TPwdPassword::AssignMatchedValues(TPwdPassword& from, TPwdFieldsList& mine,
                                       TPwdFieldsList& theirs, bool sourceShowsPasswords) {
  for (const auto& f : mine.Fields()) f->Matched = false;
  for (const auto& f : theirs.Fields()) f->Matched = false;

  auto firstUntakenOfKind = [&](uint8_t kind) -> TPwdField* {
    for (const auto& f : mine.Fields()) {
      if (!f->Matched && f->Kind() == kind) return f.get();
    }
    return nullptr;
  };
  auto copyPair = [&](TPwdField& source, TPwdField& target) {
    source.Matched = true;
    target.Matched = true;
    GetFields();
    if (source.Kind() == kKindPassword && !sourceShowsPasswords) {
      target.SetAsText("");
      return;
    }
    from.GetFields();
    const std::string text = source.GetTransferText(target.DataType());
    GetFields();
    target.SetAsText(text);
  };

  // Pass 1: by name (regular kinds) or by kind (system kinds).
  for (int32_t pos = 0; pos < theirs.Count(); ++pos) {
    TPwdField* source = theirs.GetColumnItem(pos);
    if (source == nullptr || source->Matched) continue;
    TPwdField* target = source->Kind() < kFirstSystemKind ? mine.FindByName(source->Name())
                                                          : mine.FindByKind(source->Kind());
    if (target == nullptr && source->Kind() != kKindRegular) {
      target = firstUntakenOfKind(source->Kind());
    }
    if (target != nullptr) copyPair(*source, *target);
  }
  // Pass 2: by kind, then by visible column, then by column.
  for (int32_t pos = 0; pos < theirs.Count(); ++pos) {
    TPwdField* source = theirs.GetColumnItem(pos);
    if (source == nullptr || source->Matched) continue;
    TPwdField* target =
        source->Kind() != kKindRegular ? firstUntakenOfKind(source->Kind()) : nullptr;
    if (target == nullptr && source->Visible()) {
      for (int32_t v = 0; TPwdField* f = mine.GetVisibleColumn(v); ++v) {
        if (!f->Matched) {
          target = f;
          break;
        }
      }
    }
    if (target == nullptr) {
      for (int32_t c = 0; c < mine.Count(); ++c) {
        TPwdField* f = mine.GetColumnItem(c);
        if (f != nullptr && !f->Matched) {
          target = f;
          break;
        }
      }
    }
    if (target != nullptr) copyPair(*source, *target);
  }
}

// ---------------------------------------------------------------------------------------------
// Change records

void TPwdPassword::LogChange(uint8_t action) {
  EnsureTransaction();
  if (!IsChangeLogged()) {
    return;
  }
  const bool deleted = action == kActionDelete;
  if (TPwdFieldsList* list = GetFields()) {
    for (const auto& field : list->Fields()) {
      if (IsUnloggedKind(field->Kind())) continue;
      std::string text;
      {
        TFieldBypass bypass(*field);
        text = field->GetTransferText(field->DataType());
      }
      if (!text.empty()) {
        AddChange(action, field->Id(), deleted ? text : std::string(),
                  deleted ? std::string() : text, nullptr);
      }
    }
  }
  if (files_ != nullptr) {
    for (int32_t i = 0; i < files_->Count(); ++i) {
      const TPwdFileAttach& file = files_->GetItem(i);
      AddChange(action, kChangeAttachment, deleted ? file.Name : std::string(),
                deleted ? std::string() : file.Name, &file.Guid);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Stream layout

void TPwdPassword::SaveToStream(TCryptStream& stream) {
  TPwdItem::SaveToStream(stream);
  // The values go to the file in clear inside the container; the record keeps its protected
  // form.
  const SecureBuffer clear = ClearPackedValues();
  stream.WriteString(clear.view(), false);
  TPwdFieldsList* list = GetFields();
  if (TPwdField* expiry = list->FindByKind(kKindExpires)) {
    // Unmasked: the plain copy serves the expiry check of databases that are not open. A date
    // is taken from the values just decrypted.
    double date = 0;
    const size_t index = static_cast<size_t>(expiry->Index());
    if (expiry->GetValueSize() == sizeof(date) && index < offsets_.size()) {
      std::memcpy(&date, clear.data() + offsets_[index], sizeof(date));
    } else {
      TFieldBypass bypass(*expiry);
      date = expiry->GetAsDateTime();
    }
    stream.WriteValue<double>(date, true);
  }
  autoFill_->SaveToStream(stream);
  if (files_ != nullptr) {
    files_->SaveToStream(stream);
  } else {
    stream.WriteValue<uint32_t>(0, false);
  }
}

void TPwdPassword::LoadFromStream(TCryptStream& stream) {
  TPwdItem::LoadFromStream(stream);
  TPwdBase* base = GetBase();
  const uint16_t major = base != nullptr ? base->VersionMajor() : kPwdBaseVersionMajor;
  const bool withPassword = base == nullptr || base->IsOpen();
  TPwdFolder* parent = GetParent();
  TPwdFieldsList* list = parent != nullptr ? parent->GetFields() : nullptr;
  if (list == nullptr) {
    throw std::logic_error("record loaded outside a folder with fields");
  }
  if (major < 151) {
    ReadOldLayout(stream, *list);
    return;
  }

  packed_ = stream.ReadSecret(false);
  DropOffsets();
  if (base != nullptr && withPassword && major >= 180 && major <= 197 &&
      list == base->OwnFields() && !base->RawValueMigration().empty()) {
    RestoreRawValuesAsText(base->RawValueMigration(), *list);
  }
  if (base != nullptr && withPassword && base->DefersValueProtection()) {
    DoLayout(*list, TLayoutMode::Clear, true);
    base->NoteUnprotectedRecord(*this);
  } else {
    DoLayout(*list, TLayoutMode::Encrypt, true);
  }
  list->SetBoundRecord(this);

  if (TPwdField* expiry = list->FindByKind(kKindExpires)) {
    const double date = stream.ReadValue<double>(true);
    // Only a database that is not open takes it: its encrypted values read as nothing, and the
    // expiry check still needs the date.
    if (!withPassword) {
      TFieldNoCheck noCheck(*expiry);
      expiry->SetAsDateTime(date);
    }
  }
  if (major >= 201) {
    autoFill_->LoadFromStream(stream);
  }
  if (major >= 212) {
    const uint32_t count = stream.ReadValue<uint32_t>(false);
    if (count > 0) {
      GetFiles().LoadFromStream(stream, count);
    }
  }
}

// Files below major 151: the three dates and six texts of the records of that time.
void TPwdPassword::ReadOldLayout(TCryptStream& stream, TPwdFieldsList& list) {
  const double expires = stream.ReadValue<double>(true);
  const double created = stream.ReadValue<double>(false);
  const double modified = stream.ReadValue<double>(false);
  static constexpr int32_t kTextIds[] = {0, 1, 8, 3, 4, 2};
  std::vector<std::string> texts;
  for (size_t i = 0; i < std::size(kTextIds); ++i) {
    texts.push_back(stream.ReadString(false));
  }
  DoLayout(list, TLayoutMode::Encrypt, true);
  list.SetBoundRecord(this);
  auto setDate = [&](int32_t id, double value) {
    if (TPwdField* field = list.FindById(id)) {
      TFieldNoCheck noCheck(*field);
      field->SetAsDateTime(value);
    }
  };
  setDate(7, expires);
  setDate(5, created);
  setDate(6, modified);
  for (size_t i = 0; i < std::size(kTextIds); ++i) {
    if (TPwdField* field = list.FindById(kTextIds[i])) {
      TFieldNoCheck noCheck(*field);
      field->SetAsText(texts[i]);
    }
  }
}

// Files of major 180 to 197 hold the "Modified by" value as 16 raw bytes; the field is text
// now, so each such value gets a length prefix of 16. The values are still in clear here.
void TPwdPassword::RestoreRawValuesAsText(const std::vector<bool>& migrated,
                                          const TPwdFieldsList& list) {
  SecureBuffer out;
  out.reserve(packed_.size() + 4 * migrated.size());
  const size_t size = packed_.size();
  size_t pos = 0;
  for (size_t i = 0; i < static_cast<size_t>(list.Count()) && pos < size; ++i) {
    const size_t left = size - pos;
    size_t take;
    if (i < migrated.size() && migrated[i]) {
      uint8_t prefix[4];
      WriteU32(prefix, 16);
      out.append(prefix, sizeof(prefix));
      take = std::min<size_t>(16, left);
      out.append(packed_.data() + pos, take);
      pos += take;
      if (take < 16) {
        const uint8_t zeros[16] = {};
        out.append(zeros, 16 - take);  // a value cut short is completed with zero bytes
      }
      continue;
    } else if (const int32_t fixed = list.Fields()[i]->GetValueSize(); fixed > 0) {
      take = std::min<size_t>(static_cast<size_t>(fixed), left);
    } else if (left < 4) {
      take = left;
    } else {
      take = 4 + std::min<size_t>(ReadU32(packed_.data() + pos), left - 4);
    }
    out.append(packed_.data() + pos, take);
    pos += take;
  }
  if (pos < size) {
    out.append(packed_.data() + pos, size - pos);
  }
  packed_ = std::move(out);
}

}  // namespace pelorin
