/*
 * Keeps attachment contents in an area at the end of the database file: encrypted entries, then a
 * compressed directory, then a trailer with a signature and two sizes. LoadFromFile works back
 * from the trailer, checks the directory and gives the attachments their places without reading a
 * content. SaveToFile groups small attachments into units, writes a new area and notes the new
 * places beside the old ones; AfterSave then makes them current, or AbandonSave drops them.
 * Directory entries carry no GUID, so loading and saving must both take the attachments in the
 * same GUID order.
 */
#include "database/attachments/attachment_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "crypto/secure_wipe.h"
#include "database/attachments/attachment_compressor.h"
#include "database/attachments/record_attachments.h"
#include "database/changes/undo_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/fd_stream.h"
#include "database/streams/progress.h"
#include "database/streams/protected_string.h"
#include "database/streams/std_memory_stream.h"
#include "database/streams/zlib_streams.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr const char* kSavedElsewhere =
    "The database file %s was saved by another program after it was read here, or by a save "
    "that did not end, and its attachments may lie elsewhere in it now. The database must be "
    "read again before an attachment is opened.";

// The same file with the same bytes as far as its status tells: the same device, inode, size and
// time of the last write (a change of its rights or owner alone moves none of its contents).
bool SameFileAndContent(const FileStamp& now, const FileStamp& read) {
  return now.device == read.device && now.inode == read.inode && now.size == read.size &&
         now.modified_ns == read.modified_ns;
}

// Stands where a unit's offset would and ends the list of units. No real unit can have this
// offset: the area's size must fit 32 bits and a unit takes at least one byte of it.
constexpr uint32_t kEndOfUnits = 0xFFFFFFFF;
constexpr size_t kCopyChunk = 65536;

// The view does not own the bytes, so the buffer must outlive it. A temporary buffer lasts just to
// the end of the full expression, which is enough for a comparison.
std::string_view View(const SecureBuffer& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

[[noreturn]] void ThrowDamaged() { throw EArchiveError(kArchiveDamaged); }

// Copies exactly `count` bytes from the current positions, at most 65536 at a time: 150,000 bytes
// go as 65536, 65536 and 18928. A count of 0 copies nothing.
void CopyBytes(TStream& from, TStream& to, uint64_t count) {
  SecureBuffer buffer(static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk)));
  while (count > 0) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk));
    from.ReadBuffer(buffer.data(), piece);
    to.WriteBuffer(buffer.data(), piece);
    count -= piece;
  }
}

// Narrows to the 32-bit fields of the directory and trailer. A value that does not fit throws and
// so ends the save, where a plain cast would store a wrong place.
uint32_t Offset32(int64_t value) {
  if (value < 0 || value > static_cast<int64_t>(UINT32_MAX)) {
    throw EArchiveError("The attachments do not fit into one database file.");
  }
  return static_cast<uint32_t>(value);
}

// A member of a unit is judged by the unit's total, not by its own size. A unit that has reached
// the limit therefore no longer counts as small, and PackUnits does not take it apart.
bool IsSmall(const TPwdFileAttach& file) {
  const TPwdFilesUnit* unit = file.Unit();
  return (unit != nullptr ? unit->TotalSize : file.StoredSize) < kSmallAttachment;
}

// Serves for units and for attachments while the directory is checked. With position 0 an
// attachment lies alone and has its own offset and sizes; otherwise `unit` is the number of its
// unit, counted from 1, and position its place there, also from 1.
struct DirectoryEntry {
  uint16_t position = 0;
  uint32_t offset = 0, blockSize = 0, headerSize = 0, unit = 0;
};

}  // namespace

TPwdFilesArchive::TPwdFilesArchive(TPwdBase* base) : base_(base) {}
TPwdFilesArchive::~TPwdFilesArchive() = default;

// Made on first use and kept until AfterSave or Forget drops it.
TAttachmentCompressor& TPwdFilesArchive::Compressor() {
  if (compressor_ == nullptr) compressor_ = std::make_unique<TAttachmentCompressor>();
  return *compressor_;
}

// With filesPassword_ empty, FilesPassword falls back to the database's password and the sameKey
// tests fail, so the next save copies no block of the old area as it is.
void TPwdFilesArchive::Forget() {
  compressor_.reset();
  lastWritten_.clear();
  filesPassword_.clear();
  newPassword_.clear();
}

// Compares the GUIDs as plain bytes. This order decides which directory entry belongs to which
// attachment, so another order would give contents to the wrong attachments in existing files.
bool CompareByGuid(const TPwdFileAttach* a, const TPwdFileAttach* b) {
  return std::memcmp(a->Guid.bytes.data(), b->Guid.bytes.data(), a->Guid.bytes.size()) < 0;
}

// While the database's update counter is above 0, the call is ignored for either value; SaveToFile
// therefore also compares the set of attachments. Clearing the mark here does not clear the
// database's own.
void TPwdFilesArchive::SetModified(bool value) {
  if (base_ != nullptr && base_->UpdateCount() > 0) return;
  modified_ = value;
  if (value && base_ != nullptr) base_->SetModified(true);
}

