// The database file around loading and saving: holding the file against other writers, the
// read-only fallback, and the safe save through a temporary file beside the database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/icon_list.h"
#include "database/changes/change_log.h"
#include "database/engine_callbacks.h"
#include "database/file/database_file.h"
#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/streams/block_read_stream.h"
#include "database/streams/file_stream.h"
#include "database/streams/protected_string.h"
#include "platform/files/safe_save.h"
#include "platform/files/save_leftovers.h"
#include "platform/memory/stack_wipe.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kOpenAttempts = 3;
constexpr uint32_t kOpenRetryDelay = 100;
constexpr int kSaveAttempts = 10;
constexpr uint32_t kSaveRetryDelay = 200;
constexpr const char* kTempPrefix = "ZQTF";
constexpr const char* kRewriteCompleted =
    "The last save of %s was interrupted while the file was being rewritten. The save has been "
    "completed from the copy that was kept beside the file.";
constexpr const char* kRewriteUnfinished =
    "The last save of %s was interrupted while the file was being rewritten, and only a user who "
    "may write the file can complete it. Until then the database cannot be opened; the new "
    "content is kept whole beside the file.";
// How often a read finds that a rewrite it waited for stopped part way, finishes it, and reads
// again.
constexpr int kReadAttempts = 3;

FileTime LastWriteTime(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  return FileTimeFromTimespec(st.st_mtim);
}

FileTime LastWriteTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return FileTimeFromTimespec(st.st_mtim);
}

// Whether the file can be opened for writing (nothing is written and no share mark taken).
bool CanWriteFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return fd.IsOpen();
}

