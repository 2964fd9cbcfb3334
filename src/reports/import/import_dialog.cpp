/*
 * Builds the import options window, restores the stored choices into it and loads a picked file
 * into it for preview. ShowImportDialog has to run first, since SelectImportFile uses the controls
 * and the file dialog it makes; SelectImportFile passes the chosen name to LoadImportFile, which
 * reads the text, takes the target from the main window's selection and ends in FillImportPreview.
 * The TImportDialog object carries the state between these steps, and its TableMade flag keeps the
 * change handlers from refilling the grid while a load is still under way.
 */
#include "reports/import/import_dialog.h"

#include <exception>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/controls/scroll_box.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/import/import_file_layout.h"
#include "reports/import/import_settings.h"

namespace pelorin {

namespace {

gui::Label* NewPlacedLabel(gui::Control& parent, const std::string& text, int left, int top) {
  gui::Label* label = gui::NewLabel(parent, text);
  label->SetAutoSize(true);
  label->SetPosition(left, top);
  return label;
}

// Null when no shell is registered as well as when the shell reports no selected folder, so
// callers need a single check.
TPwdFolder* MainWindowFolder() {
  gui::ShellServices* shell = gui::Services().shell;
  return shell != nullptr ? shell->SelectedTreeFolder() : nullptr;
}

}  // namespace

// The handlers capture a reference to the heap object. Returning the unique_ptr moves only the
// pointer, so the reference stays valid for as long as the caller keeps the dialog.
std::unique_ptr<TImportDialog> ShowImportDialog(gui::Form* parent) {
  auto dialog = std::make_unique<TImportDialog>();
  TImportDialog& d = *dialog;
  d.Form = gui::NewDialogForm(parent, "Import options", 612, 349);
  gui::Form& form = *d.Form;

  d.Frame = gui::NewGroupBox(form, "");
  d.Frame->SetBounds(8, 4, 597, 305);
  d.DelimiterLabel = NewPlacedLabel(*d.Frame, "Columns delimiter:", 12, 20);
  d.DelimiterBox = gui::NewComboBox(*d.Frame, true);
  d.DelimiterBox->SetName("DelimiterBox");
  d.DelimiterBox->SetBounds(132, 16, 69, 21);
  for (const char* item : {",", ";", "Tab", "|"}) d.DelimiterBox->Add(item);
  d.StartLabel = NewPlacedLabel(*d.Frame, "Import starting from line:", 300, 20);
  d.StartEdit = gui::NewEdit(*d.Frame);
  d.StartEdit->SetName("StartEdit");
  d.StartEdit->SetBounds(468, 16, 65, 21);
  d.StartEdit->SetNumbersOnly(true);
  d.StartUpDown =
      NewUpDown(*d.Frame, up_down::kSetBuddyInt | up_down::kAlignRight | up_down::kArrowKeys);
  d.StartUpDown->SetMin(1);
  d.StartUpDown->SetMax(kMaxImportStartLine);
  d.StartUpDown->SetBuddy(d.StartEdit);
  d.AssignmentLabel = NewPlacedLabel(*d.Frame, "Columns assignment:", 12, 48);
  d.Grid = gui::NewSidewaysScrollBox(*d.Frame);
  d.Grid->SetName("ImportGrid");
  d.Grid->SetBounds(12, 66, 573, 227);

  d.OkButton = gui::NewButton(form, "OK");
  d.OkButton->SetBounds(446, 318, 75, 23);
  // Unlike Cancel, the click itself carries no modal result: ImportRecords sets one, so a failed
  // import can leave the form open.
  d.OkButton->OnClick = [&d](gui::Control&) { ImportRecords(d); };
  form.SetDefaultButton(d.OkButton);
  d.CancelButton = gui::NewButton(form, "Cancel");
  d.CancelButton->SetBounds(530, 318, 75, 23);
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);

  d.OpenDialog = gui::NewFileDialog(form);
  d.OpenDialog->title = "Import from file";
  d.OpenDialog->filter = kImportFilter;
  d.OpenDialog->default_extension = "csv";
  d.OpenDialog->options.file_must_exist = true;
  d.OpenDialog->options.hide_read_only = true;
  d.OpenDialog->owner = parent;

  PrepareDialog(form, true);

  const TImportOptions options = ReadImportOptions(d.DelimiterBox->ItemText(0));
  d.Assignment = options.field_names;
  d.DelimiterBox->SetText(options.delimiter);
  // A stored 0 becomes 1 and a stored 40000 becomes 32000. The explicit int32_t is needed because
  // the limit is an int16_t and the argument types would not deduce alike.
  d.StoredStartLine = std::clamp<int32_t>(options.import_line, 1, kMaxImportStartLine);
  d.StartUpDown->SetPosition(d.StoredStartLine);
  if (TPwdFolder* folder = MainWindowFolder()) d.FolderGuid = folder->Guid();

  d.DelimiterBox->OnChange = [&d](gui::Control&) {
    if (d.TableMade) FillImportPreview(d);
  };
  d.StartEdit->OnChange = [&d](gui::Control&) {
    if (d.TableMade) FillImportPreview(d);
  };
  form.SetActiveControl(d.DelimiterBox);
  return dialog;
}

// The folder is checked and the file read before the dialog's fields change, so a failure in
// either leaves the previous file's state in place.
void LoadImportFile(TImportDialog& d, const std::string& file_name) {
  BusyScope busy;
  TPwdFolder* folder = MainWindowFolder();
  if (folder == nullptr || folder->GetBase() == nullptr) {
    throw Exception(kFolderDeletedByOther);
  }
  d.Text = ReadImportFile(file_name);
  d.FileName = file_name;
  d.Escapes = ImportEscapesForFile(file_name);
  // Must come before the delimiter is set below: a change event from the box would otherwise fill
  // the preview while the target and the assignment are still the old ones.
  d.TableMade = false;
  // The delimiter the file is written with is offered first.
  std::vector<std::string> shown;
  for (int i = 0; i < d.DelimiterBox->Count(); ++i) shown.push_back(d.DelimiterBox->ItemText(i));
  if (const auto found = FindImportDelimiter(d.Text.text, shown, d.DelimiterBox->Text())) {
    d.DelimiterBox->SetText(*found);
  }
  d.Folder = folder;
  d.Database = folder->GetBase();
  // ImportRecords compares this with the folder selected at that time, because the database may
  // have been read again since.
  d.FolderGuid = folder->Guid();
  // Names the folder's fields do not hold are skipped.
  const TPwdFieldsList* fields = folder->GetFields();
  // Names are blanked, not erased, because the position is the column number: with B unknown, {A,
  // B, C} becomes {A, "", C} and C stays on the third column. A folder without a field list blanks
  // them all.
  for (std::string& name : d.Assignment) {
    if (!name.empty() && (fields == nullptr || fields->FindByName(name) == nullptr)) name.clear();
  }
  d.TableMade = false;
  FillImportPreview(d);
}

bool SelectImportFile(TImportDialog& d) {
  if (!d.OpenDialog->Execute(gui::FileDialogMode::kOpen)) return false;
  try {
    LoadImportFile(d, d.OpenDialog->file_name);
  } catch (const std::exception&) {
    // LoadImportFile's BusyScope has already ended through unwinding when the message appears.
    ShowError("", std::current_exception());
    return false;
  }
  return true;
}

}  // namespace pelorin
