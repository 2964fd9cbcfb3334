/*
 * Brings attachment contents in, gives them out again and carries them between attachments.
 * SetContent stores a new content compressed and sealed in memory when it is small, or else in an
 * encrypted temporary file. OpenContent takes the bytes from that temporary content if there is
 * one, else from a cached copy, else from the archive in the database file. Attachments packed in
 * one unit share its layout, so a member that leaves it marks the others changed. TPwdFilesList
 * owns the attachments and reads and writes their descriptors.
 */
#include "database/attachments/record_attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/attachment_compressor.h"
#include "database/file/pwd_base.h"
#include "database/items/guid_routines.h"
#include "database/items/pwd_item.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/fd_stream.h"
#include "database/streams/progress.h"
#include "database/streams/protected_string.h"
#include "database/streams/std_memory_stream.h"
#include "database/streams/stream_copy.h"
#include "database/streams/zlib_streams.h"
#include "platform/files/temp_file.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr size_t kCopyChunk = 65536;

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

// Skips count bytes of the encrypted part (counts beyond 31 bits in pieces).
void SkipData(TCryptStream& stream, uint64_t count) {
  while (count > 0) {
    const auto piece = static_cast<int32_t>(std::min<uint64_t>(count, 1u << 30));
    stream.Skip(piece, false);
    count -= static_cast<uint64_t>(piece);
  }
}

[[noreturn]] void ThrowDamaged() { throw EArchiveError(kArchiveDamaged); }

// Reports moved content bytes to the database's progress (none: nothing to report).
void CountBytes(TPwdProgress* progress, uint64_t count) {
  while (progress != nullptr && count > 0) {
    const auto piece = static_cast<int32_t>(std::min<uint64_t>(count, 1u << 30));
    progress->AddProgressBytes(piece);
    count -= static_cast<uint64_t>(piece);
  }
}

// A content that is read once from start to end, as many bytes as the attachment has; the
// bytes read are counted as progress.
class TForwardContent : public TStream {
 public:
  // Until this is called Read returns 0 bytes; OpenContent calls it once it stands behind the
  // headers and has checked the length.
  void SetRemaining(uint64_t count) { remaining_ = count; }
  void SetProgress(TPwdProgress* progress) { progress_ = progress; }

  // Gives fewer bytes than asked only at the end of the content; ReadContent has to deliver all n
  // bytes or throw. The counters move after the bytes have arrived.
  size_t Read(void* buffer, size_t count) final {
    const auto n = static_cast<size_t>(std::min<uint64_t>(count, remaining_));
    ReadContent(static_cast<uint8_t*>(buffer), n);
    remaining_ -= n;
    position_ += static_cast<int64_t>(n);
    return n;
  }
  size_t Write(const void*, size_t) final { throw EWriteError(); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) final {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return position_;
    throw EStreamError("An attachment's content can only be read from start to end.");
  }

 protected:
  // Exactly `count` bytes of the content, counting them as progress.
  virtual void ReadContent(uint8_t* out, size_t count) = 0;
  void Count(uint64_t bytes) { CountBytes(progress_, bytes); }

 private:
  uint64_t remaining_ = 0;
  int64_t position_ = 0;
  TPwdProgress* progress_ = nullptr;
};

// Reads the content of one attachment out of its container; the container and its file go with
// it.
class TContentReader final : public TForwardContent {
 public:
  // storedBytes: the size of the content stream (0 = unknown), for the container's buffers.
  TContentReader(std::unique_ptr<TStream> file, SecureBuffer password, size_t storedBytes,
                 std::shared_ptr<const TPwdTempFile> keep = nullptr)
      : keep_(std::move(keep)),
        file_(std::move(file)),
        password_(std::move(password)),
        crypt_(*file_,
               std::string_view(reinterpret_cast<const char*>(password_.data()), password_.size()),
               std::string_view(), false) {
    crypt_.SetSizeHint(storedBytes);
  }

  TCryptStream& Crypt() { return crypt_; }

 protected:
  void ReadContent(uint8_t* out, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const auto piece = static_cast<int32_t>(std::min<size_t>(count - done, kCopyChunk));
      crypt_.ReadData(out + done, piece, false);
      done += static_cast<size_t>(piece);
      Count(static_cast<uint64_t>(piece));
    }
  }

 private:
  // The order of these members matters: crypt_ is built on file_ and password_ and is destroyed
  // before them, and keep_ goes last, so this reader lets go of the temporary file only after its
  // stream is closed.
  std::shared_ptr<const TPwdTempFile> keep_;
  std::unique_ptr<TStream> file_;
  SecureBuffer password_;
  TCryptStream crypt_;
};

