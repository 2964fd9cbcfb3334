/*
 * Builds the dialog that exports records to a delimited text file, and carries out the export.
 * Stored choices are loaded into the controls first; after that, changes of scope or selection
 * pick a start folder and refill the folder list and the columns editor. Edits live in the editor
 * until they are applied to the current column list, so they are applied before that list is
 * switched or read. On OK the choices become a request, the whole content is built, and the file
 * is written before the settings are stored.
 */
#include "reports/export/export_dialog.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string_view>
#include <utility>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "gui/columns/column_model.h"
#include "gui/columns/columns_editor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/dialogs/progress_window.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "platform/files/safe_save.h"
#include "platform/settings/interface_font.h"
#include "platform/settings/settings_store.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"
#include "reports/columns/modified_by_text.h"
#include "reports/export/export_options.h"

namespace pelorin {

namespace {

// These are texts for the box, with the tab given as a word; RequestOf turns the box's text into
// the real delimiter through ExportDelimiter.
constexpr const char* kDelimiters[] = {",", ";", kTabDelimiterWord, "|"};
constexpr mode_t kExportFileMode = 0600;
// The order must match the values of TExportScope, because the list's index is cast to it and
// back.
constexpr const char* kScopes[] = {"Entire database", "Current folder only",
                                   "Current folder and all child folders"};

// A list without a current entry reports a negative index, which counts as the entire database.
TExportScope Scope(const TExportDialog& d) {
  const int index = d.ScopeList->CurrentIndex();
  return index < 0 ? TExportScope::kEntireDatabase : static_cast<TExportScope>(index);
}

bool SelectedOnly(const TExportDialog& d) { return d.SelectedOnlyCheck->Checked(); }

// The result includes the dot: "list.csv" gives ".csv". It is empty for a name without an
// extension and for a bare ".csv", which the standard library takes as a file name.
std::string Extension(const std::string& file_name) {
  return std::filesystem::path(file_name).extension().string();
}

// Has to run before CurrentList is changed or the editor is refilled, or the column changes made
// since the last call are lost.
void ApplyEditorToCurrentList(TExportDialog& d) {
  if (d.Folders.CurrentList != nullptr) ApplyColumnsEditor(*d.Editor, d.Folders.CurrentList);
}

// "Selected records only" overrides the scope here: the start is the current folder even if the
// list still says entire database. Without a current folder the database itself serves as one.
void ScopeChanged(TExportDialog& d) {
  TPwdFolder* current = d.Source.folder != nullptr ? d.Source.folder : d.Source.database;
  d.StartFolder =
      Scope(d) == TExportScope::kEntireDatabase && !SelectedOnly(d) ? d.Source.database : current;
  RefreshExportFolders(d);
}

// The disabled controls keep their values, so code that reads them must check SelectedOnly as
// well, as ScopeChanged and RequestOf do.
void SelectedOnlyClicked(TExportDialog& d) {
  const bool selected = SelectedOnly(d);
  d.FolderNamesCheck->SetEnabled(!selected);
  d.ScopeList->SetEnabled(!selected);
  d.SameStructureCheck->SetEnabled(!selected);
  ScopeChanged(d);
}

void ColumnRadioClicked(TExportDialog& d) {
  const bool chosen = d.ChosenColumnsRadio->Checked();
  d.FolderLabel->SetEnabled(chosen);
  d.Folders.List->SetEnabled(chosen);
  d.Editor->List->SetEnabled(chosen);
  d.Editor->UpButton->SetEnabled(chosen);
  d.Editor->DownButton->SetEnabled(chosen);
  // The editor's state is saved before it is emptied. Clearing CurrentList afterwards keeps a
  // later ApplyEditorToCurrentList from writing the emptied editor over the user's columns.
  if (!chosen) {
    ApplyEditorToCurrentList(d);
    const TzqColumnsList none;
    FillColumnsEditor(*d.Editor, none);
    d.Folders.CurrentList = nullptr;
  } else if (d.Ready) {
    ScopeChanged(d);
    UpdateColumnsEditorButtons(*d.Editor);
  }
}

// FolderList shows only where there is a choice; the editor takes the room below it down to
// a gap above the frame's bottom.
void PlaceColumnsEditor(TExportDialog& d) {
  const bool show = !d.SameStructureCheck->Checked() && d.Folders.List->Count() > 1 &&
                    Scope(d) != TExportScope::kCurrentFolder;
  d.Folders.List->SetVisible(show);
  d.FolderLabel->SetVisible(show);
  const gui::Rect list = d.Folders.List->Bounds();
  // With the list at its initial top of 208 and height of 21, the editor starts at 233 when the
  // list shows and at 208 when it does not, taking over the list's place.
  const int top = show ? list.bottom + 4 : list.top;
  // The interface scale, 1 until the settings set it.
  const double ui_scale = InterfaceFontRunState().UiScaleY;
  const double scale = ui_scale > 0 ? ui_scale : 1.0;
  // The gap is 16 pixels at scale 1 and 24 at scale 1.5. In a frame too low for the editor the
  // height below stops at 0 and does not go negative.
  const int bottom = d.Frame->ClientSize().height - static_cast<int>(std::lround(16 * scale));
  const gui::Rect panel = d.EditorPanel->Bounds();
  d.EditorPanel->SetBounds(panel.left, top, panel.Width(), std::max(0, bottom - top));
  // The editor fills the panel and lays its controls out at once, shown or not.
  d.EditorPanel->Relayout();
  d.Editor->Panel->Relayout();
}

// Cancelling the file dialog leaves the file name and the delimiter as they were.
void Browse(TExportDialog& d) {
  const std::filesystem::path current(d.FileEdit->Text());
  d.SaveDialog->initial_folder = current.parent_path().string();
  d.SaveDialog->file_name = current.filename().string();
  if (!d.SaveDialog->Execute(gui::FileDialogMode::kSave)) return;
  TakeBrowsedFile(d, d.SaveDialog->file_name);
}

// Takes the controls as they stand, including those disabled by "Selected records only". That
// check box itself is not kept; InitExportDialog sets it from the selection.
TExportOptions OptionsOf(const TExportDialog& d) {
  TExportOptions o;
  o.FileName = d.FileEdit->Text();
  o.Delimiter = d.DelimiterBox->Text();
  o.ColumnTitles = d.ColumnTitlesCheck->Checked();
  o.FolderNames = d.FolderNamesCheck->Checked();
  o.SameStructureOnly = d.SameStructureCheck->Checked();
  o.AllColumns = d.AllColumnsRadio->Checked();
  o.Scope = Scope(d);
  return o;
}

// Reads the column sets from Folders.Entries, so the editor must have been applied beforehand. The
// rows are plain pointers to the database's records, so the request must not outlive them.
TExportRequest RequestOf(TExportDialog& d, const std::string& file_name) {
  TExportRequest r;
  r.format.csv = IsCsvFileName(file_name);
  r.format.delimiter = ExportDelimiter(d.DelimiterBox->Text());
  r.column_titles = d.ColumnTitlesCheck->Checked();
  r.folder_names = d.FolderNamesCheck->Checked() && !SelectedOnly(d);
  r.all_columns = d.AllColumnsRadio->Checked();
  r.start = d.StartFolder;
  for (const TStructureEntry& s : d.Folders.Entries) r.blocks.push_back({s.Owner, s.Columns});
  r.user_namer = ShellUserName;
  // A selection or a single folder is exported row by row from the record list; the other scopes
  // return early with the start folder and the default layout.
  const bool by_rows = SelectedOnly(d) || Scope(d) == TExportScope::kCurrentFolder;
  if (!by_rows) return r;
  r.layout = TExportLayout::kByRows;
  TPwdBase* database = d.Source.database;
  if (database == nullptr) return r;
  TPwdItemsList& records = database->Records();
  // The list may have had another length when the dialog was opened, so the smaller count applies:
  // with 12 rows then and 10 records now, a selected row 11 is passed over.
  const int32_t rows = std::min(d.Source.rows, records.Count());
  auto take = [&](int32_t row) {
    if (row < 0 || row >= rows) return;
    // Items that are not of type TPwdPassword fail the cast and are left out.
    if (auto* record = dynamic_cast<TPwdPassword*>(records.GetItem(row))) r.rows.push_back(record);
  };
  if (SelectedOnly(d)) {
    for (const int32_t row : d.Source.selected_rows) take(row);
  } else {
    for (int32_t row = 0; row < rows; ++row) take(row);
  }
  return r;
}

// Stores the choices and the column sets the user made or changed; skipped when the store
// cannot be written.
void StoreExportSettings(TExportDialog& d) {
  SettingsGroup settings(true);
  if (!settings) return;
  WriteExportOptions(AppSettings(), OptionsOf(d));
  // Untouched sets are dropped from a copy, so the dialog's own collection stays whole for the
  // folder entries built on it.
  TzqColListCollection kept;
  kept.Assign(*d.ColumnSets, true);
  DropUntouchedSets(kept);
  kept.Ini = &AppSettings();
  kept.SaveToIni(kExportSection);
}

// The file holds every exported password in clear: only its owner may read it, whatever mode a
// file it replaces had. An existing file is made private before the new content reaches it
// (the save keeps its mode); one that cannot be made private is not written.
void SaveExportFile(const std::string& file_name, const TExportPieces& pieces) {
  struct stat st {};
  // The conditions run from left to right, so chmod is reached only for an existing regular file
  // with another mode: 0644 is changed, 0600 is left alone. A failed stat, as for a new file, goes
  // straight on to the save.
  if (::stat(file_name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & 07777) != kExportFileMode && ::chmod(file_name.c_str(), kExportFileMode) != 0) {
    ThrowLastSystemError(file_name);
  }
  SafeSaveOptions options;
  options.mode = kExportFileMode;
  SaveFileSafely(
      file_name,
      [&pieces](int fd, const std::string& path) { WriteExportPieces(fd, path, pieces); }, options);
}

}  // namespace

TExportDialog::TExportDialog() = default;

// The form goes first, while the members that its handlers reach through a raw pointer still
// exist. The folder list's handler is taken off before that, so that a change during teardown does
// not refill the editor. The list is null if the dialog was never built.
TExportDialog::~TExportDialog() {
  if (Folders.List != nullptr) Folders.List->OnChange = nullptr;
  Form.reset();
}

std::unique_ptr<TExportDialog> ShowExportDialog(gui::Form* parent, gui::RecordListState source) {
  auto d = std::make_unique<TExportDialog>();
  d->Source = std::move(source);
  d->Form = NewOptionsDialogForm(parent, "Export records to file", 548, 417);
  d->Form->SetName("ExportDialog");
  gui::Form& form = *d->Form;
  // OK carries no modal result, so a click does not close the dialog by itself; ExportRecords sets
  // the result once the file is written.
  d->OkButton = NewDialogButton(form, "OK", 383, 387, gui::kModalNone);
  d->CancelButton = NewDialogButton(form, "Cancel", 467, 387, gui::kModalCancel);
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);
  d->Frame = gui::NewGroupBox(form, "");
  d->Frame->SetBounds(8, 4, 533, 373);
  gui::Control& frame = *d->Frame;

