#pragma once

#include <string>
#include <vector>

#include "platform/settings/ini_document.h"
#include "platform/settings/settings_store.h"

namespace pelorin {

// The settings interface over an ini document in memory, for files that are read whole, changed
// as a group and saved in one piece by their owner (report templates). Nothing here touches a
// disk; writes throw only for names that cannot be stored (IniDocument::Set).
class IniDocumentStore : public SettingsStore {
 public:
  explicit IniDocumentStore(IniDocument& document) : document_(document) {}

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  bool ValueExists(const std::string& section, const std::string& key) override;
  bool SectionExists(const std::string& section) override;
  std::vector<std::string> ReadSection(const std::string& section) override;
  std::vector<std::string> ReadSections() override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void EraseSection(const std::string& section) override;
  // The document is always there: opening never fails and closing writes nothing.
  [[nodiscard]] bool Open(bool for_write) override;
  void Close() override {}
  bool IsIniFile() const override { return true; }

 private:
  IniDocument& document_;
};

}  // namespace pelorin
