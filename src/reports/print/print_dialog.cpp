/*
 * Builds the print dialog and the hidden form whose panels serve as report bands, and keeps lists,
 * chosen template and buttons in step. LoadPrintTemplates fills the report list with pointers to
 * templates that the dialog owns; SelectPrintTemplate turns the list's choice into Chosen and
 * gives its orientation to the application's printer. The current printer is held by that shared
 * printer object, and the printer list mirrors it. The Print and Preview buttons hand the dialog
 * to PrintReport, which makes a form with NewReportForm for that one run.
 */
#include "reports/print/print_dialog.h"

#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/printing/printer.h"
#include "platform/settings/settings_store.h"
#include "reports/engine/report_cells.h"
#include "reports/print/print_driver.h"
#include "reports/template_editor/template_manager.h"
#include "reports/templates/report_template.h"
#include "reports/templates/report_template_file.h"

namespace pelorin {

namespace {

gui::Button* NewPlacedButton(gui::Control& parent, const std::string& caption, const gui::Rect& r) {
  gui::Button* button = gui::NewButton(parent, caption);
  button->SetBounds(r);
  return button;
}

gui::CheckBox* NewPlacedCheck(gui::Control& parent, const std::string& caption, int top) {
  gui::CheckBox* check = gui::NewCheckBox(parent, caption);
  check->SetBounds(12, top, 357, 17);
  return check;
}

gui::Panel* NewBand(gui::Control& parent, const char* name, int border_width,
                    const gui::Rect& bounds) {
  gui::Panel* band = reports::NewCellPanel(parent, 0);
  band->SetName(name);
  band->SetMargin(border_width);
  band->SetBounds(bounds);
  return band;
}

const gui::FontSpec kHeaderFont{"Arial", -11, true, false, false};

}  // namespace

// ---- The report form ----

TReportForm::TReportForm() = default;
TReportForm::~TReportForm() {
  // The pages go with the report; the values of the last records stay in the cells.
  if (Form != nullptr) reports::WipeCellTexts(*Form);
}

gui::Control& TReportForm::BodyBand() { return *Body; }

std::unique_ptr<TReportForm> NewReportForm(gui::Form* parent) {
  auto f = std::make_unique<TReportForm>();
  f->Form = gui::NewForm(parent, "");
  f->Form->SetName("ReportForm");
  f->report.DefaultFontHeight = 0;
  gui::Form& form = *f->Form;

  // The bounds of the bands are first values: BuildPrintReport, PrintPageHeader and
  // LayoutReportColumns set the heights, and for the title the width too, from the template's
  // font.
  f->HeaderBand = NewBand(form, "HeaderBand", 1, gui::Rect::FromBounds(54, 17, 400, 17));
  f->PageLabel = reports::NewWordWrapLabelCell(*f->HeaderBand, " ", 0);
  f->PageLabel->SetWidth(100);
  f->PageLabel->SetAlign(gui::Align::kRight);
  f->PageLabel->SetFont(kHeaderFont);
  f->PageLabel->SetTextAlign(gui::TextAlign::kRight);
  f->InfoLabel = reports::NewLabelCell(*f->HeaderBand, " ", 0);
  f->InfoLabel->SetAlign(gui::Align::kLeft);
  gui::Label* spare = reports::NewLabelCell(*f->HeaderBand, "", 0);
  spare->SetPosition(7, 1);
  spare->SetTextAlign(gui::TextAlign::kCenter);
  spare->Hide();

  f->TitleBand = NewBand(form, "TitleBand", 1, gui::Rect::FromBounds(4, 64, 400, 40));
  f->TitleLabel = reports::NewWordWrapLabelCell(*f->TitleBand, "", 0);
  f->TitleLabel->SetAlign(gui::Align::kClient);
  f->TitleLabel->SetFont(kHeaderFont);
  f->TitleLabel->SetTextAlign(gui::TextAlign::kCenter);

  f->FolderBand = NewBand(form, "FolderBand", 0, gui::Rect::FromBounds(24, 240, 461, 25));
  f->FolderLabel = reports::NewLabelCell(*f->FolderBand, "", 0);
  f->FolderLabel->SetAutoSize(false);
  f->FolderLabel->SetBounds(0, 4, 200, 17);
  f->FolderLabel->SetMargin(1);

  f->ColumnHeaderBand =
      NewBand(form, "ColumnHeaderBand", 0, gui::Rect::FromBounds(24, 204, 561, 25));
  f->Body = NewBand(form, "BodyBand", 1, gui::Rect::FromBounds(8, 164, 561, 25));
  return f;
}

// ---- The dialog ----

TPrintDialog::TPrintDialog() = default;

// Runs before the members are destroyed, so the list's text can still be read. A dialog without a
// templates folder, or whose controls were not built, has nothing to remember. The folder is the
// key and the display name the value, so each folder keeps its own last choice, which
// LoadPrintTemplates reads back.
TPrintDialog::~TPrintDialog() {
  if (Templates == nullptr || Templates->Folder().empty() || ReportList == nullptr) return;
  SettingsGroup settings(true);
  if (!settings) return;
  AppSettings().WriteString(kCurReportsSection, Templates->Folder(), ReportList->Text());
}

gui::TReportTemplate* TPrintDialog::Template() { return Chosen; }

gui::TReportTemplate& TPrintDialog::TemplatePrototype() { return Templates->Prototype(); }

bool TPrintDialog::HasPrinter() { return PrinterList->Count() > 0; }

// Neither the report list nor the buttons follow, so Chosen can be a template that the list does
// not hold. Null, or a template of another class, leaves Chosen null, and PrintReport then refuses
// to run.
void TPrintDialog::SetTemplate(gui::TReportTemplate* report_template) {
  Chosen = dynamic_cast<TReportTemplate*>(report_template);
}

void TPrintDialog::SetPrinterOrientation(uint8_t orientation) {
  gui::AppPrinter().SetOrientation(orientation == kOrientationLandscape
                                       ? gui::PageOrientation::kLandscape
                                       : gui::PageOrientation::kPortrait);
}

// Preview needs a printer as much as Print does, because PrintReport refuses both without one.
// Report setup needs just an entry in the list, so with templates but no printer it stays enabled
// while Print and Preview are off.
void UpdatePrintButtons(TPrintDialog& d) {
  d.PrinterSetupButton->SetEnabled(d.PrinterList->Count() > 0);
  const bool can_print = d.PrinterSetupButton->Enabled() && d.Chosen != nullptr;
  d.PrintButton->SetEnabled(can_print);
  d.PreviewButton->SetEnabled(can_print);
  d.ReportSetupButton->SetEnabled(d.ReportList->Count() > 0);
  d.ManageButton->SetEnabled(true);
}

void FillPrinterList(TPrintDialog& d) {
  gui::Printer& printer = gui::AppPrinter();
  // The flag keeps OnChange from passing an index of the half-filled list to the printer, which
  // would change the very choice that is read back below.
  d.FillingPrinters = true;
  d.PrinterList->Clear();
  for (const std::string& name : printer.Printers()) d.PrinterList->Add(name);
  d.PrinterList->SetCurrentIndex(printer.PrinterIndex());
  d.FillingPrinters = false;
  UpdatePrintButtons(d);
}

void SelectPrintTemplate(TPrintDialog& d) {
  const int index = d.ReportList->CurrentIndex();
  if (d.PrinterList->Count() > 0 && gui::AppPrinter().PrinterIndex() >= 0 && index >= 0) {
    // The item data is the template's address as LoadPrintTemplates stored it. The dialog's
    // template list owns the object, so the pointer holds as long as that list keeps it.
    d.Chosen = reinterpret_cast<TReportTemplate*>(d.ReportList->ItemData(index));
    d.SetPrinterOrientation(d.Chosen->Orientation);
  } else {
    d.Chosen = nullptr;
  }
  UpdatePrintButtons(d);
}

void LoadPrintTemplates(TPrintDialog& d, const std::string& folder) {
  if (!folder.empty()) {
    d.Chosen = nullptr;
    d.Templates->SetFolder(folder);
    LoadReportTemplates(*d.Templates);
  }
  // Taken before Clear, which would lose both. After a load the old entries may carry pointers to
  // templates that are gone, so just the text and the index are read from them.
  const std::string text = d.ReportList->Text();
  const int index = d.ReportList->CurrentIndex();
  d.Chosen = nullptr;
  d.ReportList->Clear();
  for (int32_t i = 0; i < d.Templates->Count(); ++i) {
    TReportTemplate* item = d.Templates->Items(i);
    d.ReportList->Add(GetDisplayName(*item), reinterpret_cast<intptr_t>(item));
  }
  const int count = d.ReportList->Count();
  if (count > 0) {
    std::string wanted = text;
    if (!folder.empty()) {
      SettingsGroup settings(false);
      if (settings) {
        // The destructor writes under the same section and folder. When the folder has no stored
        // name, the default is the text the list showed before.
        wanted = AppSettings().ReadString(kCurReportsSection, d.Templates->Folder(), text);
      }
    }
    // By name first, then by the old position, then the first entry. With position 2 chosen and
    // its template gone from a list now of two, the name is not found, 2 is not below the count,
    // and entry 0 is taken.
    int choice = d.ReportList->IndexOf(wanted);
    if (choice < 0) choice = index;
    if (choice < 0 || choice >= count) choice = 0;
    d.ReportList->SetCurrentIndex(choice);
  }
  SelectPrintTemplate(d);
}

void OpenPrintTemplatesManager(TPrintDialog& d, bool edit_current) {
  // The manager works on the dialog's own template list, so the entries' pointers can be out of
  // date when it returns; the refill renews them. The empty folder name skips the load and the
  // stored choice.
  OpenTemplatesManager(*d.Templates, &d, d.ReportList->CurrentIndex(), edit_current, d.Form.get());
  LoadPrintTemplates(d, "");
}

std::unique_ptr<TPrintDialog> ShowPrintDialog(gui::Form* parent) {
  // The handlers below capture the dialog by reference. That holds because it lives on the heap:
  // returning the unique_ptr moves the pointer and not the dialog.
  auto dialog = std::make_unique<TPrintDialog>();
  TPrintDialog& d = *dialog;
  d.Templates = std::make_unique<TReportTemplatesList>();
  d.Form = NewOptionsDialogForm(parent, "Print", 405, 238);
  gui::Form& form = *d.Form;

  d.Frame = gui::NewGroupBox(form, "");
  d.Frame->SetBounds(8, 4, 389, 193);
  d.PrinterLabel = NewPlacedLabel(*d.Frame, "Printer:", 12, 16);
  d.PrinterList = gui::NewComboBox(*d.Frame, false);
  d.PrinterList->SetName("PrinterList");
  d.PrinterList->SetBounds(12, 34, 265, 21);
  d.PrinterSetupButton =
      NewPlacedButton(*d.Frame, "Setup...", gui::Rect::FromBounds(280, 33, 97, 23));
  d.PrinterSetupButton->SetName("PrinterSetupButton");
  d.ReportLabel = NewPlacedLabel(*d.Frame, "Report:", 12, 68);
  d.ReportList = gui::NewComboBox(*d.Frame, false);
  d.ReportList->SetName("ReportList");
  d.ReportList->SetBounds(12, 86, 265, 21);
  d.ReportSetupButton =
      NewPlacedButton(*d.Frame, "Setup...", gui::Rect::FromBounds(280, 85, 97, 23));
  d.ReportSetupButton->SetName("ReportSetupButton");
  d.SelectedOnly = NewPlacedCheck(*d.Frame, "Print selected records only", 115);
  d.NewPage = NewPlacedCheck(*d.Frame, "Print each record on new page", 139);
  d.CurrentFolderOnly = NewPlacedCheck(*d.Frame, "Print current folder only", 163);
  d.SelectedOnly->SetName("SelectedOnlyCheck");
  d.NewPage->SetName("NewPageCheck");
  d.CurrentFolderOnly->SetName("CurrentFolderOnlyCheck");

  d.ManageButton =
      NewPlacedButton(form, "Manage reports...", gui::Rect::FromBounds(8, 207, 125, 23));
  d.PrintButton = NewPlacedButton(form, "Print", gui::Rect::FromBounds(154, 207, 75, 23));
  form.SetDefaultButton(d.PrintButton);
  d.PreviewButton = NewPlacedButton(form, "Preview", gui::Rect::FromBounds(238, 207, 75, 23));
  d.CancelButton = NewPlacedButton(form, "Cancel", gui::Rect::FromBounds(322, 207, 75, 23));
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);