  d->FileLabel = NewPlacedLabel(frame, "Export to file:", 12, 16);
  d->FileEdit = NewPlacedEdit(frame, 12, 34, 417, false);
  d->FileEdit->SetName("FileEdit");
  d->BrowseButton = gui::NewButton(frame, "Browse...");
  d->BrowseButton->SetBounds(432, 34, 89, 21);
  d->DelimiterLabel = NewPlacedLabel(frame, "Columns data delimiter:", 12, 68);
  d->DelimiterBox = gui::NewComboBox(frame, true);
  d->DelimiterBox->SetName("DelimiterBox");
  d->DelimiterBox->SetBounds(268, 64, 69, 21);
  d->SelectedOnlyCheck = gui::NewCheckBox(frame, "Selected records only");
  d->SelectedOnlyCheck->SetBounds(12, 91, 253, 17);
  d->FolderNamesCheck = gui::NewCheckBox(frame, "Folder names");
  d->FolderNamesCheck->SetBounds(268, 91, 253, 17);
  d->SameStructureCheck = gui::NewCheckBox(frame, "Child folders with the same structure only");
  d->SameStructureCheck->SetBounds(12, 111, 253, 34);
  d->ColumnTitlesCheck = gui::NewCheckBox(frame, "Column titles");
  d->ColumnTitlesCheck->SetBounds(268, 111, 253, 17);
  d->ColumnTitlesCheck->SetChecked(true);
  d->ScopeLabel = NewPlacedLabel(frame, "Scope:", 12, 147);
  d->ScopeList = gui::NewComboBox(frame, false);
  d->ScopeList->SetName("ScopeList");
  d->ScopeList->SetBounds(268, 144, 253, 21);
  for (const char* scope : kScopes) d->ScopeList->Add(scope);
  d->AllColumnsRadio = gui::NewRadioButton(frame, "Export all columns");
  d->AllColumnsRadio->SetBounds(12, 168, 509, 17);
  d->AllColumnsRadio->SetChecked(true);
  d->ChosenColumnsRadio = gui::NewRadioButton(frame, "Export choosen columns:");
  d->ChosenColumnsRadio->SetBounds(12, 188, 509, 17);
  d->FolderLabel = NewPlacedLabel(frame, "Folder:", 30, 211);
  d->Folders.List = gui::NewComboBox(frame, false);
  d->Folders.List->SetName("FolderList");
  d->Folders.List->SetBounds(116, 208, 405, 21);
  d->EditorPanel = gui::NewPanel(frame);
  d->EditorPanel->SetName("EditorPanel");
  d->EditorPanel->SetBounds(30, 232, 491, 127);

