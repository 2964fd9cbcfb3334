#include "editors/changes_log/changes_log_print.h"

#include <algorithm>
#include <memory>
#include <string>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "editors/changes_log/changes_log_window.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/control.h"
#include "gui/controls/list_view.h"
#include "gui/forms/form.h"
#include "gui/services/report_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {

namespace {

// The templates of change-log reports lie in this folder below the reports folder.
constexpr const char* kChangesLogTemplatesFolder = "ChangesLog";
// The template's columns are the window's own fixed set, matched by id, captions stored.
constexpr uint8_t kTemplateColumnFlags = kColumnsCaptionsStored | kColumnsFixedSet;
// A measured cell's text is this much narrower than the cell.
constexpr int kCellTextInsets = 4;

std::string ReportsFolderOfShell() {
  gui::ShellServices* shell = gui::Services().shell;
  return shell != nullptr ? shell->ReportsFolder() : std::string();
}

// The report's build: one band per listed (or selected) entry under the template's first
// column set.
void PrintChangesLogRows(TChangesLogWindow& window, gui::ReportServices& reports,
                         gui::PrintDialog& dialog, gui::ReportForm& form) {
  gui::TReportTemplate* report_template = dialog.Template();
  if (report_template == nullptr || report_template->Columns().Count() == 0) return;
  window.HidePasswords = dialog.CurrentFolderOnlyCheck().Checked();
  reports.LayoutReportColumns(dialog, *report_template->Columns().GetItem(0), false);
  if (window.Content == nullptr) return;
  const bool list = report_template->ReportType == gui::kReportTypeList;
  const bool selected_only = dialog.SelectedOnlyCheck().Checked();
  const PasswordPrinting passwords =
      window.HidePasswords ? PasswordPrinting::kHidden : PasswordPrinting::kShown;
  const size_t rows = window.Content->Entries().size();
  for (size_t row = 0; row < rows; ++row) {
    if (selected_only && !window.List->Selected(static_cast<int>(row))) continue;
    gui::Control& band = form.BodyBand();
    int height = 0;
    for (size_t i = 0; i < band.ChildCount(); ++i) {
      gui::Control& cell = *band.Child(i);
      if (cell.Tag() < gui::kValueCellTagBase) continue;
      const auto column = static_cast<int32_t>(cell.Tag() - gui::kValueCellTagBase);
      const std::string text = window.Content->CellText(row, column, passwords);
      cell.SetText(text);
      if (list && !text.empty()) {
        gui::Rect rect{0, 0, cell.Width() - kCellTextInsets, 0};
        cell.SetHeight(reports.DrawWrappedText(cell.Font(), text, rect,
                                               gui::kDrawCalcRect | gui::kDrawWordBreak));
      }
      height = std::max(height, cell.Height());
    }
    if (list) band.SetHeight(height);
    form.Report().AddBand(band, gui::kBandFullWidth);
  }
}

}  // namespace

bool ChangesLogPrintingAvailable() {
  const gui::ReportServices* reports = gui::Services().reports;
  return reports != nullptr && reports->PrintingAvailable();
}

void PrintChangesLog(TChangesLogWindow& window, ChangesLogPrint start) {
  gui::ReportServices& reports = gui::RegisteredReports();
  std::unique_ptr<gui::PrintDialog> dialog = reports.ShowPrintDialog(window.Form.get());
  const size_t selected = window.List->SelectedRows().size();
  dialog->SelectedOnlyCheck().SetEnabled(selected >= 1);
  dialog->SelectedOnlyCheck().SetChecked(selected > 1);
  TChangesLogWindow* raw = &window;
  dialog->OnPrintRecords = [raw, &reports](gui::PrintDialog& d, gui::ReportForm& form) {
    PrintChangesLogRows(*raw, reports, d, form);
  };
  // A print of the log is logged like a print of records, and goes on only when it was.
  TPwdBase* database = window.Database;
  dialog->OnBeforePrint = [database](bool& go_on) {
    go_on = database != nullptr && LogUserAction(*database, kLogActionPrinting);
  };
  // Every template of the folder holds one column set: the window's columns as the list shows
  // them.
  TzqColListCollection& columns = dialog->TemplatePrototype().Columns();
  columns.Clear();
  columns.Flags = kTemplateColumnFlags;
  TzqColumnsList* set = columns.Add();
  set->Assign(window.Columns);
  set->ReadFromListView(*window.List);
  set->Flags = kTemplateColumnFlags;
  reports.LoadPrintTemplates(*dialog, ReportsFolderOfShell() + kChangesLogTemplatesFolder);
  gui::CheckBox& hide = dialog->CurrentFolderOnlyCheck();
  hide.SetText("Hide passwords");
  hide.SetChecked(window.HidePasswords);
  if (start == ChangesLogPrint::kDialog) {
    dialog->DialogForm().ShowModal();
  } else {
    reports.PrintReport(*dialog, true);
  }
}

}  // namespace pelorin