// Sets the marks that keep WriteEntries from copying old blocks, for attachments and units alike,
// so their entries are written anew. Does nothing while an update is running.
void TPwdFilesArchive::MarkAllChanged() {
  if (base_ != nullptr && base_->UpdateCount() > 0) return;
  for (TPwdFileAttach* file : Attachments()) {
    file->changed_ = true;
    if (file->unit_ != nullptr) file->unit_->Changed = true;
  }
  SetModified(true);
}

void TPwdFilesArchive::EndCaching() {
  caching_ = false;
  for (TPwdFileAttach* file : Attachments()) file->fileCache_.reset();
}

// Sets the key the stored contents lie under now, not the one for the next save: SaveToFile
// receives that as arguments and compares the two to see whether old blocks can be copied.
void TPwdFilesArchive::SetFilesKey(std::string_view password, std::string_view algorithms) {
  filesPassword_ = ProtectString(password);
  filesAlgorithms_ = std::string(algorithms);
}

// An empty stored password means the contents have no key of their own on record, and the
// database's password is used. Without a database the result is empty.
SecureBuffer TPwdFilesArchive::FilesPassword() const {
  if (filesPassword_.empty()) {
    return base_ != nullptr ? base_->GetPassword() : SecureBuffer();
  }
  return UnprotectString(filesPassword_);
}

std::string TPwdFilesArchive::FilesAlgorithms() const {
  if (filesAlgorithms_.empty() && base_ != nullptr) return base_->CryptAlgorithms();
  return filesAlgorithms_;
}

// Lists the attachments in the order of the records and of their lists. The pointers lead into
// those lists, so the result must not be used after a list has changed.
std::vector<TPwdFileAttach*> TPwdFilesArchive::Attachments() const {
  std::vector<TPwdFileAttach*> files;
  if (base_ == nullptr) return files;
  for (TPwdItem* item : base_->AllRecords().Items()) {
    // Only records of the tree: copies without parent (undo) are not in the file's body.
    TPwdFilesList* list = static_cast<TPwdPassword*>(item)->Files();
    if (list == nullptr || item->GetParent() == nullptr) continue;
    for (int32_t i = 0; i < list->Count(); ++i) files.push_back(&list->GetItem(i));
  }
  return files;
}

template <typename Fn>
void TPwdFilesArchive::ForEachUndoAttachment(Fn fn) {
  if (base_ == nullptr) return;
  for (TPwdItem* item : base_->UndoList().Items()) {
    // The undo list can hold items of other types; the cast below is right for records only.
    if (item->ItemType() != kItemTypeRecord) continue;
    TPwdFilesList* list = static_cast<TPwdPassword*>(item)->Files();
    if (list == nullptr) continue;
    for (int32_t i = 0; i < list->Count(); ++i) fn(list->GetItem(i));
  }
}

void TPwdFilesArchive::MoveUndoCopies() {
  // A content is the temporary content it lies in, or its place in the old area.
  using TContentKey = std::tuple<const TPwdTempFile*, uint32_t, uint16_t>;
  // Gives undo copies the new places of the contents they share with written attachments. A copy
  // at offset 4096, position 2, finds the attachment that had this old place and takes its new
  // one, say offset 1024, position 1. It needs old and new places side by side, so it must run
  // before AfterSave overwrites the old ones. A copy without a match keeps its temporary content
  // if it has one.
  const bool oldArea = Present && !unavailable_;
  auto keyOf = [oldArea](const TPwdFileAttach& file) -> std::optional<TContentKey> {
    if (file.contentLost_) return std::nullopt;
    if (file.tempFile_ != nullptr) return TContentKey{file.tempFile_.get(), 0, 0};
    if (!oldArea) return std::nullopt;
    // Members of a unit share its offset, so the position is needed to tell them apart. The null
    // pointer keeps these keys distinct from those of temporary contents.
    return TContentKey{nullptr, file.ArchiveOffset, file.UnitPosition};
  };
  std::map<TContentKey, const TPwdFileAttach*> written;
  for (TPwdFileAttach* file : Attachments()) {
    if (!file->written_) continue;
    // If two attachments share one content, the first stays in the map. Each was written with that
    // content, so either place will do.
    if (const auto key = keyOf(*file)) written.emplace(*key, file);
  }
  ForEachUndoAttachment([&](TPwdFileAttach& copy) {
    if (copy.contentLost_) return;
    const auto key = keyOf(copy);
    const auto at = key ? written.find(*key) : written.end();
    if (at != written.end()) {
      const TPwdFileAttach& stored = *at->second;
      copy.ArchiveOffset = stored.newOffset_;
      copy.HeaderSize = stored.newHeaderSize_;
      copy.UnitPosition = stored.newPosition_;
      copy.BlockSize = stored.newBlockSize_;
      copy.changed_ = false;
      copy.tempFile_.reset();
      copy.fileCache_.reset();
    } else if (copy.tempFile_ == nullptr) {
      copy.contentLost_ = true;  // only the old file held it
    }
  });
}