// True when `file` is the file now at `path` (a save that replaced the file put it there; a
// save that rewrote the file in place wrote through it only as the temporary copy).
bool IsFileAt(const SharedFile& file, const std::string& path) {
  struct stat held;
  struct stat named;
  return file.IsOpen() && ::fstat(file.Fd(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

void TPwdBase::Open(std::string_view password) {
  // The dead frames of the load held the key, the password and decrypted values (a wrong
  // password's attempt too): they are cleared before the caller goes on. Without a password
  // only the plain part is read, which anyone can read: there is nothing to clear.
  std::optional<ScopedStackClear> clearStack;
  if (!password.empty()) clearStack.emplace();
  password_ = ProtectString(password);
  try {
    LoadFromFile({});
    EnsureRootFields();
    // A version this program does not read loads nothing and raises nothing: left open, the
    // empty database could be saved over the file. Read without a password (the database
    // list) the object stays closed and its name tells why, so it is listed.
    if (loadFailed_) {
      if (!password.empty()) throw Exception(UnsupportedVersionText(versionMajor_));
      EnsureUsers();
    }
  } catch (...) {
    Close();
    throw;
  }
  filesPassword_ = password_;
  filesCryptAlgorithms_ = cryptAlgorithms_;
}

void TPwdBase::SetLogClient(std::unique_ptr<TPwdLogClient> client) {
  logClient_ = std::move(client);
}

void TPwdBase::Close() {
  TPwdUpdateScope update(this);
  EnsureRootFields();
  EnsureUsers();
  Logout();
  password_.clear();
  filesPassword_.clear();
  logServerPassword_.clear();
  ClearTree();
  if (archive_ != nullptr) archive_->Forget();
  ReleaseFile();
  UnlockDatabase(true);
  modified_ = false;
  logClient_.reset();
  // The change log is valid only while the database is open, like the tree; its values (former
  // passwords among them) need not stay in memory after the close.
  ClearIconsAndLog();
}

void TPwdBase::ReleaseFile() {
  if (!file_.IsOpen()) return;
  try {
    file_.Close();
  } catch (const SystemError&) {
    // Only read and held: a failed close loses nothing.
  }
  file_ = SharedFile();
}

bool TPwdBase::AcquireFile() {
  if (file_.IsOpen()) return true;
  bool success = false;
  for (int attempt = 0; attempt < kOpenAttempts && !success; ++attempt) {
    struct stat st;
    if (::stat(fileName_.c_str(), &st) != 0 && errno == ENOENT) {
      success = true;  // nothing to hold
      break;
    }
    try {
      file_ = SharedFile::Open(fileName_, FileAccess::ReadWrite, FileShare::DenyWrite);
      SetFileDate(LastWriteTime(file_.Fd()));
      success = true;
    } catch (const Exception&) {
      if (attempt + 1 < kOpenAttempts) Sleep(kOpenRetryDelay);
    }
  }
  readOnlyReason_ = kReadOnlyFileHeld;
  SetReadOnly(!success);
  return success;
}

void TPwdBase::LoadFromFile(const std::string& fileName) {
  TWaitScope wait;
  concurrentWrite_ = false;  // the file says
  if (!fileName.empty()) fileName_ = fileName;
  SetReadOnly(false);
  ReleaseFile();
  if (!IsOpen()) {
    LoadPlainPart();
    return;
  }

  // Read without denying anybody anything: a save that renames a new file over this one never
  // waits for the read, and a rewrite in place takes turns with it (ReadFrom).
  SharedFile file;
  try {
    ClearSaveLeftovers(true);
    file = SharedFile::Open(fileName_, FileAccess::Read, FileShare::DenyNone);
  } catch (const Exception&) {
    SetReadOnly(false);
    loadFailed_ = false;
    password_.clear();
    throw;
  }
  try {
    ReadFrom(file);
  } catch (...) {
    password_.clear();
    throw;
  }
  if (!IsOpen() || loadFailed_) return;
  if (concurrentWrite_) {
    // A shared database is never held and its writers take turns through the lock file; it is
    // read-only only when this user may not write the file.
    if (!CanWriteFile(fileName_)) {
      SetReadOnly(true);
      readOnlyReason_ = kReadOnlyFileHeld;
    }
    return;
  }
  // Held against other writers from now on. Another program that holds it makes the database
  // read-only (after about 300 ms of retries), as does a file this user may not write.
  SharedFile held;
  for (int attempt = 0; attempt < kOpenAttempts && !held.IsOpen(); ++attempt) {
    try {
      held = SharedFile::Open(fileName_, FileAccess::ReadWrite, FileShare::DenyWrite);
    } catch (const Exception&) {
      Sleep(kOpenRetryDelay);
    }
  }
  if (!held.IsOpen()) {
    SetReadOnly(true);
    readOnlyReason_ = kReadOnlyFileHeld;
    return;
  }
  struct stat read;
  struct stat now;
  if (::fstat(file.Fd(), &read) != 0 || ::fstat(held.Fd(), &now) != 0 ||
      FileStamp::Of(read) != FileStamp::Of(now)) {
    // Another program saved the file between the read and the hold: what is held now is read,
    // and nobody else writes it meanwhile.
    try {
      ReadFrom(held);
    } catch (...) {
      password_.clear();
      throw;
    }
    if (!IsOpen() || loadFailed_ || concurrentWrite_) return;
  }
  file_ = std::move(held);
}

void TPwdBase::ReadFrom(SharedFile& file) {
  {
    RewriteTurn turn = RewriteTurn::ForReading(file.Fd(), fileName_, kReaderWaitMs);
    // The rewrite this read may have waited for was killed with the file half rewritten: it is
    // finished from its copy (or the read refused) before anything is read.
    for (int attempt = 1; attempt < kReadAttempts && RewriteLeftUnfinished(fileName_, kTempPrefix);
         ++attempt) {
      turn.End();
      ClearSaveLeftovers(true);
      turn = RewriteTurn::ForReading(file.Fd(), fileName_, kReaderWaitMs);
    }
    struct stat st;
    if (::fstat(file.Fd(), &st) == 0) {
      NoteFileRead(st);
    } else {
      SetFileDate(0);
      readStamp_.reset();
    }
    file.Seek(0, SEEK_SET);
    TFileStream stream(file);
    LoadDatabase(stream);
    if (IsOpen() && versionMajor_ >= version_gate::kArchive) {
      try {
        Archive().SetFileName(fileName_);
        if (::fstat(file.Fd(), &st) == 0) Archive().NoteFileRead(st);
        const SecureBuffer password = GetPassword();
        Archive().SetFilesKey(
            std::string_view(reinterpret_cast<const char*>(password.data()), password.size()),
            cryptAlgorithms_);
        TFileStream archiveStream(file);
        Archive().LoadFromFile(archiveStream);
      } catch (const std::exception& e) {
        CallMsgBox(
            std::string("Error while reading file archive part of the database.\r\n") + e.what(),
            MB_ICONWARNING);
      }
    }
  }
}

void TPwdBase::ClearSaveLeftovers(bool finish) {
  if (finish) {
    RewriteRecovery recovery = RewriteRecovery::None;
    try {
      recovery = FinishInterruptedRewrite(fileName_, kTempPrefix, kReaderWaitMs);
    } catch (const SystemError& e) {
      // The copy stays for the next open; the file is read as it is.
      CallMsgBox(e.what(), MB_ICONWARNING);
    }
    if (recovery == RewriteRecovery::Completed) {
      CallMsgBox(FormatText(kRewriteCompleted, {fileName_}), MB_ICONINFORMATION);
    } else if (recovery == RewriteRecovery::Unfinished) {
      // Nothing of a half rewritten file is read (it may read as a wrong password, or as a tree
      // of one save with the attachments of another).
      throw Exception(FormatText(kRewriteUnfinished, {fileName_}));
    }
  }
  (void)RemoveStaleTempFiles(FolderOf(ResolveSaveTarget(fileName_)), kTempPrefix, AppClock().Now());
}

// Without a password only the plain part is read, which anybody may read, and nothing of this
// program holds a database against readers: the file is opened outside the share modes (for a
// folder of many databases the marks would cost more than the read) and read through one block,
// so that a small file costs an open, a status, one read and a close.
void TPwdBase::LoadPlainPart() {
  struct stat st;
  UniqueFd fd;
  try {
    fd = OpenRegularFileForReading(fileName_, st);
  } catch (const Exception& e) {
    loadFailed_ = true;
    SetNameValue(FileNameOnly(fileName_) + " (" + e.what() + ")");
    return;
  }
  NoteFileRead(st);
  TBlockReadStream stream(fd.Get(), st.st_size, fileName_);
  try {
    LoadDatabase(stream);
  } catch (...) {
    password_.clear();
    throw;
  }
}

// Saving in place (cutting the database file, copying the new content into it, and on failure
// deleting it to move the temporary file in) can lose both copies. Here the new content is
// written to a temporary file in the same folder, flushed, and renamed over the database file,
// so that at every moment one complete copy is on disk; an error names the file that holds it.
void TPwdBase::SaveToFile(const std::string& fileName) {
  // Writing unprotects every value: the dead frames are cleared when the save ends.
  const ScopedStackClear clearStack;
  TWaitScope wait;
  if (loadFailed_) throw Exception(FormatText(kNotLoadedNotSaved, {fileName_}));
  // The file read last is not the one written now.
  readStamp_.reset();
  if (!fileName.empty() && fileName != fileName_) {
    ReleaseFile();
    fileName_ = fileName;
  }
  if (GetPassword().size() == 0) throw Exception(kEmptyPassword);
  const bool wasHeld = file_.IsOpen();
  const uint32_t counterBefore = saveCounter_;
  const uint16_t majorBefore = versionMajor_;
  const uint16_t versionBefore = version_;

  // A file this database does not hold is taken for the save like the held one, so that a
  // program that holds it against writers is respected (the rename would pass over its hold).
  SharedFile guard;
  if (!wasHeld && ::access(fileName_.c_str(), F_OK) == 0) {
    for (int attempt = 1;; ++attempt) {
      try {
        guard = SharedFile::Open(fileName_, FileAccess::ReadWrite, FileShare::DenyWrite);
        break;
      } catch (const Exception&) {
        if (attempt >= kSaveAttempts) throw;
        Sleep(kSaveRetryDelay);
      }
    }
  }

  SafeSaveOptions options;
  options.temp_prefix = kTempPrefix;
  options.fault_injector = saveStepFault_;
  options.reader_wait_ms = kReaderWaitMs;
  SharedFile newFile;
  try {
    lastSave_ = SaveFileSafely(
        fileName_,
        [&](int /*fd*/, const std::string& tempPath) {
          // The new file is held from the moment it exists, so that the hold passes to it with
          // the rename and no other writer gets in between.
          newFile = SharedFile::Open(tempPath, FileAccess::ReadWrite, FileShare::DenyWrite);
          TFileStream out(newFile);
          out.WriteFault = saveWriteFault_;
          try {
            SaveDatabase(out);
            const SecureBuffer password = GetPassword();
            Archive().SaveToFile(
                out,
                std::string_view(reinterpret_cast<const char*>(password.data()), password.size()),
                cryptAlgorithms_);
            out.Flush();
          } catch (const SystemError&) {
            throw;
          } catch (const Exception&) {
            if (out.LastErrorNumber == 0) throw;
            // The container reports a failed write as its own error; the cause is the file's.
            throw SystemError(out.LastErrorText, out.LastErrorNumber);
          }
        },
        options);
  } catch (const SafeSaveError& e) {
    if (e.NewContentInPlace()) {
      // The new file is in place but may not be on disk yet: it is the database file now (the
      // database stays modified, so the next save writes it again).
      Archive().AfterSave(fileName_);
      if (wasHeld && !concurrentWrite_ && !ReadOnly() && IsFileAt(newFile, fileName_)) {
        file_ = std::move(newFile);
      }
    } else {
      Archive().AbandonSave();
      saveCounter_ = counterBefore;
      versionMajor_ = majorBefore;
      version_ = versionBefore;
    }
    throw;
  } catch (...) {
    Archive().AbandonSave();
    saveCounter_ = counterBefore;
    versionMajor_ = majorBefore;
    version_ = versionBefore;
    throw;
  }
  Archive().AfterSave(fileName_);
  modified_ = false;
  ClearSaveLeftovers(false);
  if (concurrentWrite_) {
    newFile = SharedFile();
    SetFileDate(LastWriteTime(fileName_));
    return;
  }
  if (wasHeld && !ReadOnly()) {
    // A file rewritten in place is still the held one; a replaced one passes the hold on.
    if (lastSave_.method == SafeSaveMethod::Replaced) file_ = std::move(newFile);
    newFile = SharedFile();
    SetFileDate(LastWriteTime(file_.Fd()));
    return;
  }
  newFile = SharedFile();
  ReleaseFile();
  if (ReadOnly() && readOnlyReason_ == kReadOnlyNoRights) {
    // The workspace made it read-only because the session may change nothing, and let the
    // file go for other writers; a save changes neither, so the file is not taken again.
    SetFileDate(LastWriteTime(fileName_));
    return;
  }
  // Read-only because another program held the file: holding it now succeeds once that
  // program has let it go, and the database is writable again (else it stays read-only, which
  // AcquireFile records; the save itself succeeded either way).
  static_cast<void>(AcquireFile());
}

}  // namespace pelorin