// Reads sealed bytes kept in memory from start to end, decrypting each piece straight into
// the reader's buffer (no clear copy of its own).
class TSealedReader final : public TStream {
 public:
  explicit TSealedReader(std::shared_ptr<const TSealedBytes> sealed) : sealed_(std::move(sealed)) {}
  size_t Read(void* buffer, size_t count) override {
    const size_t n = std::min(count, sealed_->size() - position_);
    sealed_->ReadAt(position_, buffer, n);
    position_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { throw EWriteError(); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<int64_t>(position_);
    throw EStreamError("An attachment's content can only be read from start to end.");
  }

 private:
  std::shared_ptr<const TSealedBytes> sealed_;
  size_t position_ = 0;
};

constexpr uint32_t kMaxCached = 65536;

std::string_view View(const SecureBuffer& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

void CopyBytes(TStream& from, TStream& to, uint64_t count) {
  SecureBuffer buffer(static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk)));
  while (count > 0) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk));
    from.ReadBuffer(buffer.data(), piece);
    to.WriteBuffer(buffer.data(), piece);
    count -= piece;
  }
}

}  // namespace

TPwdTempFile::TPwdTempFile() = default;

TPwdTempFile::~TPwdTempFile() {
  // Name is empty for a content held in memory, which has no file to remove.
  if (!Name.empty()) ::unlink(Name.c_str());
}

std::unique_ptr<TStream> TPwdTempFile::OpenStored() const {
  return std::make_unique<TFdStream>(TFdStream::OpenRead(Name));
}

namespace {

SecureBuffer FilesKeyOrRaise(TPwdFilesArchive& archive) {
  SecureBuffer password = archive.FilesPassword();
  if (password.empty() || archive.FilesAlgorithms().empty()) {
    throw Exception("The database has no key for attachment contents.");
  }
  return password;
}

// A new temporary file under the archive's files key, which `file` writes.
std::shared_ptr<TPwdTempFile> NewTempFile(TPwdFilesArchive& archive,
                                          std::unique_ptr<TFdStream>& file) {
  const SecureBuffer password = FilesKeyOrRaise(archive);
  auto temp = std::make_shared<TPwdTempFile>();
  temp->Password = ProtectString(View(password));
  temp->Algorithms = archive.FilesAlgorithms();
  pelorin::TempFile created = CreateTempFile(TempFolder(), kAttachmentTempPrefix, "");
  // temp knows the name before the stream is made and created lets go of the file last, so a throw
  // in between still removes it.
  temp->Name = created.Path();
  file = std::make_unique<TFdStream>(std::move(created.Descriptor()), created.Path());
  created.Keep();  // removed by temp from here on
  return temp;
}

// The bytes of a single content stream whose encrypted part is `compressed` bytes of zlib
// stream: ids, count, masked first-block length, the blocks padded to whole cipher blocks (the
// first without minimum).
uint32_t ContainerSize(size_t ids, uint64_t compressed) {
  constexpr uint64_t kBlock = 65536;
  // Full 64 KiB blocks need no padding and the rest goes up to a multiple of 16. With 2 bytes of
  // cipher ids and 100 compressed bytes: 112 padded, plus 1 + 2 + 4 + 4, makes 123; 65537 bytes
  // pad to 65552.
  const uint64_t padded = compressed / kBlock * kBlock + (compressed % kBlock + 15) / 16 * 16;
  return static_cast<uint32_t>(1 + ids + 4 + 4 + padded);
}

// Reads a content held in memory: inflates its zlib stream as it is decrypted.
class TMemoryContentReader final : public TForwardContent {
 public:
  // The pointer names Memory but shares ownership of the whole temp, so the bytes stay even if the
  // attachment takes a new content during the read.
  explicit TMemoryContentReader(const std::shared_ptr<const TPwdTempFile>& temp)
      : sealed_(std::shared_ptr<const TSealedBytes>(temp, &temp->Memory)),
        inflater_(sealed_, temp->Memory.size()) {}

  void ReadExact(void* buffer, size_t count) {
    if (inflater_.Read(buffer, count) != count) ThrowDamaged();
  }

 protected:
  void ReadContent(uint8_t* out, size_t count) override {
    ReadExact(out, count);
    Count(count);
  }

 private:
  TSealedReader sealed_;
  TZDecompressionStream inflater_;
};

}  // namespace

