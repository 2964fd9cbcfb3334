#pragma once

// "Import options": the file to import shown as a grid, a field of the target folder assigned
// to each column, the delimiter and the first line to import. The caller builds it
// (ShowImportDialog), lets the user pick the file (SelectImportFile) and, when one was read,
// runs the form modally; OK imports the rows into the folder (ImportRecords).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/forms/form.h"
#include "gui/services/report_services.h"
#include "platform/system/guid.h"
#include "reports/import/import_file_text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_table.h"

namespace pelorin {

class TPwdBase;
class TPwdFolder;
class TUpDown;

namespace gui {
class Button;
class ComboBox;
class Edit;
class FileDialog;
class GroupBox;
class Label;
class ListView;
class ScrollBox;
}  // namespace gui

inline constexpr const char* kSkipColumn = "< Skip column >";
inline constexpr const char* kImportFilter =
    "CSV files (*.csv)|*.csv|Text files (*.txt)|*.txt|All files (*.*)|*.*";
inline constexpr const char* kFolderDeletedByOther = "Folder was deleted by other user.";
// The start line's box takes numbers up to this one (and up to the number of rows).
inline constexpr int16_t kMaxImportStartLine = 32000;

struct TImportDialog : gui::DataExchangeDialog {
  gui::Form& DialogForm() override { return *Form; }

  std::unique_ptr<gui::Form> Form;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::GroupBox* Frame = nullptr;
  gui::Label* DelimiterLabel = nullptr;
  gui::ComboBox* DelimiterBox = nullptr;
  gui::Label* StartLabel = nullptr;
  gui::Edit* StartEdit = nullptr;
  TUpDown* StartUpDown = nullptr;
  gui::Label* AssignmentLabel = nullptr;
  gui::ScrollBox* Grid = nullptr;
  gui::FileDialog* OpenDialog = nullptr;
  // Per column of the file: the field's drop-down and the list of its cells. Controls made
  // for a wider grid before stay hidden beyond ShownColumns.
  struct GridColumn {
    gui::ComboBox* Box = nullptr;
    gui::ListView* List = nullptr;
  };
  std::vector<GridColumn> Columns;
  int32_t ShownColumns = 0;
  // While the grid is refilled the drop-downs' changes are not assignments.
  bool Building = false;

  // The file as read, and the grid made of it with the delimiter of the last preview.
  std::string FileName;
  TImportText Text;
  TImportEscapes Escapes = TImportEscapes::kBackslash;
  TImportTable Table;
  std::string TableDelimiter;
  bool TableMade = false;
  // The field name assigned to each column (empty = skip); longer than the columns when the
  // settings named more.
  std::vector<std::string> Assignment;
  // The target folder's field names a column may take, in field order.
  std::vector<std::string> FieldNames;
  // The start line as the settings held it, and the one the file's title line chose (0 when the
  // file has none): a start line the file chose is the file's own and is not stored for the next.
  int32_t StoredStartLine = 1;
  int32_t TitleStartLine = 0;
  // The target, taken from the main window's selection.
  TPwdBase* Database = nullptr;
  TPwdFolder* Folder = nullptr;
  TGuid FolderGuid{};
};

// Builds the dialog over `parent` (hidden) with the settings of "ImportOptions".
std::unique_ptr<TImportDialog> ShowImportDialog(gui::Form* parent);
// Runs the open-file dialog; false when cancelled, when nothing is selected in the main window,
// or when the file cannot be read (the error is shown). Otherwise the file is read and shown.
bool SelectImportFile(TImportDialog& dialog);
// Reads the file into the dialog for the main window's selected folder; raises when it cannot.
void LoadImportFile(TImportDialog& dialog, const std::string& file_name);
// Rebuilds the grid from the file with the delimiter box's text and the assignment.
void FillImportPreview(TImportDialog& dialog);
// The start line box's value (1 when it holds no number).
int32_t ImportStartLine(const TImportDialog& dialog);
// The start line the settings keep after an import: the box's value, unless it is the one the
// file's title line chose (the stored one stays then).
int32_t ImportStartLineToStore(const TImportDialog& dialog);
// Assigns the field (empty or kSkipColumn: none) to the column, taking it from any other column.
void AssignImportColumn(TImportDialog& dialog, int32_t column, const std::string& field_name);
// OK: imports the rows into the folder and closes the dialog with OK; a refused lock does
// nothing, a failure is shown and leaves the dialog open.
void ImportRecords(TImportDialog& dialog);

}  // namespace pelorin
