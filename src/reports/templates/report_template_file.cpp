#include "reports/templates/report_template_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "gui/columns/column_model.h"
#include "gui/languages/resource_strings.h"
#include "platform/files/checked_io.h"
#include "platform/files/safe_save.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/ini_document.h"
#include "platform/settings/ini_document_store.h"
#include "platform/system/system_error.h"
#include "reports/templates/report_template.h"

namespace pelorin {

namespace {

// Templates hold no secrets, and a shared reports folder is read by every user of the program.
constexpr mode_t kTemplateFileMode = 0644;

struct TemplateDocument {
  IniDocument document;
  // Only the beginning of a larger file was read: it must not be written back.
  bool partial = false;
};

// The file as it is now; a missing file gives an empty document. Other errors throw when
// `throw_unreadable`, else give an empty document too.
TemplateDocument ReadTemplateDocument(const std::string& path, bool throw_unreadable) {
  TemplateDocument result;
  try {
    bool truncated = false;
    const std::string bytes = ReadFileBytes(path, kMaxTemplateFileSize, &truncated);
    result.document = IniDocument::Parse(bytes);
    result.partial = truncated || !result.document.IsComplete();
  } catch (const SystemError& error) {
    if (throw_unreadable && error.ErrorNumber() != ENOENT) throw;
  }
  return result;
}

// The collection works on the store only while it reads or writes; the pointers it hands its
// lists must not outlive the store.
class CollectionStoreScope {
 public:
  CollectionStoreScope(TzqColListCollection& columns, SettingsStore& store) : columns_(columns) {
    columns_.Ini = &store;
  }
  ~CollectionStoreScope() {
    columns_.Ini = nullptr;
    for (int32_t i = 0; i < columns_.Count(); ++i) columns_.GetItem(i)->Ini = nullptr;
  }
  CollectionStoreScope(const CollectionStoreScope&) = delete;
  CollectionStoreScope& operator=(const CollectionStoreScope&) = delete;

 private:
  TzqColListCollection& columns_;
};

TReportTemplatesList& OwnerOf(const TReportTemplate& item) {
  if (item.Owner == nullptr) throw std::logic_error("a report template without a list has no file");
  return *item.Owner;
}

// Whether both names lead to one file: names that differ only in letter case do on a folder that
// ignores case, and so do a link and what it points to.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Deletes a file; one that is already gone counts as deleted.
void DeleteTemplateFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowLastSystemError(path);
}

}  // namespace

void LoadReportTemplate(TReportTemplate& item, const std::string& name) {
  TReportTemplatesList& owner = OwnerOf(item);
  if (!name.empty()) SetTemplateName(item, name);
  TemplateDocument file = ReadTemplateDocument(GetTemplateFileName(item), false);
  IniDocumentStore ini(file.document);
  const std::string p = kTemplateParametersSection;
  item.Predefined = ini.ReadBool(p, "Predefined", item.Predefined);
  item.ReportType = static_cast<uint8_t>(ini.ReadInteger(p, "ReportType", item.ReportType));
  item.Title = ResolveReportTitle(ini.ReadString(p, "Title", ""));
  item.DisplayName = ResolveReportTitle(ini.ReadString(p, "DisplayName", ""));
  item.Orientation = static_cast<uint8_t>(ini.ReadInteger(p, "Orientation", item.Orientation));
  item.FontName = ini.ReadString(p, "FontName", item.FontName);
  item.FontSize = ini.ReadInteger(p, "FontSize", item.FontSize);
  item.FontCharset = ini.ReadInteger(p, "FontCharset", item.FontCharset);
  item.AlternateColors = ini.ReadBool(p, "AlternateColors", item.AlternateColors);
  TzqColListCollection& columns = item.Columns();
  columns.Flags = owner.Prototype().Columns().Flags;
  {
    CollectionStoreScope scope(columns, ini);
    columns.LoadFromIni(kTemplateColumnsSection);
  }
  item.LoadedName = item.Name;
}

void SaveReportTemplate(TReportTemplate& item) {
  TReportTemplatesList& owner = OwnerOf(item);
  ForceFolder(owner.Folder());
  const std::string path = GetTemplateFileName(item);
  // A name that differs from another template's only in letter case leads to that template's
  // file on a folder that ignores case: writing it would replace the other template.
  for (int32_t i = 0; i < owner.Count(); ++i) {
    const TReportTemplate* other = owner.Items(i);
    if (other == &item || other->LoadedName.empty()) continue;
    if (SameFile(owner.Folder() + other->LoadedName + kTemplateExtension, path)) {
      throw Exception(TemplateNameTakenText(item.Name));
    }
  }
  TemplateDocument file = ReadTemplateDocument(path, true);
  if (file.partial) {
    throw Exception(FormatText(
        LoadResString("The file %s is too large for a report template and was left as it is."),
        {path}));
  }
  IniDocumentStore ini(file.document);
  const std::string p = kTemplateParametersSection;
  ini.WriteBool(p, "Predefined", item.Predefined);
  ini.WriteInteger(p, "ReportType", item.ReportType);
  ini.WriteString(p, "Title", item.Title);
  ini.WriteString(p, "DisplayName", item.DisplayName);
  ini.WriteInteger(p, "Orientation", item.Orientation);
  ini.WriteString(p, "FontName", item.FontName);
  ini.WriteInteger(p, "FontSize", item.FontSize);
  ini.WriteInteger(p, "FontCharset", item.FontCharset);
  ini.WriteBool(p, "AlternateColors", item.AlternateColors);
  {
    CollectionStoreScope scope(item.Columns(), ini);
    item.Columns().SaveToIni(kTemplateColumnsSection);
  }
  SafeSaveOptions options;
  options.mode = kTemplateFileMode;
  SaveFileSafely(path, file.document.Serialize(), options);
  if (!item.LoadedName.empty() && item.LoadedName != item.Name) {
    // The old name may be the file just written (a change of letter case only): it stays.
    const std::string old_path = owner.Folder() + item.LoadedName + kTemplateExtension;
    if (!SameFile(old_path, path)) DeleteTemplateFile(old_path);
  }
  item.LoadedName = item.Name;
}

void DeleteReportTemplate(TReportTemplate& item) {
  DeleteTemplateFile(GetTemplateFileName(item));
  if (item.Owner != nullptr) item.Owner->Free(&item);
}

void LoadReportTemplates(TReportTemplatesList& list) {
  list.Clear();
  if (list.Folder().empty()) return;
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(list.Folder(), error);
  const std::string extension = kTemplateExtension;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.size() < extension.size() ||
        file.compare(file.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;
    names.push_back(file.substr(0, file.size() - extension.size()));
  }
  for (const std::string& name : names) {
    TReportTemplate* item = list.AddTemplate();
    try {
      LoadReportTemplate(*item, name);
    } catch (...) {
      list.Free(item);
      throw;
    }
  }
}

}  // namespace pelorin
