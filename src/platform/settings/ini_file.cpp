/*
 * Reads use a parsed copy of the file that is replaced when the file's snapshot differs, while
 * writes travel as functions that edit a document and tell whether they changed it. Change queues
 * such a function during a batch or hands it to Update, which runs it on content read afresh under
 * the file lock, not on the cached copy. Functions that cannot reach the file stay in memory, and
 * Current lays them over the stored document, batch changes last. The mutex guards the cache and
 * is not held during the file update.
 */
#include "platform/settings/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/files/checked_io.h"
#include "platform/files/file_snapshot.h"
#include "platform/files/locked_update.h"
#include "platform/settings/pending_changes.h"

namespace pelorin {

struct IniFile::Cache {
  std::mutex mutex;
  FileSnapshot snapshot;
  std::shared_ptr<const IniDocument> document = std::make_shared<IniDocument>();
  std::vector<std::string> warnings;
  bool batch = false;
  PendingChanges<IniDocument> pending;
  // The writes to a file in an encoding that cannot be kept, and the notice of the first one.
  PendingChanges<IniDocument> kept;
  bool told = false;
  std::optional<std::string> notice;
};

IniFile::IniFile(std::string path) : path_(std::move(path)), cache_(std::make_unique<Cache>()) {}

IniFile::~IniFile() = default;

std::shared_ptr<const IniDocument> IniFile::Current() {
  std::lock_guard lock(cache_->mutex);
  return cache_->pending.View(cache_->kept.View(StoredLocked()));
}

std::shared_ptr<const IniDocument> IniFile::StoredLocked() {
  // Taken before the read: if the file changes in between, this snapshot is already outdated and
  // the next call parses again. Taken afterwards, it could vouch for old content.
  const FileSnapshot now = FileSnapshot::Of(path_);
  if (now == cache_->snapshot) return cache_->document;
  std::vector<std::string> warnings;
  std::string bytes;
  try {
    bool truncated = false;
    // Asking for one byte above the limit lets Parse recognise an oversized file. If the read
    // throws, bytes stays empty and the resulting empty document is cached until the snapshot
    // changes.
    bytes = ReadFileIfExists(path_, IniDocument::kMaxFileSize + 1, &truncated);
  } catch (const SystemError& error) {
    warnings.push_back(error.Message());
  }
  cache_->document = std::make_shared<IniDocument>(IniDocument::Parse(bytes, &warnings));
  cache_->warnings = std::move(warnings);
  cache_->snapshot = now;
  return cache_->document;
}

std::optional<std::string> IniFile::Read(const std::string& section, const std::string& key) {
  return Current()->Get(section, key);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& default_value) {
  return Read(section, key).value_or(default_value);
}

bool IniFile::SectionExists(const std::string& section) { return Current()->HasSection(section); }

std::vector<std::string> IniFile::Sections() { return Current()->Sections(); }

std::vector<std::string> IniFile::Keys(const std::string& section) {
  return Current()->Keys(section);
}

std::vector<std::string> IniFile::Warnings() {
  std::lock_guard lock(cache_->mutex);
  // Called for its effect: it refreshes the warnings when the file has changed.
  StoredLocked();
  return cache_->warnings;
}

void IniFile::Change(std::function<bool(IniDocument&)> change) {
  {
    std::lock_guard lock(cache_->mutex);
    if (cache_->batch) {
      cache_->pending.Add(std::move(change), StoredLocked());
      return;
    }
  }
  // Runs after the lock is released, since Update may lock the same non-recursive mutex.
  Update(change);
}

void IniFile::StartBatch() {
  std::lock_guard lock(cache_->mutex);
  cache_->batch = true;
}

void IniFile::CommitBatch() {
  PendingChanges<IniDocument> changes;
  {
    std::lock_guard lock(cache_->mutex);
    // The batch ends before the write is tried, so a failing Update leaves nothing queued.
    cache_->batch = false;
    changes = cache_->pending.Take();
  }
  if (changes.Empty()) return;
  // The change owns the batch: it may be kept (see Update).
  Update([changes = std::move(changes)](IniDocument& doc) { return changes.ApplyTo(doc); });
}

void IniFile::Update(const std::function<bool(IniDocument&)>& change) {
  SafeSaveOptions options;
  options.mode = 0600;
  std::string foreign;
  UpdateFileLocked(
      path_, IniDocument::kMaxFileSize,
      [&](std::string& content) {
        IniDocument doc = IniDocument::Parse(content);
        if (!doc.IsComplete()) {
          throw SystemError("Cannot change " + path_ + ", it is too large", EFBIG);
        }
        foreign = doc.ForeignEncoding();
        // Decided before the change runs; the change is kept in memory further down instead.
        if (!foreign.empty()) return false;
        if (!change(doc)) return false;
        content = doc.Serialize();
        return true;
      },
      options);
  if (foreign.empty()) return;
  std::lock_guard lock(cache_->mutex);
  cache_->kept.Add(change, StoredLocked());
  // This flag outlasts TakeNotice, so later kept writes raise no second notice.
  if (!cache_->told) {
    cache_->told = true;
    cache_->notice = "The settings file " + path_ + " is in " + foreign +
                     ", which this program cannot write. Changed settings are kept until the "
                     "program ends; the file stays as it is.";
  }
}

std::optional<std::string> IniFile::TakeNotice() {
  std::lock_guard lock(cache_->mutex);
  return std::exchange(cache_->notice, std::nullopt);
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  // Checked here so that a bad name throws from this call even in a batch, where Set runs later.
  // The lambda copies its strings because it may outlive the call.
  IniDocument::ValidateSectionName(section);
  IniDocument::ValidateKeyName(key);
  Change([section, key, value](IniDocument& doc) { return doc.Set(section, key, value); });
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  Change([section, key](IniDocument& doc) { return doc.DeleteKey(section, key); });
}

void IniFile::EraseSection(const std::string& section) {
  Change([section](IniDocument& doc) { return doc.EraseSection(section); });
}

bool IniFile::CanWrite() const {
  const std::string folder = FolderOf(path_);
  // The new content replaces the file through a temporary file in the same folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  // O_NONBLOCK keeps the probe from waiting on a FIFO that has no reader.
  UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.IsOpen()) return true;
  return errno == ENOENT;
}

}  // namespace pelorin
