/*
 * Supplies the record list's colours, its clickable web addresses, its search while typing and the
 * counts in the status line. The list's tag holds the shown folder; a zero tag or busy field
 * objects make the colour, address and search functions give up before they read a record.
 * UrlCellAt alone decides whether a point lies on an address, so the hand cursor and the mouse
 * press agree.
 */
#include "shell/commands/window_commands/record_list_events.h"

#include <algorithm>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/controls/control.h"
#include "gui/controls/list_view.h"
#include "gui/controls/status_bar.h"
#include "gui/desktop/open_document.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/text.h"
#include "shell/databases/edit_record.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_options.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

constexpr gui::Color kExpiredText = gui::Rgb(255, 0, 0);
constexpr gui::Color kUrlText = gui::Rgb(0, 0, 255);

// Null while the tag is 0, which the undo command sets before records may be freed.
TPwdFolder* ShownFolder(TMainForm& mf) {
  return reinterpret_cast<TPwdFolder*>(mf.Ui().RecordList->Tag());
}

// While a browser request or the record window works on the field objects, the list draws and
// reads nothing of its own.
bool ValuesBusy() {
  // Either source is enough; without an integration service only the shell's own flag counts.
  if (ShellRunState().RecordValuesBusy) return true;
  gui::IntegrationServices* integration = gui::Services().integration;
  return integration != nullptr && integration->HookRequestBusy();
}

// The field shown as a visible column of the row's record.
TPwdField* ColumnField(TMainForm& mf, int row, int column) {
  // Null for a row without a record or a record without fields, so callers need only one test.
  TPwdPassword* record = RecordAtRow(*mf.Ui().RecordList, row);
  if (record == nullptr) return nullptr;
  TPwdFieldsList* fields = record->GetFields();
  return fields != nullptr ? fields->GetVisibleColumn(column) : nullptr;
}

}  // namespace

void UpdateStatusLine(TMainForm& mf) {
  if (mf.Ui().StatusBar == nullptr) return;
  // A hidden list empties both fields. With 3 of 120 rows selected they read "Records selected: 3"
  // and "Records count: 120"; with none selected the first is empty.
  const bool shown = mf.Ui().RecordList->Visible();
  const int selected = mf.Ui().RecordList->SelectedCount();
  mf.Ui().StatusBar->SetFieldText(
      0, shown && selected > 0
             ? FormatText(LoadResString("Records selected: %d"), {std::to_string(selected)})
             : std::string());
  mf.Ui().StatusBar->SetFieldText(
      1, shown ? FormatText(LoadResString("Records count: %d"),
                            {std::to_string(mf.Ui().RecordList->RowCount())})
               : std::string());
}

void RecordListRowColors(TMainForm& mf, int row, gui::Color& text, gui::Color& background) {
  // Selected rows are left alone, so they keep the colours of the selection.
  if (ValuesBusy() || ShownFolder(mf) == nullptr || mf.Ui().RecordList->Selected(row)) return;
  if (MainWindowOptions().AlternateColors) {
    // Rows count from 0, so rows 1, 3 and 5 get the alternate colour. With the option off the
    // background is not touched.
    background = row % 2 == 1 ? MainWindowOptions().AlternateRowColor : gui::kColorWindow;
  }
  TPwdPassword* record = RecordAtRow(*mf.Ui().RecordList, row);
  if (record == nullptr) return;
  try {
    if (RecordExpired(*record, Now())) text = kExpiredText;
  } catch (const std::exception&) {
    // An expiry that cannot be read leaves the row as it is.
  }
}

void RecordListCellColor(TMainForm& mf, int row, int column, gui::Color& text) {
  if (ValuesBusy() || ShownFolder(mf) == nullptr || mf.Ui().RecordList->Selected(row)) return;
  TPwdField* field = ColumnField(mf, row, column);
  if (field != nullptr && field->Kind() == kKindUrl) text = kUrlText;
}

// Narrows the hit from the cell to the text drawn in it and gives the address with that area. Each
// miss returns an empty result, which callers recognise by its negative row.
UrlCell UrlCellAt(TMainForm& mf, gui::Point point) {
  gui::ListView& list = *mf.Ui().RecordList;
  if (ValuesBusy() || ShownFolder(mf) == nullptr) return {};
  const gui::ListView::Cell cell = list.CellAt(point);
  if (cell.row < 0) return {};
  TPwdField* field = ColumnField(mf, cell.row, cell.column);
  if (field == nullptr || field->Kind() != kKindUrl) return {};
  const std::string text = list.CellText(cell.row, cell.column);
  if (text.empty()) return {};
  gui::Rect area = list.CellRect(cell.row, cell.column);
  const bool first = cell.column == list.FirstVisualColumn();
  if (first) area.left += 16;  // the icon
  // In a first column from 0 to 200, a text 60 wide gives an area from 16 to 84: 16 for the icon,
  // 60 for the text and 8 more. The cell's right edge stays the limit for long addresses.
  area.right = std::min(area.right, area.left + list.TextExtent(text).width + (first ? 8 : 10));
  const gui::Size client = list.ClientSize();
  // A cell scrolled partly out of view counts only with its visible part.
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, client.width);
  area.bottom = std::min(area.bottom, client.height);
  // A point in the cell but beside the text is no hit, so a press there is left to the list.
  if (!area.Contains(point)) return {};
  return UrlCell{cell.row, area, text};
}

void RecordListUrlMouseDown(TMainForm& mf, const gui::MouseEvent& event, bool& handled) {
  if (event.button != gui::MouseButton::kLeft) return;
  const UrlCell cell = UrlCellAt(mf, event.position);
  if (cell.row < 0) return;
  gui::ListView& list = *mf.Ui().RecordList;
  // The press is reported as handled below, so the selection, the current row and the focus are
  // set here.
  list.ClearSelection();
  list.SetCurrentRow(cell.row);
  list.SetSelected(cell.row, true);
  list.SetFocus();
  if (TPwdPassword* record = RecordAtRow(list, cell.row))
    ShellRunState().LastUrlRecordGuid = record->Guid();
  // Set before the document is opened. The address is a copy in `cell`, so later changes to the
  // list do not affect it.
  handled = true;
  (void)OpenDocument(cell.address);
}

int RecordListFindItem(TMainForm& mf, const std::string& text, int start) {
  TPwdFolder* folder = ShownFolder(mf);
  if (folder == nullptr || ValuesBusy()) return -1;
  TPwdBase* db = folder->GetBase();
  if (db == nullptr || !db->IsOpen()) return -1;
  const int count = db->Records().Count();
  // A negative start searches from the top. The search does not wrap round, so a start at or past
  // the end finds nothing.
  for (int row = std::max(start, 0); row < count; ++row) {
    // The position in the database's record collection is returned as the row, so the list must
    // show the records in that same order.
    auto* record = dynamic_cast<TPwdPassword*>(db->Records().GetItem(row));
    if (record == nullptr) continue;
    TPwdFieldsList* fields = record->GetFields();
    TPwdField* title = fields != nullptr ? fields->GetTitleField() : nullptr;
    if (title != nullptr && StartsWithText(title->GetDisplayText(), text)) return row;
  }
  return -1;
}

}  // namespace pelorin::shell