// The 20 bytes in front of a content: attributes at 0, creation time at 4, last write time at 12.
// WriteTempContent writes and OpenContent reads them in the same order, so a change here has to be
// made in all three.
void WriteContentHeader(const TPwdFileAttach& file, uint8_t* out) {
  std::memcpy(out, &file.Attributes, 4);
  std::memcpy(out + 4, &file.CreationTime, 8);
  std::memcpy(out + 12, &file.LastWriteTime, 8);
}

// Cuts at either kind of slash, since a stored name may hold a path: docs\a.txt and /x/a.txt both
// give a.txt. Names that end in a slash or come to "." or ".." give an empty string, as do names
// with a null byte, at which a C path would end.
std::string SafeFileName(std::string_view storedName) {
  if (storedName.find('\0') != std::string_view::npos) return {};
  const size_t cut = storedName.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? storedName : storedName.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return {};
  return std::string(last);
}

// ---------------------------------------------------------------------------------------------
// TPwdFileAttach

TPwdFileAttach::~TPwdFileAttach() {
  try {
    LeaveUnit();
    // An attachment in a list without a record goes without marking the database.
    if (OwnerRecord() != nullptr && GetBase() != nullptr) {
      GetBase()->Archive().SetModified(true);
    }
  } catch (...) {
    // Marking the database modified cannot fail in a way that matters while freeing.
  }
}

// Has to run while StoredSize still belongs to the content in the unit, as it is taken off the
// unit's total. The members left keep their places in the file for reading, but are marked changed
// so that the next save encodes them again.
void TPwdFileAttach::LeaveUnit() {
  if (unit_ == nullptr) return;
  auto& members = unit_->Members;
  members.erase(std::remove(members.begin(), members.end(), this), members.end());
  unit_->TotalSize -= std::min(unit_->TotalSize, StoredSize);
  unit_->Changed = true;
  for (TPwdFileAttach* other : members) {
    other->changed_ = true;
  }
  unit_.reset();  // an empty unit goes with its last member
}

TPwdBase* TPwdFileAttach::GetBase() const { return list_ != nullptr ? list_->Base() : nullptr; }

TPwdPassword* TPwdFileAttach::OwnerRecord() const {
  return list_ != nullptr ? list_->OwnerRecord() : nullptr;
}

// Clearing the flag leaves the archive's own flag alone; only a true value is passed on, and only
// for an attachment that belongs to a record.
void TPwdFileAttach::SetChanged(bool value) {
  changed_ = value;
  if (value && OwnerRecord() != nullptr && GetBase() != nullptr) {
    GetBase()->Archive().SetModified(true);
  }
}

void TPwdFileAttach::SetDescription(const std::string& text) {
  if (text == Description) return;
  Description = text;
  // The description is stored in the descriptor and not with the content, so the database is
  // marked and the archive is not.
  if (OwnerRecord() != nullptr && GetBase() != nullptr) GetBase()->SetModified(true);
}

void TPwdFileAttach::LoadFromFile(const std::string& fileName) {
  if (OwnerRecord() != nullptr) OwnerRecord()->CheckRight("L");
  if (GetBase() != nullptr) GetBase()->Progress().SetProgressItem(fileName);
  TFdStream file = TFdStream::OpenRead(fileName);
  struct statx sx {};
  if (::statx(file.Fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    LastWriteTime = FileTimeFromTimespec(timespec{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec});
    CreationTime = (sx.stx_mask & STATX_BTIME) != 0
                       ? FileTimeFromTimespec(timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec})
                       : LastWriteTime;
    // Only the owner's write bit decides: mode 0644 gives 0x20, mode 0444 gives 0x21.
    Attributes = kAttributeArchive | ((sx.stx_mode & S_IWUSR) == 0 ? kAttributeReadOnly : 0);
  } else {
    // Missing times are no error. 0 stands for unknown, and SaveToFile then leaves the time of the
    // file it writes alone.
    Attributes = 0;
    CreationTime = 0;
    LastWriteTime = 0;
  }
  // The header fields have to be final before SetContent, which writes or measures them along with
  // the content.
  HeaderLoaded = true;
  const int64_t size = file.Size();
  // Sizes are stored as u32, so this comes before the cast: a file of 4 GiB would otherwise become
  // size 0.
  if (size > static_cast<int64_t>(UINT32_MAX)) {
    throw Exception("The file \"" + fileName + "\" is too large to be attached.");
  }
  SetContent(file, static_cast<uint32_t>(size));
  const size_t cut = fileName.find_last_of('/');
  Name = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
}