  d.PrinterSetupButton->OnClick = [&d](gui::Control&) {
    // After an accepted setup another printer can be current, so the list is refilled to show it.
    if (!gui::AppPrinter().RunSetupDialog(d.Form.get())) return;
    BusyScope busy;
    FillPrinterList(d);
  };
  d.PrinterList->OnChange = [&d](gui::Control&) {
    if (d.FillingPrinters) return;
    BusyScope busy;
    gui::AppPrinter().SetPrinterIndex(d.PrinterList->CurrentIndex());
  };
  d.ReportList->OnChange = [&d](gui::Control&) { SelectPrintTemplate(d); };
  d.ReportSetupButton->OnClick = [&d](gui::Control&) { OpenPrintTemplatesManager(d, true); };
  d.ManageButton->OnClick = [&d](gui::Control&) { OpenPrintTemplatesManager(d, false); };
  d.PrintButton->OnClick = [&d](gui::Control&) {
    // The dialog closes only when PrintReport ran; a refusal leaves it open, as a preview does.
    if (PrintReport(d, false)) d.Form->SetModalResult(gui::kModalOk);
  };
  d.PreviewButton->OnClick = [&d](gui::Control&) { (void)PrintReport(d, true); };

  // Has to follow the creation of the controls: it ends in UpdatePrintButtons, which reads both
  // lists and sets five buttons. Print stays off until a template is chosen, as the report list is
  // still empty here.
  FillPrinterList(d);
  PrepareDialog(form, true);
  form.SetActiveControl(d.ReportList);
  return dialog;
}

}  // namespace pelorin
