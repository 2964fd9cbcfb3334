#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/exception.h"
#include "database/streams/fd_stream.h"
#include "platform/files/file_stamp.h"
#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"

namespace pelorin {

class TAttachmentCompressor;
class TPwdBase;
class TPwdFileAttach;
class TStream;

// The six bytes that start a database file and its archive trailer.
inline constexpr uint8_t kArchiveSignature[6] = {0x12, 0x07, 0xF4, 0xCB, 0x7E, 0x8A};
inline constexpr uint32_t kArchiveTrailerSize = 14;
// Attachments stored below this size are packed into units.
inline constexpr uint32_t kSmallAttachment = 8192;
inline constexpr const char* kInvalidSignature = "Invalid database signature.\r%s";
inline constexpr const char* kArchiveDamaged = "The attachment archive is damaged.";
inline constexpr const char* kAttachmentsUnavailable =
    "The attachments of this database could not be read when it was opened. Saving it would "
    "lose their contents, so it cannot be saved.";

// A failure of the archive that the open reports as a warning.
class EArchiveError : public Exception {
 public:
  using Exception::Exception;
};

// Small attachments stored together in one content stream of the archive: the headers of all
// members in unit order, then per member a u32 length and its bytes. Members hold the unit.
class TPwdFilesUnit {
 public:
  std::vector<TPwdFileAttach*> Members;
  bool Changed = false;
  uint32_t BlockSize = 0;
  uint32_t TotalSize = 0;
  uint32_t Index = 0;
  uint32_t Offset = 0;
  uint32_t HeaderSize = 0;
  // The location being written by a save.
  uint32_t NewOffset = 0;
  uint32_t NewBlockSize = 0;
  uint32_t NewHeaderSize = 0;

  int32_t Count() const { return static_cast<int32_t>(Members.size()); }
};

// Every attachment's content in the database file: an area behind the container with one
// content stream per single attachment and per unit, a zlib directory and a 14-byte trailer
// (signature, u32 area size, u32 directory size). The directory pairs with the descriptors of
// the body by GUID order: per unit u32 offset, block size, header size; u32 $FFFFFFFF; per
// attachment u16 unit position, then for 0 u32 offset, block size, header size, else u32 unit
// number.
//
// The database file drives it: LoadFromFile after the body at open (a failure is a warning and
// leaves the contents unavailable, which refuses a save that would lose them), SaveToFile after
// the body at save, AfterSave once the new file is in place (AbandonSave when it is not).
class TPwdFilesArchive {
 public:
  explicit TPwdFilesArchive(TPwdBase* base);
  ~TPwdFilesArchive();
  TPwdFilesArchive(const TPwdFilesArchive&) = delete;
  TPwdFilesArchive& operator=(const TPwdFilesArchive&) = delete;

  TPwdBase* Base() const { return base_; }
  bool Present = false;
  int64_t ArchiveStart = 0;
  int64_t NewStart = 0;

  bool Modified() const { return modified_; }
  // Ignored while the database is updating; true also marks the database modified.
  void SetModified(bool value);
  // Every attachment is re-encoded at the next save (after a change of password or ids).
  void MarkAllChanged();

  // Batch reading: while on, opening a unit member of at most 64 KiB keeps in memory the contents
  // of every member up to it that is that small, so that opening them again reads no file.
  // EndCaching frees those copies.
  bool Caching() const { return caching_; }
  void BeginCaching() { caching_ = true; }
  void EndCaching();