  // The columns editor without its label, OK and Cancel, with its list at the top and
  // "Properties..." hidden.
  d->Editor = BuildColumnsEditor(*d->EditorPanel);
  TColumnsEditor& editor = *d->Editor;
  for (gui::Control* unused : std::initializer_list<gui::Control*>{
           editor.Label, editor.OkButton, editor.CancelButton, editor.PropertiesButton}) {
    unused->Hide();
  }
  editor.OkButton = nullptr;
  editor.CancelButton = nullptr;
  const gui::Rect list = editor.List->Bounds();
  editor.List->SetBounds(0, 0, list.Width(), list.Height());

  d->SaveDialog = gui::NewFileDialog(form);
  d->SaveDialog->title = "Export to file";
  d->SaveDialog->filter = "CSV files (*.csv)|*.csv|Text files (*.txt)|*.txt|All files (*.*)|*.*";
  d->SaveDialog->default_extension = "csv";
  d->SaveDialog->options.overwrite_prompt = true;
  d->SaveDialog->owner = &form;

  // Returning `d` moves the unique_ptr and not the object, so the handlers' pointer stays good for
  // as long as the caller keeps the dialog.
  TExportDialog* raw = d.get();
  d->OkButton->OnClick = [raw](gui::Control&) { ExportRecords(*raw); };
  d->BrowseButton->OnClick = [raw](gui::Control&) { Browse(*raw); };
  d->SelectedOnlyCheck->OnClick = [raw](gui::Control&) { SelectedOnlyClicked(*raw); };
  // Setting the index in InitExportDialog may raise a change as well; until Ready is set it is
  // ignored, as the first refresh comes at the end of the setup.
  d->ScopeList->OnChange = [raw](gui::Control&) {
    if (raw->Ready) ScopeChanged(*raw);
  };
  d->SameStructureCheck->OnClick = [raw](gui::Control&) { RefreshExportFolders(*raw); };
  d->AllColumnsRadio->OnClick = [raw](gui::Control&) { ColumnRadioClicked(*raw); };
  d->ChosenColumnsRadio->OnClick = [raw](gui::Control&) { ColumnRadioClicked(*raw); };
  d->Folders.List->OnChange = [raw](gui::Control&) {
    ShowChosenStructure(raw->Folders, *raw->Editor);
  };

