// The readers of stored column sets: a section of the settings store in the current or the
// older layout, and a collection of sets, as hand-editing, damage or another version leaves
// them. The input is ini-like text ("[section]" lines and "key=value" lines) put into a store
// in memory; its first byte chooses the set's flags. Whatever is read must save and read back
// to the same columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gui/columns/column_model.h"
#include "platform/settings/settings_store.h"

namespace {

using pelorin::TzqColListCollection;
using pelorin::TzqColumnsList;

// A settings store in memory, exact names.
class MemoryStore : public pelorin::SettingsStore {
 public:
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) override {
    const auto s = sections_.find(section);
    if (s == sections_.end()) return default_value;
    const auto k = s->second.find(key);
    return k == s->second.end() ? default_value : k->second;
  }
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    sections_[section][key] = value;
  }
  bool ValueExists(const std::string& section, const std::string& key) override {
    const auto s = sections_.find(section);
    return s != sections_.end() && s->second.count(key) != 0;
  }
  bool SectionExists(const std::string& section) override { return sections_.count(section) != 0; }
  std::vector<std::string> ReadSection(const std::string& section) override {
    std::vector<std::string> keys;
    const auto s = sections_.find(section);
    if (s != sections_.end()) {
      for (const auto& [key, value] : s->second) keys.push_back(key);
    }
    return keys;
  }
  std::vector<std::string> ReadSections() override {
    std::vector<std::string> names;
    for (const auto& [name, keys] : sections_) names.push_back(name);
    return names;
  }
  void DeleteKey(const std::string& section, const std::string& key) override {
    const auto s = sections_.find(section);
    if (s != sections_.end()) s->second.erase(key);
  }
  void EraseSection(const std::string& section) override { sections_.erase(section); }
  bool Open(bool) override { return true; }
  void Close() override {}
  bool IsIniFile() const override { return true; }

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

constexpr const char kSection[] = "S";

void Fill(MemoryStore& store, std::string_view text) {
  std::string section = kSection;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    store.WriteString(section, std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
}

// The set as its owner makes it: a fixed set holds its own columns, ids 0 to 3.
void MakeSet(TzqColumnsList& list, pelorin::SettingsStore& store, uint8_t flags) {
  list.Ini = &store;
  list.Flags = flags;
  if ((flags & pelorin::kColumnsFixedSet) != 0) {
    for (int32_t id = 0; id < 4; ++id) list.AddField("C" + std::to_string(id), id, 10);
  }
}

// Everything but the caption, which the older layout does not hold (nor the name, for a fixed
// set: the older layout renames its columns, the current one does not).
struct Shape {
  std::string name;
  int32_t id, width, chars;
  bool visible;
  bool operator==(const Shape&) const = default;
};
std::vector<Shape> ShapeOf(const TzqColumnsList& list) {
  const bool fixed = (list.Flags & pelorin::kColumnsFixedSet) != 0;
  std::vector<Shape> out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto& c = *list.GetItem(i);
    out.push_back({fixed ? std::string() : c.Name, c.Id, c.Width, c.WidthChars, c.Visible});
  }
  return out;
}
bool HasBar(const TzqColumnsList& list) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto& c = *list.GetItem(i);
    if (c.Name.find('|') != std::string::npos || c.Caption.find('|') != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0] & 3;
  MemoryStore store;
  Fill(store, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  TzqColumnsList list;
  MakeSet(list, store, flags);
  const size_t before = static_cast<size_t>(list.Count());
  list.LoadFromIni(kSection);
  if ((flags & pelorin::kColumnsFixedSet) != 0 && static_cast<size_t>(list.Count()) != before) {
    std::abort();  // a fixed set neither gains nor loses columns
  }
  if (list.Count() > pelorin::kMaxStoredColumns) std::abort();
  // Names are stored without escaping, so only a set without "|" in them must come back whole.
  if (!HasBar(list)) {
    list.SaveToIni("Copy");
    TzqColumnsList copy;
    MakeSet(copy, store, flags);
    if (!copy.LoadFromIni("Copy") || ShapeOf(copy) != ShapeOf(list)) std::abort();
  }

  TzqColListCollection sets;
  sets.Ini = &store;
  sets.Flags = flags;
  if ((flags & pelorin::kColumnsFixedSet) != 0) sets.Add();
  sets.LoadFromIni(kSection);
  if (sets.Count() > pelorin::kMaxStoredColumnSets) std::abort();
  sets.SaveToIni("CopySets");
  return 0;
}