void TPwdFileAttach::WriteTempContent(TStream& source, uint32_t size) {
  TPwdBase* base = GetBase();
  if (base == nullptr) throw Exception("An attachment needs a database to hold its content.");
  TPwdFilesArchive& archive = base->Archive();
  // Always a content of its own: another attachment may share the current one.
  if (size <= kMemoryContentLimit) {
    // Only a check here: a small content is sealed in memory without this key, but a missing key
    // is reported now and not at the save.
    FilesKeyOrRaise(archive);  // stored later under the key of the database
    const size_t ids = archive.FilesAlgorithms().size();
    auto temp = std::make_shared<TPwdTempFile>();
    HeaderSize = kContentHeaderSize;
    TPwdProgress& progress = base->Progress();
    // The prefix is the content's length, so the memory holds a u32 length and then the bytes, the
    // form OpenContent reads and a unit stores for each member.
    TAttachmentCompressor::Result zipped = archive.Compressor().Compress(
        &size, sizeof size, source, size, [&](size_t piece) { CountBytes(&progress, piece); });
    // The stored size is that of the single content stream a save writes from it (JoinCompressed
    // of its header and the joinable part): zlib header, the header's deflate data, the part,
    // the tail.
    uint8_t header[kContentHeaderSize];
    WriteContentHeader(*this, header);
    const uint64_t compressed =
        TPwdTempFile::kDataStart +
        archive.Compressor().JoinedPrefixSize(std::span<const uint8_t>(header, sizeof header)) +
        (zipped.DataEnd - TPwdTempFile::kDataStart) + TPwdTempFile::kTailSize;
    temp->DataEnd = zipped.DataEnd;
    temp->Memory = TSealedBytes(std::move(zipped.Stream));
    StoredSize = ContainerSize(ids, compressed);
    tempFile_ = std::move(temp);
    return;
  }
  std::unique_ptr<TFdStream> file;
  std::shared_ptr<TPwdTempFile> temp = NewTempFile(archive, file);
  const SecureBuffer password = UnprotectString(temp->Password);
  TStream& out = *file;
  {
    TCryptStream crypt(out, View(password), temp->Algorithms, false);
    crypt.SetMinFirstBlock(0);
    crypt.SetSizeHint(kContentHeaderSize + sizeof(uint32_t) + size);
    HeaderSize = kContentHeaderSize;
    crypt.WriteValue<uint32_t>(Attributes, false);
    crypt.WriteValue<uint64_t>(CreationTime, false);
    crypt.WriteValue<uint64_t>(LastWriteTime, false);
    crypt.WriteValue<uint32_t>(size, false);
    SecureBuffer buffer(std::min<size_t>(size, kCopyChunk));
    uint64_t left = size;
    while (left > 0) {
      const auto piece = static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk));
      source.ReadBuffer(buffer.data(), piece);
      crypt.WriteData(buffer.data(), static_cast<int32_t>(piece), false);
      left -= piece;
      CountBytes(&base->Progress(), piece);
    }
    crypt.Finish();
  }
  const int64_t stored = out.Size();
  file->Close();
  tempFile_ = std::move(temp);
  StoredSize = static_cast<uint32_t>(stored);
}

void TPwdFileAttach::SetContent(TStream& source, uint32_t size) {
  if (OwnerRecord() != nullptr) OwnerRecord()->CheckRight("L");
  // First, because WriteTempContent replaces the StoredSize that LeaveUnit subtracts.
  LeaveUnit();
  // A kept copy shows the old content and would be used again once the temporary content is
  // released.
  fileCache_.reset();
  WriteTempContent(source, size);
  contentLost_ = false;
  Size = size;
  // No place in the file yet: the content counts as a single one until a save gives it a block or
  // packs it into a unit.
  BlockSize = 0;
  UnitPosition = 0;
  HeaderLoaded = true;
  SetChanged(true);
}

