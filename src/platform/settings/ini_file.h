#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/ini_document.h"

namespace pelorin {

// An ini file on disk with private-profile semantics (see IniDocument). Every read sees the
// file as it is now (it is parsed again when it changed); every write re-reads the file under
// an exclusive lock, changes the one value and replaces the file atomically (SaveFileSafely),
// so writers in other processes never lose each other's values. The file keeps its mode.
// Reads of a missing or unreadable file give nothing; writes throw SystemError or Exception.
//
// A file in an encoding this writer cannot keep (IniDocument::ForeignEncoding) is never
// rewritten: its writes are kept in memory instead, for the life of the object (reads see them),
// and the first such write leaves a notice for the user (TakeNotice).
//
// Between StartBatch and CommitBatch the writes are kept in memory instead (reads see the file
// with them on top) and CommitBatch makes them all in one such locked update: one save for a
// whole group of settings. Names are still checked by each write.
class IniFile {
 public:
  explicit IniFile(std::string path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& Path() const { return path_; }

  std::optional<std::string> Read(const std::string& section, const std::string& key);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value);
  bool SectionExists(const std::string& section);
  std::vector<std::string> Sections();
  std::vector<std::string> Keys(const std::string& section);

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);

  // Starts keeping writes in memory; a batch already started goes on.
  void StartBatch();
  // Ends the batch and writes its changes; nothing when there are none. Throws like a write
  // when they cannot be written: the batch is over then and the file as it was.
  void CommitBatch();

  // Whether the file can be changed: it (or, when missing, its folder) is writable and the
  // folder takes the replacement file. Opens nothing for truncation and changes nothing.
  bool CanWrite() const;
  // Problems met the last time the file was parsed.
  std::vector<std::string> Warnings();
  // What the user should hear of once (the writes kept in memory); empty after it was taken.
  std::optional<std::string> TakeNotice();

 private:
  struct Cache;
  // The file's content, parsed again when it changed; with the batch's changes on top.
  std::shared_ptr<const IniDocument> Current();
  std::shared_ptr<const IniDocument> StoredLocked();
  // Makes a change now, or keeps it in the batch.
  void Change(std::function<bool(IniDocument&)> change);
  void Update(const std::function<bool(IniDocument&)>& change);

  std::string path_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace pelorin
