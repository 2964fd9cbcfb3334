#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/streams/sealed_bytes.h"
#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdFilesList;
class TPwdFilesUnit;
class TPwdPassword;
class TStream;

inline constexpr const char* kAttachmentTempPrefix = "ZQTF";
// Bytes of a content header: u32 attributes, creation time, last-write time.
inline constexpr uint32_t kContentHeaderSize = 20;
// New contents up to this size are held in wiped memory instead of a temporary file. They are
// the ones the archive also caches in memory; below about 8 KiB stored they become unit
// members, whose stream is never copied as stored, so a file would only add its creation and
// removal to every attach. Larger contents stay on disk.
inline constexpr uint32_t kMemoryContentLimit = 65536;

// New or changed content of attachments. Attachments that share content share one object.
//
// A large content lies in a private temporary file (mode 0600, unpredictable name, in the
// system's temporary folder) as a single content stream under the key it was written with; the
// file is removed with the last user. A small content lies in memory, compressed and encrypted
// under the process's key for sealed bytes (TSealedBytes): the zlib stream of the u32 size and
// the bytes (the header stays with the attachment), fully flushed at the end of the bytes, so
// that a save can join that part into an archive unit without compressing it again. It is in
// clear only while it is read or written into the archive.
struct TPwdTempFile {
  // Where the joinable part of Memory starts: behind the zlib stream's own two-byte header.
  static constexpr uint32_t kDataStart = 2;
  // Behind the flush point: an empty final block, then the Adler-32 of the u32 size and the
  // bytes (big-endian).
  static constexpr uint32_t kTailSize = 6;

  std::string Name;      // the file; empty for a content in memory
  std::string Password;  // protected form (file only)
  std::string Algorithms;
  TSealedBytes Memory;
  uint32_t DataEnd = 0;  // the flush point: the joinable part ends here
  TPwdTempFile();
  TPwdTempFile(const TPwdTempFile&) = delete;
  TPwdTempFile& operator=(const TPwdTempFile&) = delete;
  ~TPwdTempFile();
  bool InMemory() const { return !Memory.empty(); }
  // A stream reading the stored content stream of the file from its start.
  std::unique_ptr<TStream> OpenStored() const;
};

// One file attached to a record. The descriptor (GUID, sizes, name, description) lies in the
// record's part of the database body; the content lies in the database's attachment archive
// (located by ArchiveOffset, HeaderSize and UnitPosition) or, when new or changed, in a
// temporary content (TPwdTempFile) until the next save.
//
// Content stream: a container without plain section, under the attachment password and cipher
// ids: the 20-byte header, u32 size, the bytes. A unit of the archive holds the headers of all
// members first, then per member a u32 length and its bytes.
class TPwdFileAttach {
 public:
  explicit TPwdFileAttach(TPwdFilesList* list) : list_(list) {}
  // Leaves its unit (the unit's other members will be rewritten), marks the archive modified
  // and releases its temporary file. Rights are checked by the list's Delete, before this.
  ~TPwdFileAttach();
  TPwdFileAttach(const TPwdFileAttach&) = delete;
  TPwdFileAttach& operator=(const TPwdFileAttach&) = delete;

  // Descriptor.
  TGuid Guid{};
  uint32_t Size = 0;
  uint32_t StoredSize = 0;
  std::string Name;
  std::string Description;

  // Where the content lies in the archive as the database file holds it now.
  uint32_t BlockSize = 0;
  uint32_t ArchiveOffset = 0;
  uint32_t HeaderSize = 0;
  uint16_t UnitPosition = 0;

  // Content header: Windows attributes and file times (0 = unknown).
  bool HeaderLoaded = false;
  uint32_t Attributes = 0;
  FileTime CreationTime = 0;
  FileTime LastWriteTime = 0;

  TPwdFilesList* List() const { return list_; }
  TPwdBase* GetBase() const;
  TPwdPassword* OwnerRecord() const;
  TPwdFilesUnit* Unit() const { return unit_.get(); }
  const std::shared_ptr<TPwdTempFile>& TempFile() const { return tempFile_; }
  bool Cached() const { return fileCache_ != nullptr; }

  bool Changed() const { return changed_; }
  // The content lies nowhere any more: an undo copy's former content that a save dropped from
  // the database file (no attachment of the tree held it). Opening it raises.
  bool ContentLost() const { return contentLost_; }
  // True also marks the archive modified (for an attachment of a record).
  void SetChanged(bool value);
  void SetDescription(const std::string& text);

  // New content from a file: right "L"; attributes and times from the file (0 when unknown);
  // Name := the file's last path component.
  void LoadFromFile(const std::string& fileName);
  // New content: right "L"; size bytes of source into a fresh temporary content (memory up to
  // kMemoryContentLimit, else a file). The progress counts the bytes.
  void SetContent(TStream& source, uint32_t size);
  // A stream that reads the Size bytes of the content: right "S"; the progress item is the name
  // and the bytes read count for it.
  std::unique_ptr<TStream> OpenData();
  // Writes the content to exactly this path (created anew, 0600 until the attributes are
  // applied), with the stored times when known and the permission bits the attributes allow.
  void SaveToFile(const std::string& fileName);
  // Writes the content into folder under the stored name reduced to a plain file name
  // (SafeFileName); returns the path written. The stored name is not changed.
  std::string ExtractTo(const std::string& folder);