// Compares pair by pair, which works because both lists are in GUID order. One attachment removed
// and another added leaves the count equal, but the GUIDs then differ.
bool TPwdFilesArchive::MatchesLastWritten(const std::vector<TPwdFileAttach*>& files) const {
  if (files.size() != lastWritten_.size()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    const TPwdFileAttach& file = *files[i];
    const TWrittenEntry& entry = lastWritten_[i];
    if (file.Guid != entry.Guid || file.ArchiveOffset != entry.Offset ||
        file.UnitPosition != entry.Position || file.changed_ || file.tempFile_ != nullptr ||
        file.contentLost_) {
      return false;
    }
  }
  return true;
}

// Takes the attachments in GUID order and with their current places, so it must be called after
// these have been set.
void TPwdFilesArchive::RememberWritten(const std::vector<TPwdFileAttach*>& files) {
  lastWritten_.clear();
  lastWritten_.reserve(files.size());
  for (const TPwdFileAttach* file : files) {
    lastWritten_.push_back({file->Guid, file->ArchiveOffset, file->UnitPosition});
  }
}

// The sort is stable so that attachments with equal GUIDs keep the order of Attachments, and do
// not change places at random between two calls.
std::vector<TPwdFileAttach*> TPwdFilesArchive::SortedAttachments() const {
  std::vector<TPwdFileAttach*> files = Attachments();
  std::stable_sort(files.begin(), files.end(), CompareByGuid);
  return files;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TPwdFilesArchive::LoadFromFile(TStream& file) {
  // The area is found from the file's end. If the trailer begins at 10,000 and gives an area of
  // 4,000 and a directory of 300 bytes, the area starts at 6,000, the directory at 9,700, and the
  // entries take the 3,700 bytes between.
  TPwdUpdateScope update(base_);
  // Another file: what undo copies found in the area read before is not in this one.
  ForEachUndoAttachment([](TPwdFileAttach& copy) {
    if (copy.tempFile_ == nullptr) copy.contentLost_ = true;
  });
  lastWritten_.clear();
  const std::vector<TPwdFileAttach*> files = SortedAttachments();
  // The state of a failed load is set first: a throw further down leaves it so, and SaveToFile
  // then refuses attachments that have no temporary content. Success resets it at the end.
  Present = false;
  unavailable_ = !files.empty();
  const int64_t fileSize = file.Size();
  uint8_t signature[6] = {};
  if (fileSize >= kArchiveTrailerSize) {
    file.SetPosition(fileSize - kArchiveTrailerSize);
    file.ReadBuffer(signature, sizeof signature);
  }
  if (fileSize < kArchiveTrailerSize ||
      std::memcmp(signature, kArchiveSignature, sizeof signature) != 0) {
    throw EArchiveError(FormatText(kInvalidSignature, {fileName_}));
  }
  const int64_t trailer = fileSize - kArchiveTrailerSize;
  const uint32_t areaSize = file.ReadValue<uint32_t>();
  const uint32_t directorySize = file.ReadValue<uint32_t>();
  // These tests come before the subtractions below, which could otherwise go below zero or wrap.
  // Even a directory without attachments holds the end mark, so its size cannot be 0.
  if (areaSize > trailer || directorySize > areaSize || directorySize == 0) ThrowDamaged();
  const int64_t start = trailer - areaSize;
  const uint32_t entriesSize = areaSize - directorySize;

  // The directory as stored (its bytes are in the file, so their number is bounded by it).
  TStdMemoryStream stored;
  file.SetPosition(trailer - directorySize);
  file.ReadBuffer(stored.Extend(directorySize), directorySize);
  stored.SetPosition(0);
  TZDecompressionStream directory(stored);

  // Subtracts rather than adds, since offset + blockSize could wrap in 32 bits. With 3,700 bytes
  // of entries, a block of 700 at offset 3,000 passes and one of 701 does not.
  auto inside = [&](uint32_t offset, uint32_t blockSize) {
    return offset <= entriesSize && blockSize <= entriesSize - offset && blockSize > 0;
  };
  std::vector<DirectoryEntry> units;
  for (;;) {
    // The number of units is held to the number of attachments by the check below, so the loop
    // ends even when the unpacked data never brings the end mark.
    const uint32_t offset = directory.ReadValue<uint32_t>();
    if (offset == kEndOfUnits) break;
    DirectoryEntry unit;
    unit.offset = offset;
    unit.blockSize = directory.ReadValue<uint32_t>();
    unit.headerSize = directory.ReadValue<uint32_t>();
    // Every unit has members, each with a 20-byte header.
    if (units.size() >= files.size() || !inside(unit.offset, unit.blockSize) ||
        unit.headerSize == 0 || unit.headerSize % kContentHeaderSize != 0 ||
        unit.headerSize / kContentHeaderSize > files.size()) {
      ThrowDamaged();
    }
    units.push_back(unit);
  }
  // The entry at index i belongs to the attachment at index i in GUID order. The count is not in
  // the directory; it comes from the records, which must be loaded before.
  std::vector<DirectoryEntry> entries(files.size());
  std::vector<uint32_t> memberCounts(units.size(), 0);
  for (DirectoryEntry& entry : entries) {
    entry.position = directory.ReadValue<uint16_t>();
    if (entry.position == 0) {
      entry.offset = directory.ReadValue<uint32_t>();
      entry.blockSize = directory.ReadValue<uint32_t>();
      entry.headerSize = directory.ReadValue<uint32_t>();
      if (!inside(entry.offset, entry.blockSize) || entry.headerSize < kContentHeaderSize ||
          entry.headerSize > entry.blockSize) {
        ThrowDamaged();
      }
    } else {
      entry.unit = directory.ReadValue<uint32_t>();
      if (entry.unit == 0 || entry.unit > units.size()) ThrowDamaged();
      const DirectoryEntry& unit = units[entry.unit - 1];
      // The header at position p ends at p * 20, so position 3 needs a header area of at least 60
      // bytes. The product is taken in 64 bits.
      if (static_cast<uint64_t>(entry.position) * kContentHeaderSize > unit.headerSize) {
        ThrowDamaged();
      }
      ++memberCounts[entry.unit - 1];
    }
  }
  // Each unit's header area holds exactly its members' headers.
  for (size_t i = 0; i < units.size(); ++i) {
    // A header area of 60 bytes, for example, must be claimed by exactly three attachments.
    if (memberCounts[i] * kContentHeaderSize != units[i].headerSize) ThrowDamaged();
  }

  // The whole directory is sound: the attachments take their places.
  std::vector<std::shared_ptr<TPwdFilesUnit>> made;
  for (const DirectoryEntry& unit : units) {
    auto u = std::make_shared<TPwdFilesUnit>();
    u->Offset = unit.offset;
    u->BlockSize = unit.blockSize;
    u->HeaderSize = unit.headerSize;
    made.push_back(std::move(u));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    TPwdFileAttach& f = *files[i];
    const DirectoryEntry& entry = entries[i];
    // The attachment must leave a unit from an earlier load before unit_ is set anew, or that unit
    // would still list it.
    f.LeaveUnit();
    f.changed_ = false;
    f.UnitPosition = entry.position;
    if (entry.position == 0) {
      f.ArchiveOffset = entry.offset;
      f.BlockSize = entry.blockSize;
      f.HeaderSize = entry.headerSize;
    } else {
      const auto& u = made[entry.unit - 1];
      f.ArchiveOffset = u->Offset;
      f.HeaderSize = u->HeaderSize;
      // A member has no block of its own; the size of the shared block is in the unit.
      f.BlockSize = 0;
      // Members share ownership of their unit, while the unit points back with plain pointers. So
      // the two do not keep each other alive, and the unit goes with its last owner.
      f.unit_ = u;
      u->Members.push_back(&f);
      // The total is not stored in the file; it is summed up again from the members.
      u->TotalSize += f.StoredSize;
    }
  }
  for (const auto& u : made) {
    // Members were added in GUID order, but their headers and contents lie in the order of their
    // positions, and WriteEntries writes them in the order of this list.
    std::stable_sort(u->Members.begin(), u->Members.end(),
                     [](const TPwdFileAttach* a, const TPwdFileAttach* b) {
                       return a->UnitPosition < b->UnitPosition;
                     });
    u->Changed = false;
  }
  ArchiveStart = start;
  Present = true;
  unavailable_ = false;
  modified_ = false;
  // The baseline that a later SaveToFile compares with to decide whether the old area can be
  // copied whole.
  RememberWritten(files);
}

// ---------------------------------------------------------------------------------------------
// Writing

void TPwdFilesArchive::PackUnits(const std::vector<TPwdFileAttach*>& files) {
  // Goes through the attachments in GUID order and fills the unit of each small one with later
  // small ones. Both the unit and the added attachment are marked changed, because the old block
  // does not match the new grouping.
  auto addTo = [](const std::shared_ptr<TPwdFilesUnit>& unit, TPwdFileAttach* file) {
    file->LeaveUnit();
    file->unit_ = unit;
    unit->Members.push_back(file);
    unit->TotalSize += file->StoredSize;
    unit->Changed = true;
    file->changed_ = true;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    TPwdFileAttach* first = files[i];
    if (!IsSmall(*first)) continue;
    std::shared_ptr<TPwdFilesUnit> unit = first->unit_;
    // A unit begun here is marked changed only once it has gained a second member. A small
    // attachment that stays alone thus keeps its old block and is not written anew for nothing.
    const bool started = unit == nullptr;
    if (started) {
      unit = std::make_shared<TPwdFilesUnit>();
      first->unit_ = unit;
      unit->Members.push_back(first);
      unit->TotalSize = first->StoredSize;
    }
    bool added = false;
    // Filling stops as soon as the total reaches the limit, so the last one added may pass it. If
    // the limit were 100, sizes 40, 30 and 50 would make one unit of 120, and a fourth would stay
    // out.
    for (size_t j = i + 1; j < files.size() && unit->TotalSize < kSmallAttachment; ++j) {
      TPwdFileAttach* other = files[j];
      if (other->unit_ == unit || !IsSmall(*other)) continue;
      if (other->unit_ == nullptr) {
        addTo(unit, other);
        added = true;
        continue;
      }
      // Another unit's members, from its last backwards (the emptied unit goes).
      const std::shared_ptr<TPwdFilesUnit> from = other->unit_;
      while (!from->Members.empty() && unit->TotalSize < kSmallAttachment) {
        addTo(unit, from->Members.back());
        added = true;
      }
    }
    if (started && added) {
      first->changed_ = true;
      unit->Changed = true;
    }
    if (unit->Members.size() < 2) {
      // Fewer than two members: no unit.
      for (TPwdFileAttach* member : std::vector<TPwdFileAttach*>(unit->Members)) {
        member->unit_.reset();
        // Its old content lies inside a unit's shared block, which cannot be copied as the block
        // of one attachment.
        if (member->UnitPosition != 0) member->changed_ = true;
      }
      unit->Members.clear();
    }
    if (!added) break;
  }
}

void TPwdFilesArchive::WriteEntries(TStream& out, const std::vector<TPwdFileAttach*>& files,
                                    std::string_view password, std::string_view algorithms) {
  // Old blocks can be copied only if they lie under the very key of this save. The fallback to the
  // database's password is not enough: the key must have been set or saved for the contents
  // themselves.
  const bool sameKey = View(FilesPassword()) == password && filesAlgorithms_ == algorithms &&
                       !filesPassword_.empty();
  std::optional<TFdStream> source;
  if (Present && !unavailable_ && !fileName_.empty())
    source.emplace(TFdStream::OpenRead(fileName_));

  // Copies a block still encrypted, so it is neither decrypted nor compressed again. Offsets count
  // from the start of the old area.
  auto copyOld = [&](uint32_t offset, uint32_t blockSize) {
    source->SetPosition(ArchiveStart + offset);
    CopyBytes(*source, out, blockSize);
  };
  // Writes the size as four bytes and then the content in clear into the crypt stream. An empty
  // attachment gives just the four bytes.
  auto writeContent = [&](TCryptStream& crypt, TPwdFileAttach& file) {
    std::unique_ptr<TStream> data = file.OpenContent(false);
    crypt.WriteValue<uint32_t>(file.Size, false);
    SecureBuffer buffer(std::min<size_t>(file.Size, kCopyChunk));
    uint64_t left = file.Size;
    while (left > 0) {
      const auto piece = static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk));
      data->ReadBuffer(buffer.data(), piece);
      crypt.WriteData(buffer.data(), static_cast<int32_t>(piece), false);
      left -= piece;
    }
  };
  auto writeHeader = [](TCryptStream& crypt, TPwdFileAttach& file) {
    file.LoadHeader();
    crypt.WriteValue<uint32_t>(file.Attributes, false);
    crypt.WriteValue<uint64_t>(file.CreationTime, false);
    crypt.WriteValue<uint64_t>(file.LastWriteTime, false);
  };

  // Contents held in memory are already compressed, each with its data part on its own: a new
  // entry joins those parts behind freshly compressed headers into one zlib stream.
  auto inMemory = [](const TPwdFileAttach* f) {
    return f->tempFile_ != nullptr && f->tempFile_->InMemory();
  };
  // Declared outside the lambda so that one allocation serves several entries.
  SecureBuffer joined;
  auto writeJoined = [&](const std::vector<TPwdFileAttach*>& members) {
    TCryptStream crypt(out, password, algorithms, false);
    SecureBuffer headers(members.size() * kContentHeaderSize);
    for (size_t i = 0; i < members.size(); ++i) {
      members[i]->LoadHeader();
      WriteContentHeader(*members[i], headers.data() + i * kContentHeaderSize);
    }
    // The members' contents in clear only while they are joined, one after another in a
    // buffer kept for the whole save (wiped after each entry and when the save ends).
    size_t total = 0;
    for (const TPwdFileAttach* member : members) total += member->tempFile_->Memory.size();
    // Grows at least to double: from 100,000 bytes, a need of 120,000 gives 200,000 and a need of
    // 300,000 gives 300,000. It must be done before the parts are collected, as they point into
    // the buffer.
    if (joined.size() < total) joined.resize(std::max(total, joined.size() * 2));
    struct WipeJoined {
      SecureBuffer& bytes;
      size_t used;
      // Being in a destructor, the wipe also happens when writing throws, as it does when the
      // receiver of the progress cancels the save.
      ~WipeJoined() { SecureZero(bytes.data(), used); }
    } wipeJoined{joined, total};
    std::vector<TJoinPart> parts;
    parts.reserve(members.size());
    size_t at = 0;
    for (const TPwdFileAttach* member : members) {
      const TPwdTempFile& temp = *member->tempFile_;
      // The pointers and lengths below are worked out from DataEnd, so a content whose length does
      // not agree with it is refused first.
      if (temp.Memory.size() != temp.DataEnd + TPwdTempFile::kTailSize) ThrowDamaged();
      uint8_t* bytes = joined.data() + at;
      temp.Memory.ReadAt(0, bytes, temp.Memory.size());
      at += temp.Memory.size();
      // The checksum begins two bytes behind the end of the data, most significant byte first: 01
      // 02 03 04 is read as 0x01020304.
      const uint8_t* adler = bytes + temp.DataEnd + 2;
      // The plain size includes the four-byte size field in front of the content: an attachment of
      // 1,000 bytes counts as 1,004.
      parts.push_back({bytes + TPwdTempFile::kDataStart, temp.DataEnd - TPwdTempFile::kDataStart,
                       static_cast<uint32_t>(adler[0]) << 24 |
                           static_cast<uint32_t>(adler[1]) << 16 |
                           static_cast<uint32_t>(adler[2]) << 8 | adler[3],
                       sizeof(uint32_t) + static_cast<uint64_t>(member->Size)});
    }
    JoinCompressed(headers.span(), parts, [&](const uint8_t* data, size_t size, int64_t plain) {
      crypt.WriteCompressed(data, size, plain);
    });
    crypt.Finish();
  };

  for (TPwdFileAttach* file : files) {
    // A unit is written when the loop meets its first member, and this marks the others as written
    // too; they are passed over here.
    if (file->written_) continue;
    if (base_ != nullptr) base_->Progress().SetProgressItem(file->Name);
    const int64_t entry = out.Position();
    // Offsets count from the start of the new area, so they hold wherever the area begins in the
    // file.
    const uint32_t offset = Offset32(entry - NewStart);
    TPwdFilesUnit* unit = file->unit_.get();
    if (unit != nullptr) {
      // The old block is usable only if unit, members and key are all unchanged and none has a new
      // content waiting. A block size of 0 means there is no old block.
      if (!unit->Changed && sameKey && source && unit->BlockSize > 0 &&
          std::none_of(unit->Members.begin(), unit->Members.end(),
                       [](TPwdFileAttach* m) { return m->changed_ || m->tempFile_ != nullptr; })) {
        copyOld(unit->Offset, unit->BlockSize);
        unit->NewBlockSize = unit->BlockSize;
        unit->NewHeaderSize = unit->HeaderSize;
        // The copied block still has its headers in the old order, so the old positions remain
        // right.
        for (TPwdFileAttach* member : unit->Members) member->newPosition_ = member->UnitPosition;
      } else if (std::all_of(unit->Members.begin(), unit->Members.end(), inMemory)) {
        writeJoined(unit->Members);
        unit->NewHeaderSize = static_cast<uint32_t>(unit->Members.size()) * kContentHeaderSize;
        // Positions begin at 1, because 0 in the directory means an attachment that lies alone.
        uint16_t position = 0;
        for (TPwdFileAttach* member : unit->Members) member->newPosition_ = ++position;
        unit->NewBlockSize = Offset32(out.Position() - entry);
      } else {
        TCryptStream crypt(out, password, algorithms, false);
        uint64_t bytes = 0;
        for (TPwdFileAttach* member : unit->Members) {
          // For members of 1,000 and 500 bytes the hint is 1,024 + 524 = 1,548: 20 bytes of header
          // and 4 of size for each.
          bytes += kContentHeaderSize + sizeof(uint32_t) + member->Size;
        }
        crypt.SetSizeHint(static_cast<size_t>(bytes));
        // The headers of all members come first, then the contents in the same order;
        // NewHeaderSize and the positions rest on this.
        for (TPwdFileAttach* member : unit->Members) writeHeader(crypt, *member);
        unit->NewHeaderSize = static_cast<uint32_t>(unit->Members.size()) * kContentHeaderSize;
        uint16_t position = 0;
        for (TPwdFileAttach* member : unit->Members) {
          member->newPosition_ = ++position;
          writeContent(crypt, *member);
        }
        crypt.Finish();
        unit->NewBlockSize = Offset32(out.Position() - entry);
      }
      unit->NewOffset = offset;
      for (TPwdFileAttach* member : unit->Members) {
        member->newOffset_ = offset;
        member->newHeaderSize_ = unit->NewHeaderSize;
        member->newBlockSize_ = 0;
        member->written_ = true;
      }
      continue;
    }
    file->newOffset_ = offset;
    file->newPosition_ = 0;
    const auto& temp = file->tempFile_;
    // UnitPosition must be 0: an attachment that lay in a unit has no old block of its own to
    // copy.
    if (!file->changed_ && temp == nullptr && file->UnitPosition == 0 && sameKey && source &&
        file->BlockSize > 0) {
      copyOld(file->ArchiveOffset, file->BlockSize);
      file->newBlockSize_ = file->BlockSize;
      file->newHeaderSize_ = file->HeaderSize;
    } else if (inMemory(file)) {
      writeJoined({file});
      file->newBlockSize_ = Offset32(out.Position() - entry);
      file->newHeaderSize_ = kContentHeaderSize;
    } else if (temp != nullptr && file->StoredSize >= kSmallAttachment &&
               View(UnprotectString(temp->Password)) == password &&
               temp->Algorithms == algorithms) {
      // A large new content under the same key: its stream is stored as it is.
      std::unique_ptr<TStream> in = temp->OpenStored();
      const int64_t size = in->Size();
      CopyBytes(*in, out, static_cast<uint64_t>(size));
      file->newBlockSize_ = Offset32(size);
      // The stream was not written anew, so the header size it was made with still applies.
      file->newHeaderSize_ = file->HeaderSize;
    } else {
      TCryptStream crypt(out, password, algorithms, false);
      crypt.SetSizeHint(kContentHeaderSize + sizeof(uint32_t) + file->Size);
      writeHeader(crypt, *file);
      writeContent(crypt, *file);
      crypt.Finish();
      file->newBlockSize_ = Offset32(out.Position() - entry);
      file->newHeaderSize_ = kContentHeaderSize;
    }
    file->written_ = true;
  }
}