// Returns a stream that stands at the first content byte and ends after Size bytes. When it reads
// a stored stream it also loads the header fields if they are still missing, which is what
// LoadHeader uses. No right is checked here; OpenData does that.
std::unique_ptr<TStream> TPwdFileAttach::OpenContent(bool progress) {
  TPwdBase* base = GetBase();
  if (base == nullptr) throw Exception("An attachment needs a database to hold its content.");
  TPwdFilesArchive& archive = base->Archive();
  // Progress counts content bytes only, from the first one on (a cache counts them at once).
  TPwdProgress* counter = progress ? &base->Progress() : nullptr;
  if (fileCache_ != nullptr && tempFile_ == nullptr) {
    CountBytes(counter, Size);
    return std::make_unique<TSealedReader>(fileCache_);
  }
  fileCache_.reset();
  if (contentLost_ && tempFile_ == nullptr) {
    throw EArchiveError("The content of the attachment \"" + Name + "\" is not available.");
  }
  if (tempFile_ != nullptr && tempFile_->InMemory()) {
    // The header of a content in memory is the attachment's own (HeaderLoaded since SetContent).
    auto memory = std::make_unique<TMemoryContentReader>(tempFile_);
    uint32_t length = 0;
    memory->ReadExact(&length, sizeof length);
    if (length != Size) ThrowDamaged();
    memory->SetRemaining(length);
    memory->SetProgress(counter);
    return memory;
  }
  std::unique_ptr<TContentReader> reader;
  if (tempFile_ != nullptr) {
    reader = std::make_unique<TContentReader>(
        tempFile_->OpenStored(), UnprotectString(tempFile_->Password), StoredSize, tempFile_);
  } else {
    if (!archive.Present || archive.ContentsUnavailable() || archive.FileName().empty()) {
      throw EArchiveError("The content of the attachment \"" + Name + "\" is not available.");
    }
    auto file = std::make_unique<TFdStream>(archive.OpenFile());
    // Offsets count from the start of the archive area: an area at 100000 and an offset of 512
    // give 100512. A place at or past the end of the file is damage.
    const int64_t at = archive.ArchiveStart + static_cast<int64_t>(ArchiveOffset);
    if (at >= file->Size()) ThrowDamaged();
    file->SetPosition(at);
    // A hint for buffer sizes only; a unit member lies in the unit's stream, whose size the unit
    // knows.
    const uint32_t stored = unit_ != nullptr && UnitPosition != 0 ? unit_->BlockSize : BlockSize;
    reader = std::make_unique<TContentReader>(std::move(file), archive.FilesPassword(), stored);
  }
  TCryptStream& crypt = reader->Crypt();
  auto readHeader = [&] {
    if (HeaderLoaded) {
      // The fields in memory win, but the stored ones still have to be passed to reach the
      // content.
      crypt.Skip(static_cast<int32_t>(kContentHeaderSize), false);
      return;
    }
    Attributes = crypt.ReadValue<uint32_t>(false);
    CreationTime = crypt.ReadValue<uint64_t>(false);
    LastWriteTime = crypt.ReadValue<uint64_t>(false);
    HeaderLoaded = true;
  };
  if (tempFile_ != nullptr || UnitPosition == 0) {
    readHeader();
    if (HeaderSize > kContentHeaderSize) SkipData(crypt, HeaderSize - kContentHeaderSize);
  } else {
    // Positions count from 1 and all headers come first. For member 3 of 5 with a HeaderSize of
    // 100, 40 bytes lie before its header and 40 after it; then the contents of members 1 and 2
    // are passed before its own length.
    const uint64_t before = static_cast<uint64_t>(UnitPosition - 1) * kContentHeaderSize;
    if (before + kContentHeaderSize > HeaderSize) ThrowDamaged();
    // While the archive caches, the members before this one that still lie as the unit was
    // read (same unit, same positions) are kept on the way.
    const bool caching = archive.Caching() && Size <= kMaxCached;
    // Gives the member at a position only if what is read there may be kept for it; null means
    // that the bytes are just skipped.
    auto memberAt = [&](uint16_t position) -> TPwdFileAttach* {
      if (!caching || unit_ == nullptr || unit_->Changed) return nullptr;
      if (position == 0 || position > unit_->Members.size()) return nullptr;
      TPwdFileAttach* m = unit_->Members[position - 1u];
      const bool sameLayout = m->UnitPosition == position && m->ArchiveOffset == ArchiveOffset &&
                              m->tempFile_ == nullptr && m->fileCache_ == nullptr &&
                              m->Size <= kMaxCached;
      return sameLayout ? m : nullptr;
    };
    for (uint16_t i = 1; i < UnitPosition; ++i) {
      TPwdFileAttach* m = memberAt(i);
      if (m != nullptr && !m->HeaderLoaded) {
        m->Attributes = crypt.ReadValue<uint32_t>(false);
        m->CreationTime = crypt.ReadValue<uint64_t>(false);
        m->LastWriteTime = crypt.ReadValue<uint64_t>(false);
        m->HeaderLoaded = true;
      } else {
        crypt.Skip(static_cast<int32_t>(kContentHeaderSize), false);
      }
    }
    readHeader();
    SkipData(crypt, HeaderSize - before - kContentHeaderSize);
    for (uint16_t i = 1; i < UnitPosition; ++i) {
      // Each length stands right in front of its content, so there is no jumping ahead: earlier
      // members have to be read through.
      const uint32_t length = crypt.ReadValue<uint32_t>(false);
      TPwdFileAttach* m = memberAt(i);
      // A wrong length of another member only keeps it out of the cache; this one can still be
      // opened.
      if (m != nullptr && length == m->Size) {
        SecureBuffer cache(length);
        if (length > 0) crypt.ReadData(cache.data(), static_cast<int32_t>(length), false);
        m->fileCache_ = std::make_shared<TSealedBytes>(std::move(cache));
      } else {
        SkipData(crypt, length);
      }
    }
    const uint32_t length = crypt.ReadValue<uint32_t>(false);
    if (length != Size) ThrowDamaged();
    if (caching) {
      SecureBuffer cache(length);
      if (length > 0) crypt.ReadData(cache.data(), static_cast<int32_t>(length), false);
      fileCache_ = std::make_shared<TSealedBytes>(std::move(cache));
      CountBytes(counter, length);
      return std::make_unique<TSealedReader>(fileCache_);
    }
    reader->SetRemaining(length);
    reader->SetProgress(counter);
    return reader;
  }
  const uint32_t length = crypt.ReadValue<uint32_t>(false);
  if (length != Size) ThrowDamaged();
  reader->SetRemaining(length);
  reader->SetProgress(counter);
  return reader;
}