  // Setup has already placed the editor once through RefreshExportFolders. It is placed again
  // after PrepareDialog because the placement is computed from the bounds the controls have at
  // that moment.
  InitExportDialog(*d);
  PrepareDialog(form, true);
  PlaceColumnsEditor(*d);
  return d;
}

void InitExportDialog(TExportDialog& d) {
  d.ColumnSets = std::make_unique<TzqColListCollection>();
  d.ColumnSets->Ini = &AppSettings();
  for (const char* delimiter : kDelimiters) d.DelimiterBox->Add(delimiter);
  // If the settings cannot be opened, these defaults fill the controls and ColumnSets starts out
  // empty.
  TExportOptions o;
  {
    SettingsGroup settings(false);
    if (settings) {
      o = ReadExportOptions(AppSettings());
      d.ColumnSets->LoadFromIni(kExportSection);
    }
  }
  d.FileEdit->SetText(o.FileName);
  d.DelimiterBox->SetText(o.Delimiter);
  d.ColumnTitlesCheck->SetChecked(o.ColumnTitles);
  d.FolderNamesCheck->SetChecked(o.FolderNames);
  d.SameStructureCheck->SetChecked(o.SameStructureOnly);
  d.AllColumnsRadio->SetChecked(o.AllColumns);
  d.ChosenColumnsRadio->SetChecked(!o.AllColumns);
  d.ScopeList->SetCurrentIndex(static_cast<int>(o.Scope));
  d.Form->SetActiveControl(d.FileEdit);
  const size_t selected = d.Source.selected_rows.size();
  // No selected record leaves the box disabled and unchecked, one makes it available, and two or
  // more check it from the start.
  d.SelectedOnlyCheck->SetEnabled(selected > 0);
  d.SelectedOnlyCheck->SetChecked(selected > 1);
  // The order counts: with Ready still false this call just sets the enabled states, and the next
  // one picks the start folder and fills the list once.
  ColumnRadioClicked(d);
  SelectedOnlyClicked(d);
  d.Ready = true;
}