  // The file that holds the archive as it stands (contents are read from it).
  const std::string& FileName() const { return fileName_; }
  // A new file name: the status of the file read is not known until NoteFileRead.
  void SetFileName(std::string fileName) {
    fileName_ = std::move(fileName);
    readFile_.reset();
  }
  // The status of the file whose archive is read (taken in the readers' turn of the read).
  void NoteFileRead(const struct stat& st) { readFile_ = FileStamp::Of(st); }
  // Opens the file for reading a content. Should it no longer be the file whose archive was
  // read or saved (another program saved it since, or a save did not end: another file, size or
  // time of the last write), the contents may lie elsewhere now: EArchiveError says so, and the
  // database must be read again. (A save copies the contents from the file it holds, or under
  // the shared database's lock after reading the file again.)
  TFdStream OpenFile() const;
  // The key of the stored contents (the attachment password and cipher ids). Until a file's
  // archive or a save sets it (a new database, a file without archive), it is the database's
  // own password and cipher ids, so that attachments can be added from the start.
  void SetFilesKey(std::string_view password, std::string_view algorithms);
  SecureBuffer FilesPassword() const;
  std::string FilesAlgorithms() const;
  // The archive of the file could not be read: attachments without new content have no source.
  bool ContentsUnavailable() const { return unavailable_; }

  // Compresses the small new contents kept in memory (its state lives until the next save).
  TAttachmentCompressor& Compressor();
  // The database closes: the key of the contents and the compressor's state are dropped.
  void Forget();

  // The tree's attachments in GUID order.
  std::vector<TPwdFileAttach*> SortedAttachments() const;
  // The same in the tree's order.
  std::vector<TPwdFileAttach*> Attachments() const;

  // Reads trailer and directory of the database file `file` (the whole file). Damage raises
  // EArchiveError (a bad signature the "Invalid database signature." text with fileName) and
  // leaves every attachment without location and the contents unavailable.
  void LoadFromFile(TStream& file);
  // Writes the archive area at the current position of target, with the database's key for new
  // entries. Unchanged contents under the same key are copied as stored. The database's
  // progress runs meanwhile ("Saving <name>...", in KB of stored contents), each attachment's
  // name as the item; a receiver that throws cancels the save.
  void SaveToFile(TStream& target, std::string_view password, std::string_view algorithms);
  // The new file (fileName) is in place: attachments take over their new locations, change
  // flags are cleared and temporary files released; the key of new entries becomes the files
  // key.
  void AfterSave(const std::string& fileName);
  // The new file was not put in place: the locations written are dropped.
  void AbandonSave();

 private:
  // Where each attachment lay when the file's archive was last read or written.
  struct TWrittenEntry {
    TGuid Guid;
    uint32_t Offset = 0;
    uint16_t Position = 0;
  };

  void PackUnits(const std::vector<TPwdFileAttach*>& files);
  // The file's area describes exactly these attachments (GUID order): the same set, each where
  // it was written and with no new content. Only then may a save copy the area as a whole.
  bool MatchesLastWritten(const std::vector<TPwdFileAttach*>& files) const;
  void RememberWritten(const std::vector<TPwdFileAttach*>& files);
  // Calls fn for every attachment of the undo list's copies.
  template <typename Fn>
  void ForEachUndoAttachment(Fn fn);
  // Before the tree's attachments take their new locations: the undo copies' attachments
  // follow their contents into the new file, or lose them when no attachment of the tree held
  // them.
  void MoveUndoCopies();
  void WriteEntries(TStream& out, const std::vector<TPwdFileAttach*>& files,
                    std::string_view password, std::string_view algorithms);

  TPwdBase* base_;
  bool modified_ = false;
  bool unavailable_ = false;
  bool saved_ = false;
  bool copiedWhole_ = false;
  bool caching_ = false;
  std::string fileName_;
  std::optional<FileStamp> readFile_;  // see NoteFileRead
  std::string filesPassword_;          // protected form
  std::string filesAlgorithms_;
  std::string newPassword_;  // protected form: the key of the save being finished
  std::string newAlgorithms_;
  std::unique_ptr<TAttachmentCompressor> compressor_;
  std::vector<TWrittenEntry> lastWritten_;
};

// Orders attachments by GUID, bytes compared from the first.
bool CompareByGuid(const TPwdFileAttach* a, const TPwdFileAttach* b);

}  // namespace pelorin