std::unique_ptr<TStream> TPwdFileAttach::OpenData() {
  if (OwnerRecord() != nullptr) OwnerRecord()->CheckRight("S");
  if (GetBase() != nullptr) GetBase()->Progress().SetProgressItem(Name);
  return OpenContent(true);
}

void TPwdFileAttach::SaveToFile(const std::string& fileName) {
  // Opened before the target, so a content that is not available does not cost the user an
  // existing file of that name.
  std::unique_ptr<TStream> data = OpenData();
  // Never through a link planted in the target's place; private until the content is whole.
  const int fd =
      ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) ThrowLastSystemError(fileName);
  TFdStream out(UniqueFd(fd), fileName);
  try {
    CopyBytes(*data, out, Size);
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (LastWriteTime != 0) times[1] = TimespecFromFileTime(LastWriteTime);
    // Creation times cannot be set here; the last-access time stays as it is.
    if (LastWriteTime != 0 && ::futimens(out.Fd(), times) != 0) ThrowLastSystemError(fileName);
    // The read-only attribute is the only one with a meaning here: never execute or set-id bits.
    const mode_t mode = (Attributes & kAttributeReadOnly) != 0 ? 0400 : 0600;
    if (::fchmod(out.Fd(), mode) != 0) ThrowLastSystemError(fileName);
    // Closed inside the try, so that a write error that shows up only now also removes the file.
    out.Close();
  } catch (...) {
    ::unlink(fileName.c_str());
    throw;
  }
}

std::string TPwdFileAttach::ExtractTo(const std::string& folder) {
  // The stored name may hold a path; only its last part is used, so the file lands in folder
  // itself.
  const std::string name = SafeFileName(Name);
  if (name.empty()) {
    throw Exception("The attachment name \"" + Name + "\" cannot be used as a file name.");
  }
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  SaveToFile(path);
  return path;
}

void TPwdFileAttach::LoadHeader() {
  if (HeaderLoaded) return;
  TPwdUpdateScope update(GetBase());
  // Opened for its side effect only: the header fields get filled, and the stream is dropped at
  // once.
  OpenContent(false);
}

// If the source has not loaded its header, the fields here stay as they are and count as not
// loaded, so the next OpenContent takes them from the stored content.
void TPwdFileAttach::CopyHeader(const TPwdFileAttach& source) {
  if (source.HeaderLoaded) {
    Attributes = source.Attributes;
    CreationTime = source.CreationTime;
    LastWriteTime = source.LastWriteTime;
  }
  HeaderLoaded = source.HeaderLoaded;
}

// Drops only this attachment's hold; the temporary content goes with the last attachment or reader
// that shares it.
void TPwdFileAttach::ReleaseTempFile() { tempFile_.reset(); }