// Edits go into the old list while it is still current; then the current list and the entries are
// let go before DropUntouchedSets removes sets they may refer to. Without a start folder the list
// stays empty, but the editor is still placed.
void RefreshExportFolders(TExportDialog& d) {
  ApplyEditorToCurrentList(d);
  d.Folders.CurrentList = nullptr;
  d.Folders.List->Clear();
  d.Folders.Entries.clear();
  DropUntouchedSets(*d.ColumnSets);
  // In these cases the start folder's structure is enough, so the list is not filled with the
  // structures of other folders.
  const bool one_structure = d.SameStructureCheck->Checked() || SelectedOnly(d) ||
                             Scope(d) == TExportScope::kCurrentFolder;
  if (d.StartFolder != nullptr) {
    FillStructureFolderList(
        d.Folders, *d.StartFolder, *d.ColumnSets, *d.Editor,
        one_structure ? TStructureScope::kStartFolderOnly : TStructureScope::kAllStructures);
  }
  PlaceColumnsEditor(d);
}

void ExportRecords(TExportDialog& d) {
  const std::string file_name = d.FileEdit->Text();
  if (file_name.empty()) {
    MsgBox("Please enter file name.", MB_OK | MB_ICONERROR);
    d.FileEdit->SetFocus();
    return;
  }
  // Without a delimiter the fields of a line would run together.
  if (d.DelimiterBox->Text().empty()) {
    MsgBox(kEnterDelimiter, MB_OK | MB_ICONERROR);
    d.DelimiterBox->SetFocus();
    return;
  }
  // The action is logged before any record is read; if there is no database or the call returns
  // false, the export ends here with the dialog still open.
  TPwdBase* database = d.StartFolder != nullptr ? d.StartFolder->GetBase() : nullptr;
  if (database == nullptr || !LogUserAction(*database, kLogActionExport)) return;
  // Lives until the function returns, so it covers the whole time the request holds plain pointers
  // to records.
  AutoRefreshHold hold;
  BeginWait();
  try {
    // RequestOf reads the column sets and not the editor, so pending edits have to be written back
    // first.
    ApplyEditorToCurrentList(d);
    const TExportRequest request = RequestOf(d, file_name);
    ProgressDisplay progress;
    // The content is complete before SaveExportFile touches the target, so a cancel or an error
    // while building leaves an existing file as it was.
    const TExportPieces pieces =
        BuildExportPieces(request, [&progress](int32_t done, int32_t total) {
          // The call with `done` at 0 starts the display with the total; later ones move it on
          // with a text such as "3 / 120".
          if (done == 0) {
            progress.Report(total, "Exporting records", ProgressMode::kStart);
          } else {
            progress.Report(done, std::to_string(done) + " / " + std::to_string(total),
                            ProgressMode::kMove);
          }
        });
    progress.Report(0, {}, ProgressMode::kEnd);
    SaveExportFile(file_name, pieces);
  } catch (const UserCanceledError&) {
    // Stopped by the user: nothing was written and the dialog stays open.
    ResetWait();
    return;
  } catch (...) {
    ShowError("");
    return;
  }
  // The file is complete: a store that cannot take the settings is reported, and the export
  // still ends.
  try {
    StoreExportSettings(d);
  } catch (...) {
    ShowError("");
  }
  EndWait();
  // Reached only after the file has been saved; the earlier returns set no result, so the user can
  // correct the input and try again.
  d.Form->SetModalResult(gui::kModalOk);
}

// The delimiter follows a change of extension: going from "a.txt" to "b.csv" sets ";", while going
// from "a.csv" to "b.csv" keeps what the user chose, as does a change to an extension other than
// these two. The old name has to be read before the edit is overwritten at the end.
void TakeBrowsedFile(TExportDialog& d, const std::string& file_name) {
  const std::string old_extension = Extension(d.FileEdit->Text());
  const std::string new_extension = Extension(file_name);
  if (!SameText(old_extension, new_extension)) {
    if (SameText(new_extension, ".csv")) {
      d.DelimiterBox->SetText(";");
    } else if (SameText(new_extension, ".txt")) {
      d.DelimiterBox->SetText(kTabDelimiterWord);
    }
  }
  d.FileEdit->SetText(file_name);
}

}  // namespace pelorin
