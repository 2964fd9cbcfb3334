#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <new>

#include "crypto/exception.h"
#include "database/engine_callbacks.h"
#include "database/file/database_damaged.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/guid_routines.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Layout stamps are unique in the process, so that a record never takes a new list's layout
// for the one it laid its values out against.
uint64_t NextLayoutStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The fields' memory
//
// A list read from a file (every database file a refresh lists brings one) would otherwise
// cost an allocation and a free per field. The fields live in blocks instead. A list read from a
// stream knows its count and takes one block for all its fields (up to kMaxLoadCapacity): one
// larger allocation costs less than one per few fields. Fields added one by one go into blocks
// of a few fields, small enough to stay below the size from which the allocator sorts its free
// chunks. A block's slots are taken in order and never reused; a block goes when its last field
// does, all of them with the list.

struct alignas(TPwdField) TPwdFieldsList::FieldBlock {
  FieldBlock* next;
  uint16_t used;      // slots taken, in order
  uint16_t live;      // fields not destroyed yet
  uint16_t capacity;  // slots

  // A block for fields added one by one is at most this big: below the allocator's large sizes
  // (1 KB).
  static constexpr size_t kMaxBytes = 1000;
  static constexpr size_t DefaultCapacity() {
    return std::max<size_t>(1, (kMaxBytes - sizeof(FieldBlock)) / sizeof(TPwdField));
  }
  // A list read from a stream takes its fields in one block, up to this many (the count comes
  // from the stream: a damaged one takes no more).
  static constexpr size_t kMaxLoadCapacity = 64;

  static FieldBlock* New(FieldBlock* next, size_t capacity = DefaultCapacity()) {
    void* memory = ::operator new(sizeof(FieldBlock) + capacity * sizeof(TPwdField));
    return new (memory) FieldBlock{next, 0, 0, static_cast<uint16_t>(capacity)};
  }
  static void Free(FieldBlock* block) noexcept { ::operator delete(block); }

  std::byte* Slot(size_t index) {
    return reinterpret_cast<std::byte*>(this + 1) + index * sizeof(TPwdField);
  }
  bool Holds(const TPwdField* field) {
    const auto* at = reinterpret_cast<const std::byte*>(field);
    return at >= Slot(0) && at < Slot(used);
  }
};

TPwdFieldsList::TPwdFieldsList(TPwdFolder* ownerFolder)
    : ownerFolder_(ownerFolder), layoutStamp_(NextLayoutStamp()) {}

TPwdFieldsList::~TPwdFieldsList() { DestroyAllFields(); }

void TPwdFieldsList::DestroyField(TPwdField* field) noexcept {
  FieldBlock** link = &blocks_;
  while (*link != nullptr && !(*link)->Holds(field)) link = &(*link)->next;
  field->~TPwdField();
  FieldBlock* block = *link;
  if (block != nullptr && --block->live == 0) {
    *link = block->next;
    FieldBlock::Free(block);
  }
}

void TPwdFieldsList::DestroyAllFields() noexcept {
  for (const TPwdFieldRef& field : fields_) field->~TPwdField();
  fields_.clear();
  while (blocks_ != nullptr) {
    FieldBlock* next = blocks_->next;
    FieldBlock::Free(blocks_);
    blocks_ = next;
  }
}

TPwdBase* TPwdFieldsList::GetBase() const {
  return ownerFolder_ != nullptr ? ownerFolder_->GetBase() : nullptr;
}

void TPwdFieldsList::TouchLayout() { layoutStamp_ = NextLayoutStamp(); }

void TPwdFieldsList::DropCaches() {
  sortedFields_.reset();
  titleField_.reset();
}

void TPwdFieldsList::MarkModified() const {
  if (TPwdBase* base = GetBase()) base->SetModified(true);
}

void TPwdFieldsList::NoteFieldId(int32_t id) { NoteFieldIdIn(GetBase(), id); }

void TPwdFieldsList::NoteFieldIdIn(TPwdBase* base, int32_t id) {
  if (base != nullptr && id > base->LastFieldId()) base->SetLastFieldId(id);
}

TPwdField* TPwdFieldsList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return fields_[static_cast<size_t>(index)].get();
}

TPwdField* TPwdFieldsList::AppendField() {
  if (blocks_ == nullptr || blocks_->used == blocks_->capacity) {
    blocks_ = FieldBlock::New(blocks_);
  }
  fields_.emplace_back();  // the entry first: a failed growth leaves no field behind
  auto* field = new (blocks_->Slot(blocks_->used)) TPwdField(this);
  ++blocks_->used;
  ++blocks_->live;
  field->index_ = Count() - 1;
  fields_.back() = TPwdFieldRef(field);
  return field;
}