  void LoadHeader();
  // The file times of the content header (read from the archive when not loaded yet).
  void GetCreationTime(FileTime& value) {
    LoadHeader();
    value = CreationTime;
  }
  void GetLastWriteTime(FileTime& value) {
    LoadHeader();
    value = LastWriteTime;
  }
  void CopyHeader(const TPwdFileAttach& source);
  void ReleaseTempFile();

  // Takes over source's descriptor and content: shared within one database, copied as it is
  // stored between databases with the same attachment key, re-encrypted otherwise.
  void Assign(TPwdFileAttach& source, bool contentChanged);
  // Takes source's description, logged as a change of the attachment as Assign logs it.
  void TakeDescription(const TPwdFileAttach& source);
  // A copy whose content lies in the archive (no new content of its own) follows that content
  // after the database file was read or written anew: it takes the sizes, the place (or the
  // unsaved new content) and the header of `stored`, the tree's attachment with its GUID.
  // nullptr: no attachment holds the content any more, and opening it raises from now on.
  void FollowStoredContent(const TPwdFileAttach* stored);

  void LoadFromStream(TCryptStream& stream);
  void SaveToStream(TCryptStream& stream) const;

 private:
  friend class TPwdFilesArchive;
  friend class TPwdFilesUnit;

  // Opens the content stream and reads up to the first content byte; the returned stream reads
  // the content. `progress` counts the bytes read.
  std::unique_ptr<TStream> OpenContent(bool progress);
  void WriteTempContent(TStream& source, uint32_t size);
  // Leaves the archive unit; its other members will be rewritten.
  void LeaveUnit();

  TPwdFilesList* list_;
  bool changed_ = false;
  bool contentLost_ = false;
  std::shared_ptr<TPwdTempFile> tempFile_;
  std::shared_ptr<TPwdFilesUnit> unit_;
  // The content, sealed in memory, while the archive caches (members of at most 64 KiB).
  std::shared_ptr<const TSealedBytes> fileCache_;
  // The location being written by a save, taken over by AfterSave.
  uint32_t newOffset_ = 0;
  uint32_t newHeaderSize_ = 0;
  uint32_t newBlockSize_ = 0;
  uint16_t newPosition_ = 0;
  bool written_ = false;
};

// The attachments of a record (owner record set: rights are checked, changes logged, the
// attachments owned). Descriptor layout (all encrypted): GUID, u32 size, u32 stored size, name,
// description; a list is a u32 count and the descriptors, of which the record reads the count
// itself.
class TPwdFilesList {
 public:
  TPwdFilesList(TPwdBase* base, TPwdPassword* ownerRecord)
      : base_(base), ownerRecord_(ownerRecord) {}
  ~TPwdFilesList();
  TPwdFilesList(const TPwdFilesList&) = delete;
  TPwdFilesList& operator=(const TPwdFilesList&) = delete;

  TPwdBase* Base() const { return base_; }
  TPwdPassword* OwnerRecord() const { return ownerRecord_; }
  int32_t Count() const { return static_cast<int32_t>(files_.size()); }
  TPwdFileAttach& GetItem(int32_t index) { return *files_.at(static_cast<size_t>(index)); }
  const TPwdFileAttach& GetItem(int32_t index) const {
    return *files_.at(static_cast<size_t>(index));
  }
  int32_t IndexOfGuid(const TGuid& guid) const;
  // A new attachment, with a new GUID when asked (and the database is not updating).
  TPwdFileAttach& AddNew(bool newGuid);
  // Right "L" on the owner record, a change record (field -3, old value the name), then the
  // attachment is freed.
  void Delete(int32_t index);
  // Frees every attachment without checks or logging.
  void Clear();
  // Some attachment's content lies nowhere any more (TPwdFileAttach::ContentLost).
  bool AnyContentLost() const;
  // Copies of the source's attachments: with keepGuids (under the update counter) they keep
  // their GUIDs, else new ones.
  void Assign(TPwdFilesList& source, bool keepGuids);
  // A working copy (a list without owner record whose attachments keep the GUIDs of the ones
  // they copy) after the database was reloaded or saved: each attachment without new content
  // of its own follows the content of the tree's attachment with its GUID (FollowStoredContent).
  void FollowStoredContents();

  // `count` descriptors (-1: a u32 count first).
  void LoadFromStream(TCryptStream& stream, int64_t count);
  void SaveToStream(TCryptStream& stream) const;

 private:
  TPwdBase* base_;
  TPwdPassword* ownerRecord_;
  std::vector<std::unique_ptr<TPwdFileAttach>> files_;
};

// The 20 bytes of an attachment's content header: attributes, creation and last-write time.
void WriteContentHeader(const TPwdFileAttach& file, uint8_t* out);

// The last plain component of a stored attachment name, for writing it into a folder: split at
// "/" and "\", the last part; "", ".", ".." and names with NUL are refused (empty result).
std::string SafeFileName(std::string_view storedName);

}  // namespace pelorin
