#pragma once

// The "Print" dialog: printer, report template and options of a print of records (or change-log
// entries), with the report form that one print run lays its bands out on.

#include <cstdint>
#include <memory>
#include <string>

#include "gui/services/report_services.h"
#include "reports/engine/report.h"

namespace pelorin::gui {
class Button;
class ComboBox;
class GroupBox;
class Label;
class Panel;
}  // namespace pelorin::gui

namespace pelorin {

class TReportTemplate;
class TReportTemplatesList;

// The hidden form "ReportForm" of one print run: its panels are the bands that are printed.
struct TReportForm : gui::ReportForm {
  TReportForm();
  ~TReportForm() override;
  gui::TReport& Report() override { return report; }
  gui::Control& BodyBand() override;

  std::unique_ptr<gui::Form> Form;
  reports::TReport report;
  gui::Panel* HeaderBand = nullptr;
  gui::Label* PageLabel = nullptr;
  gui::Label* InfoLabel = nullptr;
  gui::Panel* TitleBand = nullptr;
  gui::Label* TitleLabel = nullptr;
  gui::Panel* FolderBand = nullptr;
  gui::Label* FolderLabel = nullptr;
  gui::Panel* ColumnHeaderBand = nullptr;
  gui::Panel* Body = nullptr;
};

// Makes the report form with its bands at their first layout.
std::unique_ptr<TReportForm> NewReportForm(gui::Form* parent);

class TPrintDialog : public gui::PrintDialog {
 public:
  TPrintDialog();
  // Remembers the chosen template's display name for the folder ("CurReports").
  ~TPrintDialog() override;

  gui::Form& DialogForm() override { return *Form; }
  gui::CheckBox& SelectedOnlyCheck() override { return *SelectedOnly; }
  gui::CheckBox& CurrentFolderOnlyCheck() override { return *CurrentFolderOnly; }
  gui::CheckBox& NewPageCheck() override { return *NewPage; }
  gui::TReportTemplate* Template() override;
  gui::TReportTemplate& TemplatePrototype() override;
  bool HasPrinter() override;
  void SetTemplate(gui::TReportTemplate* report_template) override;
  void SetPrinterOrientation(uint8_t orientation) override;

  std::unique_ptr<gui::Form> Form;
  gui::Button* PrintButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::GroupBox* Frame = nullptr;
  gui::Label* PrinterLabel = nullptr;
  gui::Button* PrinterSetupButton = nullptr;
  gui::CheckBox* SelectedOnly = nullptr;
  gui::ComboBox* PrinterList = nullptr;
  gui::Button* PreviewButton = nullptr;
  gui::Label* ReportLabel = nullptr;
  gui::ComboBox* ReportList = nullptr;
  gui::Button* ReportSetupButton = nullptr;
  gui::Button* ManageButton = nullptr;
  gui::CheckBox* CurrentFolderOnly = nullptr;
  gui::CheckBox* NewPage = nullptr;
  // Only while PrintReport runs.
  TReportForm* ReportForm = nullptr;
  std::unique_ptr<TReportTemplatesList> Templates;
  TReportTemplate* Chosen = nullptr;
  // While FillPrinterList refills the list, choosing an item changes no printer.
  bool FillingPrinters = false;
};

// The settings section of the template last chosen per templates folder.
inline constexpr const char kCurReportsSection[] = "CurReports";

// Builds the dialog (not shown) with an empty template list and the printers.
std::unique_ptr<TPrintDialog> ShowPrintDialog(gui::Form* parent);
// With a folder: loads its templates and chooses the one last used there; with none, refills
// the list keeping the choice by its text (else its index).
void LoadPrintTemplates(TPrintDialog& d, const std::string& folder);
void FillPrinterList(TPrintDialog& d);
void UpdatePrintButtons(TPrintDialog& d);
void SelectPrintTemplate(TPrintDialog& d);
// The template manager over the dialog's templates; `edit_current` opens the editor of the
// chosen one at once. The list is refilled afterwards.
void OpenPrintTemplatesManager(TPrintDialog& d, bool edit_current);

}  // namespace pelorin