namespace {

// Rounds up and stops at INT32_MAX: 1 and 1,024 bytes give 1, 1,025 bytes give 2.
int32_t KiloBytes(uint64_t bytes) {
  return static_cast<int32_t>(std::min<uint64_t>((bytes + 1023) / 1024, INT32_MAX));
}

// Ends the database's progress when the save ends, whichever way.
class TProgressScope {
 public:
  explicit TProgressScope(TPwdBase* base) : base_(base) {}
  // An exception may not leave a destructor: it would end the program, so failures are caught
  // here. Nothing is done if the progress never began or no longer runs.
  ~TProgressScope() {
    if (base_ == nullptr || !base_->Progress().Running()) return;
    try {
      base_->Progress().EndProgress();
    } catch (...) {
      // A receiver failing at the end changes nothing about the save.
    }
  }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

  // Kept apart from the constructor because the total is known only after SaveToFile has chosen
  // between copying the old area and writing a new one.
  void Begin(uint64_t bytes) {
    if (base_ == nullptr) return;
    std::string caption = "Saving ";
    caption += base_->Name();
    caption += "...";
    base_->Progress().BeginProgress(KiloBytes(bytes), caption);
  }

 private:
  TPwdBase* base_;
};

}  // namespace

// Writes the area at the target's current position and leaves the old places, key and area start
// as they are, since contents may still be read from the old file meanwhile. The caller goes on
// with AfterSave once the file is in place, or with AbandonSave.
void TPwdFilesArchive::SaveToFile(TStream& target, std::string_view password,
                                  std::string_view algorithms) {
  const std::vector<TPwdFileAttach*> files = SortedAttachments();
  // Checked before the first byte is written: without a readable old area, only contents held in
  // temporary form can be saved.
  if (unavailable_ && std::any_of(files.begin(), files.end(), [](const TPwdFileAttach* f) {
        return f->tempFile_ == nullptr;
      })) {
    throw EArchiveError(kAttachmentsUnavailable);
  }
  // Every byte written counts for the progress; its receiver may cancel the save by throwing.
  TProgressStream out(target, [this](int32_t count) {
    if (base_ != nullptr) base_->Progress().AddProgressBytes(count);
  });
  TProgressScope progress(base_);
  // Stays false until the last line, so AfterSave does nothing after a save that threw.
  saved_ = false;
  copiedWhole_ = false;
  // A mark left from an earlier save would make WriteEntries pass over the attachment.
  for (TPwdFileAttach* file : files) file->written_ = false;
  NewStart = out.Position();
  const bool sameKey = View(FilesPassword()) == password && filesAlgorithms_ == algorithms &&
                       !filesPassword_.empty();

  // The update counter may have kept changes from marking the archive modified (an undo frees
  // and restores attachments under it): the set of attachments decides too.
  if (!modified_ && sameKey && Present && !unavailable_ && !fileName_.empty() &&
      MatchesLastWritten(files)) {
    // Nothing changed: the old area, trailer included, as it is.
    TFdStream source = TFdStream::OpenRead(fileName_);
    // The area runs to the very end of the file, so copying from its start takes the trailer
    // along.
    const int64_t end = source.Size();
    progress.Begin(static_cast<uint64_t>(end - ArchiveStart));
    source.SetPosition(ArchiveStart);
    CopyBytes(source, out, static_cast<uint64_t>(end - ArchiveStart));
    // Tells AfterSave that the places, counted from the area's start, have not changed.
    copiedWhole_ = true;
  } else {
    PackUnits(files);
    uint64_t stored = 0;
    for (const TPwdFileAttach* file : files) stored += file->StoredSize;
    progress.Begin(stored);
    WriteEntries(out, files, password, algorithms);

    const int64_t directoryStart = out.Position();
    TZCompressionStream directory(out);
    // Units are numbered the first time one of their members comes up in GUID order.
    std::vector<TPwdFilesUnit*> units;
    // Index 0 means not yet numbered. Numbers from an earlier save must go first, or their units
    // would be missing from the list.
    for (TPwdFileAttach* file : files) {
      if (file->unit_ != nullptr) file->unit_->Index = 0;
    }
    for (TPwdFileAttach* file : files) {
      TPwdFilesUnit* unit = file->unit_.get();
      if (unit != nullptr && unit->Index == 0) {
        // If A and D are in unit X, C in unit Y and B alone, then in the order A, B, C, D unit X
        // gets number 1 and Y number 2.
        units.push_back(unit);
        unit->Index = static_cast<uint32_t>(units.size());
      }
    }
    for (TPwdFilesUnit* unit : units) {
      // Order and widths of the fields must agree with what LoadFromFile reads.
      directory.WriteValue<uint32_t>(unit->NewOffset);
      directory.WriteValue<uint32_t>(unit->NewBlockSize);
      directory.WriteValue<uint32_t>(unit->NewHeaderSize);
    }
    directory.WriteValue<uint32_t>(kEndOfUnits);
    for (TPwdFileAttach* file : files) {
      // An attachment alone takes 14 bytes here before compression, a member of a unit 6.
      directory.WriteValue<uint16_t>(file->newPosition_);
      if (file->newPosition_ == 0) {
        directory.WriteValue<uint32_t>(file->newOffset_);
        directory.WriteValue<uint32_t>(file->newBlockSize_);
        directory.WriteValue<uint32_t>(file->newHeaderSize_);
      } else {
        directory.WriteValue<uint32_t>(file->unit_->Index);
      }
    }
    // Must come before the position is taken: compressed bytes still held back would otherwise be
    // missing from the directory's size.
    directory.Finish();
    const int64_t trailer = out.Position();
    out.WriteBuffer(kArchiveSignature, sizeof kArchiveSignature);
    // The area's size leaves out the trailer itself; LoadFromFile subtracts it from the position
    // where the trailer begins.
    out.WriteValue<uint32_t>(Offset32(trailer - NewStart));
    out.WriteValue<uint32_t>(Offset32(trailer - directoryStart));
  }
  // Held apart until AfterSave, since the contents of the old file are still under filesPassword_.
  newPassword_ = ProtectString(password);
  newAlgorithms_ = std::string(algorithms);
  saved_ = true;
}

