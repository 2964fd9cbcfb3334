#pragma once

// The manager "Report templates": the templates of one folder in a list, with "New...",
// "Edit..." and "Delete". Every accepted change is stored in the template's file at once.

#include <memory>

namespace pelorin {

class TReportTemplatesList;

namespace gui {
class Button;
class Form;
class ListBox;
class PrintDialog;
}  // namespace gui

struct TReportTemplatesManager {
  ~TReportTemplatesManager();

  std::unique_ptr<gui::Form> Form;
  gui::Button* CloseButton = nullptr;
  // One row per template, carrying it.
  gui::ListBox* TemplateList = nullptr;
  gui::Button* NewButton = nullptr;
  gui::Button* EditButton = nullptr;
  gui::Button* DeleteButton = nullptr;
  // The print dialog's templates and the dialog itself; neither is owned.
  TReportTemplatesList* Templates = nullptr;
  gui::PrintDialog* PrintDialog = nullptr;
};

// Builds the manager over `parent`, not shown. The caller sets Templates and PrintDialog, fills
// the list (FillTemplatesManager), selects a row and runs Form modally or calls
// EditReportTemplate at once.
std::unique_ptr<TReportTemplatesManager> ShowReportTemplatesManager(gui::Form* parent);

// One row per template of Templates, showing its display name; the buttons are updated.
void FillTemplatesManager(TReportTemplatesManager& manager);

// "Edit..." is enabled when a row is selected, "Delete" when its template is not predefined.
void UpdateTemplatesManagerButtons(TReportTemplatesManager& manager);

// "Edit..." (existing) or "New...": runs the template editor; on OK the template is saved and
// its row shows its display name, selected. A new template that is not confirmed (or cannot be
// saved) leaves the list; errors are shown.
void EditReportTemplate(TReportTemplatesManager& manager, bool existing);

// What the "Print" dialog's "Manage reports..." and its report "Setup..." do: the manager over
// `templates` with the row `selected` chosen; with `edit_selected` the editor of that row opens
// at once, otherwise the manager is shown. The caller refills its report list afterwards.
void OpenTemplatesManager(TReportTemplatesList& templates, gui::PrintDialog* print_dialog,
                          int selected, bool edit_selected, gui::Form* parent);

}  // namespace pelorin