TPwdField* TPwdFieldsList::AddNew(const std::string& name, uint8_t dataType, int32_t id,
                                  uint8_t kind, const TGuid* guid) {
  TPwdBase* base = GetBase();
  if (base != nullptr) base->CheckRight("A");
  if (id == -1) {
    if (base != nullptr) {
      base->SetLastFieldId(base->LastFieldId() + 1);
      id = base->LastFieldId();
    } else {
      id = 0;
      for (const auto& f : fields_) id = std::max(id, f->id_ + 1);
    }
  } else {
    NoteFieldId(id);
  }
  TPwdField* field = AppendField();
  DropCaches();
  TouchLayout();
  // Every definition made here gets its identity, also the default fields of a new database
  // (made while it updates): change records and merging find definitions by GUID, and fields
  // without one would all look alike. Loaded fields take theirs from the file.
  if (guid != nullptr) {
    field->guid_ = *guid;
  } else {
    CreateGuidOrRaise(field->guid_);
  }
  field->LogDefinitionChange("", name);
  field->order_ = field->index_;
  field->columnIndex_ = field->index_;
  field->SetName(name);
  field->dataType_ = dataType;
  field->kind_ = kind;
  field->id_ = id;
  TouchLayout();
  Rebuild();
  return field;
}

std::vector<TPwdPassword*> TPwdFieldsList::RecordsUsingList() const {
  std::vector<TPwdPassword*> records;
  if (ownerFolder_ == nullptr) return records;
  std::function<void(const TPwdFolder&)> visit = [&](const TPwdFolder& folder) {
    for (TPwdItem* item : folder.GetItems()->Items()) {
      if (item->IsFolder()) {
        const auto* sub = static_cast<const TPwdFolder*>(item);
        if (!sub->HasOwnFields()) visit(*sub);
      } else {
        records.push_back(static_cast<TPwdPassword*>(item));
      }
    }
  };
  visit(*ownerFolder_);
  return records;
}

void TPwdFieldsList::Delete(int32_t index) {
  TPwdBase* base = GetBase();
  if (base != nullptr) base->CheckRight("A");
  TPwdField* field = GetItem(index);
  // The value goes out of every record that uses the list, before the layout changes.
  for (TPwdPassword* record : RecordsUsingList()) {
    record->EnsureLayout(*this);
    const size_t from = record->offsets_[static_cast<size_t>(index)];
    const size_t to = index + 1 < Count() ? record->offsets_[static_cast<size_t>(index) + 1]
                                          : record->packed_.size();
    record->CutPacked(from, to);
  }
  for (const auto& other : fields_) {
    if (other.get() == field) continue;
    if (other->columnIndex_ > field->columnIndex_) --other->columnIndex_;
    if (other->order_ > field->order_) --other->order_;
  }
  field->LogDefinitionChange(field->name_, "");
  fields_.erase(fields_.begin() + index);
  DestroyField(field);
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int32_t>(i);
  TouchLayout();
  Rebuild();
  MarkModified();
}

void TPwdFieldsList::Clear() {
  DestroyAllFields();
  mapsSize_ = 0;
  DropCaches();
  TouchLayout();
}

