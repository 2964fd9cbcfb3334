/*
 * Holds report templates in memory: copying one template's values to another, keeping the owning
 * list, and forming names and file names. The list owns its templates and hands out raw pointers,
 * which stay valid while the list grows but end with Free or Clear. Names are changed through
 * SetTemplateName, which looks for duplicates in the template's owner.
 */
#include "reports/templates/report_template.h"

#include <algorithm>

#include "crypto/exception.h"
#include "gui/languages/resource_strings.h"

namespace pelorin {

TReportTemplate::TReportTemplate(TReportTemplatesList* owner) : Owner(owner) {}

TReportTemplate::~TReportTemplate() = default;

// Copies everything but Name and Owner, so the target keeps its identity and place in its list; a
// caller that needs the name copies it separately.
void TReportTemplate::AssignValues(const TReportTemplate& source) {
  DisplayName = source.DisplayName;
  Title = source.Title;
  Orientation = source.Orientation;
  FontName = source.FontName;
  FontSize = source.FontSize;
  FontCharset = source.FontCharset;
  ReportType = source.ReportType;
  Predefined = source.Predefined;
  AlternateColors = source.AlternateColors;
  columns_.Assign(source.columns_, true);
}

TReportTemplatesList::TReportTemplatesList(const std::string& folder)
    : prototype_(std::make_unique<TReportTemplate>()) {
  SetFolder(folder);
}

TReportTemplatesList::~TReportTemplatesList() = default;

void TReportTemplatesList::SetFolder(const std::string& folder) {
  folder_ = folder;
  // "reports" becomes "reports/", so a file name can simply be appended; an empty folder stays
  // empty.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

TReportTemplate* TReportTemplatesList::Items(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int32_t TReportTemplatesList::IndexOf(const TReportTemplate* item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return static_cast<int32_t>(i);
  }
  return -1;
}

void TReportTemplatesList::Clear() { items_.clear(); }

TReportTemplate* TReportTemplatesList::AddTemplate() {
  auto item = std::make_unique<TReportTemplate>(this);
  item->AssignValues(*prototype_);
  items_.push_back(std::move(item));
  return items_.back().get();
}

// Destroys the template, so the caller's pointer is dead afterwards. A pointer that is not in the
// list, null included, is ignored.
void TReportTemplatesList::Free(TReportTemplate* item) {
  const int32_t index = IndexOf(item);
  if (index >= 0) items_.erase(items_.begin() + index);
}

std::string GetDisplayName(const TReportTemplate& item) {
  return item.DisplayName.empty() ? item.Name : item.DisplayName;
}

std::string GetTemplateFileName(const TReportTemplate& item) {
  const std::string folder = item.Owner != nullptr ? item.Owner->Folder() : std::string();
  return folder + item.Name + kTemplateExtension;
}

std::string TemplateNameTakenText(const std::string& name) {
  return FormatText(LoadResString("Template with name '%s' already exists."), {name}) + "\r" +
         LoadResString("Please choose other name.");
}

void SetTemplateName(TReportTemplate& item, const std::string& new_name) {
  if (item.Owner != nullptr) {
    for (int32_t i = 0; i < item.Owner->Count(); ++i) {
      const TReportTemplate* other = item.Owner->Items(i);
      // The template itself is skipped, so confirming an unchanged name is accepted. The throw
      // comes before the assignment, which leaves the old name in place.
      if (other != &item && other->Name == new_name)
        throw Exception(TemplateNameTakenText(new_name));
    }
  }
  item.Name = new_name;
}

}  // namespace pelorin
