#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_document.h"

namespace pelorin {

// An ini file on disk with private-profile semantics (see IniDocument). Every read sees the
// file as it is now (it is parsed again when it changed); every write re-reads the file under
// an exclusive lock, changes the one value and replaces the file atomically (SaveFileSafely),
// so writers in other processes never lose each other's values. The file keeps its mode.
// Reads of a missing or unreadable file give nothing; writes throw SystemError or Exception.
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

  // Whether the file can be changed: it (or, when missing, its folder) is writable and the
  // folder takes the replacement file. Opens nothing for truncation and changes nothing.
  bool CanWrite() const;
  // Problems met the last time the file was parsed.
  std::vector<std::string> Warnings();

 private:
  struct Cache;
  std::shared_ptr<const IniDocument> Current();
  void Update(const std::function<bool(IniDocument&)>& change);

  std::string path_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace pelorin