// Opens the file for reading contents and compares it with the stamp taken after the save. The
// status comes from the open descriptor, not the path, so it describes the very file that will be
// read even if the path is replaced meanwhile.
TFdStream TPwdFilesArchive::OpenFile() const {
  TFdStream file = TFdStream::OpenRead(fileName_);
  struct stat st;
  if (readFile_ &&
      (::fstat(file.Fd(), &st) != 0 || !SameFileAndContent(FileStamp::Of(st), *readFile_))) {
    throw EArchiveError(FormatText(kSavedElsewhere, {fileName_}));
  }
  return file;
}

// Makes the finished area current; `fileName` must already name the complete new file, as its
// stamp is taken here and a later write would make OpenFile throw. Without a completed SaveToFile
// before it, the call does nothing.
void TPwdFilesArchive::AfterSave(const std::string& fileName) {
  if (!saved_) return;
  saved_ = false;
  compressor_.reset();  // the contents it compressed are in the file now
  ArchiveStart = NewStart;
  fileName_ = fileName;
  struct stat st;
  readFile_.reset();
  if (::stat(fileName_.c_str(), &st) == 0) readFile_ = FileStamp::Of(st);
  // Every content of the new file is under the key it was saved with.
  filesPassword_ = std::move(newPassword_);
  filesAlgorithms_ = std::move(newAlgorithms_);
  newPassword_.clear();
  newAlgorithms_.clear();
  if (!copiedWhole_) {
    // Must come before the loop, which overwrites the old places and releases the temporary
    // contents by which undo copies are matched.
    MoveUndoCopies();
    for (TPwdFileAttach* file : Attachments()) {
      if (!file->written_) continue;
      file->written_ = false;
      file->ArchiveOffset = file->newOffset_;
      file->HeaderSize = file->newHeaderSize_;
      file->UnitPosition = file->newPosition_;
      file->BlockSize = file->newBlockSize_;
      file->changed_ = false;
      file->tempFile_.reset();
      if (TPwdFilesUnit* unit = file->unit_.get()) {
        // Done once for each member of the unit; repeating it changes nothing, as the new values
        // stay the same.
        unit->Offset = unit->NewOffset;
        unit->BlockSize = unit->NewBlockSize;
        unit->HeaderSize = unit->NewHeaderSize;
        unit->Changed = false;
      }
    }
  }
  Present = true;
  unavailable_ = false;
  modified_ = false;
  // Comes last, because it records the places just set.
  RememberWritten(SortedAttachments());
}

// Drops a save that failed or was given up. The key, area start and places of the old file were
// not replaced, so they still apply. Attachments that PackUnits moved keep their changed mark, so
// the next save does not take the old area whole.
void TPwdFilesArchive::AbandonSave() {
  saved_ = false;
  newPassword_.clear();
  newAlgorithms_.clear();
  for (TPwdFileAttach* file : Attachments()) file->written_ = false;
}

}  // namespace pelorin