void TPwdFieldsList::Assign(const TPwdFieldsList& source) {
  if (&source == this) return;
  Clear();
  groupNames_ = source.groupNames_;
  fields_.reserve(source.fields_.size());
  for (const auto& from : source.fields_) {
    TPwdField* field = AppendField();
    field->Assign(*from);
    if (field->id_ >= 0) NoteFieldId(field->id_);
  }
  TouchLayout();
  Rebuild();
  MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Lookups

TPwdField* TPwdFieldsList::FindById(int32_t id) const {
  for (const auto& f : fields_) {
    if (f->id_ == id) return f.get();
  }
  return nullptr;
}

TPwdField* TPwdFieldsList::FindByName(std::string_view name) const {
  for (const auto& f : fields_) {
    if (AnsiCompareText(f->name_, name) == 0) return f.get();
  }
  return nullptr;
}

TPwdField* TPwdFieldsList::FindByKind(uint8_t kind) const {
  for (const auto& f : fields_) {
    if (f->kind_ == kind) return f.get();
  }
  return nullptr;
}

TPwdField* TPwdFieldsList::FindByGuid(const TGuid& guid) const {
  for (const auto& f : fields_) {
    if (f->guid_ == guid) return f.get();
  }
  return nullptr;
}

TPwdField* TPwdFieldsList::GetColumnItem(int32_t position) const {
  const std::span<const int32_t> columns = ColumnMap();
  if (position < 0 || static_cast<size_t>(position) >= columns.size()) return nullptr;
  const int32_t index = columns[static_cast<size_t>(position)];
  return index >= 0 && index < Count() ? fields_[static_cast<size_t>(index)].get() : nullptr;
}

TPwdField* TPwdFieldsList::GetVisibleColumn(int32_t index) const {
  const std::span<const int32_t> visibles = VisibleMap();
  if (index < 0 || static_cast<size_t>(index) >= visibles.size()) return nullptr;
  const int32_t field = visibles[static_cast<size_t>(index)];
  return field >= 0 && field < Count() ? fields_[static_cast<size_t>(field)].get() : nullptr;
}

TPwdField* TPwdFieldsList::GetSortedItem(int32_t index) {
  if (!sortedFields_) {
    std::vector<TPwdField*> sorted;
    sorted.reserve(fields_.size());
    for (const auto& f : fields_) sorted.push_back(f.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](TPwdField* a, TPwdField* b) {
      const uint8_t ga = a->GetGroup(), gb = b->GetGroup();
      return ga != gb ? ga < gb : a->order_ < b->order_;
    });
    sortedFields_ = std::move(sorted);
  }
  if (index < 0 || static_cast<size_t>(index) >= sortedFields_->size()) return nullptr;
  return (*sortedFields_)[static_cast<size_t>(index)];
}

TPwdField* TPwdFieldsList::GetTitleField() {
  if (titleField_) return *titleField_;
  TPwdField* text = nullptr;
  TPwdField* any = nullptr;
  TPwdField* title = nullptr;
  for (int32_t i = 0; i < Count() && title == nullptr; ++i) {
    TPwdField* f = GetSortedItem(i);
    if (f->dataType_ == kDataTypeString) {
      if (f->kind_ != kKindPassword && f->kind_ != kKindUrl) title = f;
      if (text == nullptr) text = f;
    } else if (any == nullptr) {
      any = f;
    }
  }
  TPwdField* result = title != nullptr ? title : (text != nullptr ? text : any);
  titleField_ = result;
  return result;
}

bool TPwdFieldsList::SameLayout(const TPwdFieldsList& other) const {
  if (fields_.size() != other.fields_.size() || groupNames_.size() != other.groupNames_.size()) {
    return false;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TPwdField& a = *fields_[i];
    const TPwdField& b = *other.fields_[i];
    if (a.dataType_ != b.dataType_ || a.kind_ != b.kind_ || a.order_ != b.order_ ||
        a.name_ != b.name_) {
      return false;
    }
  }
  return JoinedLines(groupNames_) == JoinedLines(other.groupNames_);
}

// ---------------------------------------------------------------------------------------------
// Sections and columns

void TPwdFieldsList::SetDefaultGroups() {
  groupNames_ = {EngineText(kDefaultGroupGeneral), EngineText(kDefaultGroupAdvanced)};
  DropCaches();
}

void TPwdFieldsList::SetGroupName(int32_t index, const std::string& name) {
  if (index < 0) return;
  const size_t at = static_cast<size_t>(index);
  if (at < groupNames_.size()) {
    if (groupNames_[at] == name) return;
    const std::string old = groupNames_[at];
    if (!name.empty()) {
      groupNames_[at] = name;
    } else {
      groupNames_.erase(groupNames_.begin() + index);
    }
    DropCaches();
    if (ownerFolder_ != nullptr) {
      ownerFolder_->AddChange(kActionUpdate, kChangeSectionName, old, name, nullptr);
    }
    MarkModified();
    return;
  }
  while (groupNames_.size() <= at) {
    groupNames_.push_back(name);
    DropCaches();
    if (ownerFolder_ != nullptr) {
      ownerFolder_->AddChange(kActionUpdate, kChangeSectionName, "", name, nullptr);
    }
    MarkModified();
  }
}

std::span<int32_t> TPwdFieldsList::ResetMaps(size_t fields) {
  const size_t size = 2 * fields;
  int32_t* maps = inlineMaps_.data();
  if (size > inlineMaps_.size()) {
    heapMaps_.resize(size);
    maps = heapMaps_.data();
  }
  mapsSize_ = size;
  std::fill_n(maps, size, -1);
  return {maps, size};
}