// The GUID stays. How the content follows depends on the databases: the same one shares it,
// another one with the same key gets a copy of a single stored stream, and otherwise the content
// is decrypted and stored anew. Without a database on both sides only the descriptor and the
// header fields are copied.
void TPwdFileAttach::Assign(TPwdFileAttach& source, bool contentChanged) {
  if (&source == this) return;
  if ((contentChanged || Description != source.Description) && OwnerRecord() != nullptr) {
    OwnerRecord()->AddChange(kActionUpdate, kChangeAttachment, Name, source.Name, &Guid);
  }
  LeaveUnit();
  fileCache_.reset();
  Name = source.Name;
  Size = source.Size;
  BlockSize = source.BlockSize;
  StoredSize = source.StoredSize;
  SetDescription(source.Description);

  TPwdBase* base = GetBase();
  TPwdBase* sourceBase = source.GetBase();
  if (base != nullptr && base == sourceBase) {
    // One database: the stored content is shared.
    tempFile_ = source.tempFile_;
    contentLost_ = source.contentLost_;
    ArchiveOffset = source.ArchiveOffset;
    HeaderSize = source.HeaderSize;
    UnitPosition = source.UnitPosition;
    // A copy of a unit member is no member itself: the next save stores it on its own.
    if (tempFile_ != nullptr || UnitPosition != 0 || source.changed_) SetChanged(true);
  } else if (base != nullptr && sourceBase != nullptr) {
    if (source.contentLost_ && source.tempFile_ == nullptr) {
      throw EArchiveError("The content of the attachment \"" + source.Name +
                          "\" is not available.");
    }
    TPwdFilesArchive& mine = base->Archive();
    TPwdFilesArchive& theirs = sourceBase->Archive();
    const bool stored = source.tempFile_ == nullptr && theirs.Present &&
                        !theirs.ContentsUnavailable() && !theirs.FileName().empty();
    if (source.tempFile_ == nullptr && !stored) {
      // The source has no content anywhere (its database never had an archive): the descriptor
      // alone is copied.
      if (theirs.ContentsUnavailable()) {
        throw EArchiveError("The content of the attachment \"" + source.Name +
                            "\" is not available.");
      }
    } else if (stored && source.UnitPosition == 0 && source.BlockSize > 0 &&
               View(mine.FilesPassword()) == View(theirs.FilesPassword()) &&
               mine.FilesAlgorithms() == theirs.FilesAlgorithms()) {
      // Same key: the stored stream is copied as it is.
      std::unique_ptr<TFdStream> file;
      // A unit member cannot go this way, because its stream holds the contents of other members
      // too.
      std::shared_ptr<TPwdTempFile> temp = NewTempFile(mine, file);
      TFdStream in = theirs.OpenFile();
      in.SetPosition(theirs.ArchiveStart + source.ArchiveOffset);
      CopyBytes(in, *file, source.BlockSize);
      file->Close();
      tempFile_ = std::move(temp);
      BlockSize = 0;
      UnitPosition = 0;
      // Taken from the source, since the copied stream keeps whatever header length it was written
      // with.
      HeaderSize = source.HeaderSize;
      SetChanged(true);
      CopyHeader(source);
    } else {
      std::unique_ptr<TStream> data = source.OpenData();
      // OpenData has loaded the source's header if it was missing, and SetContent below stores the
      // copied fields with the content; hence this order.
      CopyHeader(source);
      SetContent(*data, source.Size);
    }
  }
  CopyHeader(source);
}

void TPwdFileAttach::TakeDescription(const TPwdFileAttach& source) {
  if (Description == source.Description) return;
  if (OwnerRecord() != nullptr) {
    OwnerRecord()->AddChange(kActionUpdate, kChangeAttachment, Name, source.Name, &Guid);
  }
  SetDescription(source.Description);
}

// Keeps a copy outside the tree pointing at bytes that still exist after the file has changed. A
// copy with a temporary content of its own needs no place in the file; without a counterpart its
// content is lost.
void TPwdFileAttach::FollowStoredContent(const TPwdFileAttach* stored) {
  if (stored == this || tempFile_ != nullptr) return;
  LeaveUnit();
  fileCache_.reset();
  if (stored == nullptr) {
    contentLost_ = true;
    return;
  }
  // The location is taken over but not the membership: unit_ stays empty even when UnitPosition is
  // not 0.
  Size = stored->Size;
  StoredSize = stored->StoredSize;
  BlockSize = stored->BlockSize;
  ArchiveOffset = stored->ArchiveOffset;
  HeaderSize = stored->HeaderSize;
  UnitPosition = stored->UnitPosition;
  tempFile_ = stored->tempFile_;
  contentLost_ = stored->contentLost_;
  CopyHeader(*stored);
}

