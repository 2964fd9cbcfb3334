#pragma once

// Report templates: how records (or change-log entries) are printed. Every ".rpt" file of a
// templates folder is one template; a TReportTemplatesList holds the templates of one folder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/columns/column_model.h"
#include "gui/services/report_services.h"

namespace pelorin {

class TReportTemplatesList;

// Paper orientation of a template.
inline constexpr uint8_t kOrientationPortrait = 0;
inline constexpr uint8_t kOrientationLandscape = 1;
// Report types besides gui::kReportTypeList.
inline constexpr uint8_t kReportTypeCard = 1;

// The extension of template files.
inline constexpr const char kTemplateExtension[] = ".rpt";

// One template. A template made without an owner is a prototype (or a temporary template of a
// preview); a template in a list is owned by it and leaves it through TReportTemplatesList::Free.
class TReportTemplate : public gui::TReportTemplate {
 public:
  explicit TReportTemplate(TReportTemplatesList* owner = nullptr);
  ~TReportTemplate() override;
  TReportTemplate(const TReportTemplate&) = delete;
  TReportTemplate& operator=(const TReportTemplate&) = delete;

  // The name under which the file was last read or written; empty for a template never stored.
  std::string LoadedName;
  // File name without folder and extension; unique within the owner list.
  std::string Name;
  TReportTemplatesList* Owner = nullptr;
  // Shown to the user; when empty, Name is shown.
  std::string DisplayName;
  // Printed at the top of the first page.
  std::string Title;
  uint8_t Orientation = kOrientationPortrait;
  std::string FontName = "Arial";
  int32_t FontSize = 8;
  // Stored and edited only: printing uses the user locale's character set.
  int32_t FontCharset = 1;
  // Delivered with the product: never deleted by the manager; the editor changes only its
  // DisplayName.
  bool Predefined = false;
  // ReportType and AlternateColors are the interface's fields.

  // One column set per folder structure.
  TzqColListCollection& Columns() override { return columns_; }
  const TzqColListCollection& Columns() const { return columns_; }

  // Copies every setting and the column sets (with their state), not the names or the owner.
  void AssignValues(const TReportTemplate& source);

 private:
  TzqColListCollection columns_;
};

// The templates of one folder, in the order the file system lists them; owns them.
class TReportTemplatesList {
 public:
  // An empty list of that folder (see SetFolder) with a prototype of the defaults.
  explicit TReportTemplatesList(const std::string& folder = {});
  ~TReportTemplatesList();
  TReportTemplatesList(const TReportTemplatesList&) = delete;
  TReportTemplatesList& operator=(const TReportTemplatesList&) = delete;

  // Always ends with a separator ("/" is added when missing), unless empty.
  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& folder);
  // Every template the list makes starts as a copy of this one.
  TReportTemplate& Prototype() { return *prototype_; }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The template at that position, or none out of range.
  TReportTemplate* Items(int32_t index) const;
  int32_t IndexOf(const TReportTemplate* item) const;
  // Frees every template.
  void Clear();
  // A new template with the prototype's values, appended.
  TReportTemplate* AddTemplate();
  // Removes the template from the list and frees it; a template of another list is left alone.
  void Free(TReportTemplate* item);

 private:
  std::string folder_;
  std::unique_ptr<TReportTemplate> prototype_;
  std::vector<std::unique_ptr<TReportTemplate>> items_;
};

// DisplayName, or Name when that is empty.
std::string GetDisplayName(const TReportTemplate& item);
// The owner's folder (nothing without an owner) + Name + ".rpt".
std::string GetTemplateFileName(const TReportTemplate& item);
// Sets Name; throws pelorin::Exception "Template with name '<name>' already exists.\rPlease
// choose other name." when another template of the same owner has exactly that name (letter
// case counts).
void SetTemplateName(TReportTemplate& item, const std::string& new_name);
// The message of a name another template has: "Template with name '<name>' already exists.\r
// Please choose other name."
std::string TemplateNameTakenText(const std::string& name);

// A "#" title of the delivered templates replaced by the program's text: "#10" "Action Log",
// "#20" "List of records", "#21" "My private data", "#30" "Cards" (the number is an optional
// sign and the leading digits, 0 when there are none); anything else stays as it is.
std::string ResolveReportTitle(const std::string& text);

}  // namespace pelorin
