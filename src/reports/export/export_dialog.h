#pragma once

// The dialog "Export records to file": the file, the delimiter, the scope, titles and folder
// names, and the columns of each folder structure (the columns editor built into the dialog).
// Its OK writes the file (ExportRecords) and stores the choices.

#include <memory>
#include <string>

#include "gui/services/report_services.h"
#include "gui/services/shell_services.h"
#include "reports/columns/structure_folder_list.h"
#include "reports/export/export_text.h"

namespace pelorin {

class TPwdFolder;
class TzqColListCollection;
struct TColumnsEditor;

namespace gui {
class Button;
class CheckBox;
class ComboBox;
class Edit;
class FileDialog;
class Form;
class GroupBox;
class Label;
class Panel;
class RadioButton;
}  // namespace gui

inline constexpr const char* kEnterDelimiter = "Please enter columns data delimiter.";

struct TExportDialog : gui::DataExchangeDialog {
  std::unique_ptr<gui::Form> Form;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::GroupBox* Frame = nullptr;
  gui::Label* FileLabel = nullptr;
  gui::Edit* FileEdit = nullptr;
  gui::Button* BrowseButton = nullptr;
  gui::CheckBox* SelectedOnlyCheck = nullptr;
  // Editable: any text may be typed.
  gui::ComboBox* DelimiterBox = nullptr;
  gui::Label* DelimiterLabel = nullptr;
  gui::FileDialog* SaveDialog = nullptr;
  gui::CheckBox* ColumnTitlesCheck = nullptr;
  gui::CheckBox* FolderNamesCheck = nullptr;
  gui::RadioButton* AllColumnsRadio = nullptr;
  gui::RadioButton* ChosenColumnsRadio = nullptr;
  gui::Panel* EditorPanel = nullptr;
  gui::Label* FolderLabel = nullptr;
  gui::CheckBox* SameStructureCheck = nullptr;
  // 0 "Entire database", 1 "Current folder only", 2 "Current folder and all child folders".
  gui::ComboBox* ScopeList = nullptr;
  gui::Label* ScopeLabel = nullptr;
  std::unique_ptr<TColumnsEditor> Editor;
  // Where the export starts: the database itself or the main window's current folder.
  TPwdFolder* StartFolder = nullptr;
  bool Ready = false;
  // The export's column sets, read from and stored in the settings store.
  std::unique_ptr<TzqColListCollection> ColumnSets;
  // The list "FolderList" of folder structures (one entry each, with its owner folder and
  // column set) and the set the editor shows.
  TStructureFolderList Folders;
  // The main window's record list when the dialog was made.
  gui::RecordListState Source;

  TExportDialog();
  // The form goes first, then the editor's working copy and the column sets.
  ~TExportDialog() override;
  TExportDialog(const TExportDialog&) = delete;
  TExportDialog& operator=(const TExportDialog&) = delete;

  gui::Form& DialogForm() override { return *Form; }
};

// Builds the dialog over `parent` for the record list's state and fills it (InitExportDialog);
// the caller runs the form modally and frees the dialog. OK runs ExportRecords.
std::unique_ptr<TExportDialog> ShowExportDialog(gui::Form* parent, gui::RecordListState source);

// Reads the settings and the column sets into the dialog and runs the handlers once.
void InitExportDialog(TExportDialog& dialog);

// Refills the folder list with the structures below StartFolder (one only with "Child folders with
// the same structure only", "Selected records only" or the current folder alone) and places
// the columns editor.
void RefreshExportFolders(TExportDialog& dialog);

// Writes the file (completely or not at all, readable by its owner only) and stores the
// settings; ends the dialog with OK on success. An empty file name or delimiter, a refused log
// action or a failed write keep it open.
void ExportRecords(TExportDialog& dialog);

// What "Browse..." does once the save dialog chose `file_name`: a new extension picks the
// delimiter (".csv" ";", ".txt" "Tab"), and the file edit takes the name.
void TakeBrowsedFile(TExportDialog& dialog, const std::string& file_name);

}  // namespace pelorin