void TPwdFieldsList::Rebuild() {
  const int32_t n = Count();
  const auto size = static_cast<size_t>(n);
  // Positions must be 0 .. n-1, each taken once. When one is taken twice (or lies out of range,
  // which only a damaged file gives), the fields are repaired in index order: a field whose
  // position another field also has (or that has none) gets the lowest position no field has,
  // so of two fields with the same position the lower index moves; then the maps are built
  // again.
  std::span<int32_t> maps;
  for (int round = 0;; ++round) {
    maps = ResetMaps(size);
    const std::span<int32_t> columnMap = maps.first(size);
    const std::span<int32_t> visibleMap = maps.subspan(size);
    bool clash = false;
    for (int32_t i = 0; i < n; ++i) {
      const TPwdField& f = *fields_[static_cast<size_t>(i)];
      const int32_t p = f.columnIndex_;
      if (p < 0 || p >= n || columnMap[static_cast<size_t>(p)] != -1) {
        clash = true;
        break;
      }
      columnMap[static_cast<size_t>(p)] = i;
      visibleMap[static_cast<size_t>(p)] = f.visible_ ? i : -1;
    }
    if (!clash || round > 0) break;  // one repair round always resolves every clash
    std::vector<int32_t> holders(size, 0);
    for (const auto& f : fields_) {
      if (f->columnIndex_ >= 0 && f->columnIndex_ < n)
        ++holders[static_cast<size_t>(f->columnIndex_)];
    }
    // A free position stays free until a field takes it, and a shared one never becomes free,
    // so the lowest free position only moves up.
    size_t lowestFree = 0;
    for (const auto& f : fields_) {
      const int32_t p = f->columnIndex_;
      const bool inRange = p >= 0 && p < n;
      if (inRange && holders[static_cast<size_t>(p)] == 1) continue;
      while (lowestFree < size && holders[lowestFree] != 0) ++lowestFree;
      if (lowestFree == size) continue;  // no free position: the field keeps its own
      if (inRange) --holders[static_cast<size_t>(p)];
      f->columnIndex_ = static_cast<int32_t>(lowestFree);
      ++holders[lowestFree];
    }
  }
  // The visible fields in column order, then -1 entries (moved up in place: a field is never
  // written past the entry it came from).
  const std::span<int32_t> visibleMap = maps.subspan(size);
  size_t visible = 0;
  for (const int32_t v : visibleMap) {
    if (v >= 0) visibleMap[visible++] = v;
  }
  std::fill(visibleMap.begin() + static_cast<ptrdiff_t>(visible), visibleMap.end(), -1);
  DropCaches();
}

// ---------------------------------------------------------------------------------------------
// Stream layout

void TPwdFieldsList::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(fields_.size()), true);
  for (const auto& field : fields_) {
    field->SaveToStream(stream);
  }
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(groupNames_.size()), false);
  for (const std::string& name : groupNames_) {
    stream.WriteString(name, false);
  }
}

void TPwdFieldsList::LoadFromStream(TCryptStream& stream) {
  Clear();
  groupNames_.clear();
  TPwdBase* base = GetBase();
  const uint16_t major = base != nullptr ? base->VersionMajor() : kPwdBaseVersionMajor;
  // Every record holds a value per field, so the number of fields multiplies the memory of
  // all records: a list beyond any real use is damage.
  const uint32_t count = stream.ReadValue<uint32_t>(true);
  if (count > kMaxFieldsPerList) {
    throw EDatabaseDamaged("too many fields in a field list");
  }
  fields_.reserve(count);
  if (count != 0) {
    blocks_ = FieldBlock::New(blocks_, std::min<size_t>(count, FieldBlock::kMaxLoadCapacity));
  }
  const TPwdField::ReadContext context = TPwdField::ReadContextOf(base);
  for (uint32_t i = 0; i < count; ++i) {
    AppendField()->LoadFromStream(stream, context);
  }
  if (major >= 200) {
    const uint32_t sections = stream.ReadValue<uint32_t>(false);
    // Reserved only up to what a real list has: the count is read from the file.
    groupNames_.reserve(std::min<uint32_t>(sections, 16));
    for (uint32_t i = 0; i < sections; ++i) {
      groupNames_.push_back(stream.ReadString(false));
    }
  } else {
    SetDefaultGroups();
  }
  TouchLayout();
  Rebuild();
}

void TPwdFieldsList::SetDataTypeRaw(int32_t index, uint8_t dataType) {
  GetItem(index)->dataType_ = dataType;
  DropCaches();
  TouchLayout();
}

}  // namespace pelorin
