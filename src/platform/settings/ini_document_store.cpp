/*
 * Each call is forwarded to the referenced document, so a change shows at once to whoever else
 * uses that document, which has to outlive this object.
 */
#include "platform/settings/ini_document_store.h"

namespace pelorin {

std::string IniDocumentStore::ReadString(const std::string& section, const std::string& key,
                                         const std::string& default_value) {
  // The default stands in only when Get finds no value; a value that is present but empty comes
  // back empty.
  return document_.Get(section, key).value_or(default_value);
}

void IniDocumentStore::WriteString(const std::string& section, const std::string& key,
                                   const std::string& value) {
  // Set's result, whether anything changed, is dropped; its exception for an unusable name passes
  // through to the caller.
  document_.Set(section, key, value);
}

bool IniDocumentStore::ValueExists(const std::string& section, const std::string& key) {
  return document_.Get(section, key).has_value();
}

bool IniDocumentStore::SectionExists(const std::string& section) {
  return document_.HasSection(section);
}

std::vector<std::string> IniDocumentStore::ReadSection(const std::string& section) {
  return document_.Keys(section);
}

std::vector<std::string> IniDocumentStore::ReadSections() { return document_.Sections(); }

void IniDocumentStore::DeleteKey(const std::string& section, const std::string& key) {
  document_.DeleteKey(section, key);
}

void IniDocumentStore::EraseSection(const std::string& section) { document_.EraseSection(section); }

bool IniDocumentStore::Open(bool /*for_write*/) { return true; }

}  // namespace pelorin