// Reads the descriptor only; where the content lies comes from the archive's directory. The fields
// must stay in the order SaveToStream writes.
void TPwdFileAttach::LoadFromStream(TCryptStream& stream) {
  stream.ReadData(Guid.bytes.data(), static_cast<int32_t>(Guid.bytes.size()), false);
  Size = stream.ReadValue<uint32_t>(false);
  StoredSize = stream.ReadValue<uint32_t>(false);
  Name = stream.ReadString(false);
  Description = stream.ReadString(false);
  changed_ = false;
}

void TPwdFileAttach::SaveToStream(TCryptStream& stream) const {
  stream.WriteData(Guid.bytes.data(), static_cast<int32_t>(Guid.bytes.size()), false);
  stream.WriteValue<uint32_t>(Size, false);
  stream.WriteValue<uint32_t>(StoredSize, false);
  stream.WriteString(Name, false);
  stream.WriteString(Description, false);
}

// ---------------------------------------------------------------------------------------------
// TPwdFilesList

TPwdFilesList::~TPwdFilesList() { Clear(); }

int32_t TPwdFilesList::IndexOfGuid(const TGuid& guid) const {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i]->Guid == guid) return static_cast<int32_t>(i);
  }
  return -1;
}

// The reference stays good while the list grows, as each attachment has its own allocation. While
// the database is updating no GUID is made even if asked for; Assign with keepGuids puts in the
// source's.
TPwdFileAttach& TPwdFilesList::AddNew(bool newGuid) {
  files_.push_back(std::make_unique<TPwdFileAttach>(this));
  TPwdFileAttach& file = *files_.back();
  if (newGuid && !(base_ != nullptr && base_->UpdateCount() > 0)) {
    CreateGuidOrRaise(file.Guid);
  }
  return file;
}

void TPwdFilesList::Delete(int32_t index) {
  TPwdFileAttach& file = GetItem(index);
  if (ownerRecord_ != nullptr) {
    ownerRecord_->CheckRight("L");
    // Recorded before the erase, which frees the name and GUID; the destructor then marks the
    // archive modified.
    ownerRecord_->AddChange(1, kChangeAttachment, file.Name, std::string(), &file.Guid);
  }
  files_.erase(files_.begin() + index);
}

bool TPwdFilesList::AnyContentLost() const {
  return std::any_of(files_.begin(), files_.end(),
                     [](const auto& file) { return file->ContentLost(); });
}

// Each destructor takes its attachment out of its unit and marks the members still there, all of
// which are alive at that time.
void TPwdFilesList::Clear() {
  while (!files_.empty()) files_.pop_back();
}

void TPwdFilesList::Assign(TPwdFilesList& source, bool keepGuids) {
  // Clear would free the source's attachments.
  if (&source == this) return;
  TPwdUpdateScope update(keepGuids ? base_ : nullptr);
  Clear();
  for (const auto& from : source.files_) {
    TPwdFileAttach& file = AddNew(true);
    if (keepGuids) file.Guid = from->Guid;
    file.Assign(*from, false);
    if (ownerRecord_ != nullptr && base_ != nullptr) base_->Archive().SetModified(true);
  }
}

void TPwdFilesList::FollowStoredContents() {
  if (base_ == nullptr || ownerRecord_ != nullptr) return;
  // Sorted by the same CompareByGuid that the search below uses; a list in tree order could give
  // wrong results.
  const std::vector<TPwdFileAttach*> stored = base_->Archive().SortedAttachments();
  for (const auto& file : files_) {
    const auto at = std::lower_bound(stored.begin(), stored.end(), file.get(), CompareByGuid);
    // lower_bound gives the first GUID that is not smaller, which need not be an equal one.
    const bool found = at != stored.end() && (*at)->Guid == file->Guid;
    file->FollowStoredContent(found ? *at : nullptr);
  }
}

void TPwdFilesList::LoadFromStream(TCryptStream& stream, int64_t count) {
  Clear();
  // A negative count means that it is still to be read from the stream; otherwise the caller has
  // read it.
  if (count < 0) {
    count = stream.ReadValue<uint32_t>(false);
  }
  // Each descriptor reads at least 32 bytes: a damaged count ends at the end of the data.
  for (int64_t i = 0; i < count; ++i) {
    // No new GUID, as the descriptor brings its own.
    AddNew(false).LoadFromStream(stream);
  }
}

void TPwdFilesList::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(files_.size()), false);
  for (const auto& file : files_) file->SaveToStream(stream);
}

}  // namespace pelorin
