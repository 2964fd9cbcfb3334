#include "shell/printing/record_print_walker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/control.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/services/report_services.h"
#include "platform/system/guid.h"
#include "platform/text_time/text.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/expired_records.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// Space above the first and below the last field of a card.
constexpr int kCardPadding = 8;
// A cell's text stands this far inside its left and right edges.
constexpr int kCellTextInset = 4;

// The text of a record's field as a report shows it: the display text (masked as the session
// must see it), for "Modified by" the name of the user it names; a record that no logged-on user
// modified prints no name there, as the record list shows none.
std::string FieldPrintText(TPwdPassword& record, TPwdField& field) {
  std::string text = field.GetDisplayText();
  if (field.Kind() != kKindModifiedBy || record.GetBase() == nullptr) return text;
  TGuid guid;
  if (text.size() < guid.bytes.size()) return {};
  std::memcpy(guid.bytes.data(), text.data(), guid.bytes.size());
  if (guid.IsNull()) return {};
  std::string name;
  UserNameFromGuid(*record.GetBase(), text, name);
  return name;
}

// The sub-folders the session may see, by name without regard to case.
std::vector<TPwdFolder*> VisibleSubFoldersByName(const TPwdFolder& folder) {
  std::vector<TPwdFolder*> folders;
  const TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    TPwdItem* item = items.GetItem(i);
    if (item->IsFolder() && item->HasRight("", true)) {
      folders.push_back(static_cast<TPwdFolder*>(item));
    }
  }
  std::stable_sort(folders.begin(), folders.end(), [](const TPwdFolder* a, const TPwdFolder* b) {
    return AnsiCompareText(a->Name(), b->Name()) < 0;
  });
  return folders;
}

}  // namespace

// The state of one build of the report.
struct RecordPrintWalker::Run {
  gui::PrintDialog& dialog;
  gui::ReportForm& form;
  gui::TReportTemplate& report_template;
  TPwdBase& database;
  const TPwdFolder* start = nullptr;
  bool header_only = false;
  bool first_band = true;
  bool first_record = true;
  bool alternate = false;
  // Average character width of the record list's font (our fonts have no overhang).
  int32_t char_width = 1;
};

RecordPrintWalker::RecordPrintWalker(TMainForm& main_form, gui::ReportServices& reports)
    : main_form_(main_form), reports_(reports) {}

void RecordPrintWalker::operator()(gui::PrintDialog& dialog, gui::ReportForm& form) {
  gui::TReportTemplate* report_template = dialog.Template();
  TPwdBase* db = main_form_.Workspace().CurrentDatabase;
  if (report_template == nullptr || db == nullptr || !db->IsOpen()) return;
  Run run{dialog, form, *report_template, *db};
  run.header_only =
      dialog.SelectedOnlyCheck().Checked() || dialog.CurrentFolderOnlyCheck().Checked();
  run.char_width = AverageCharWidth(*main_form_.Ui().RecordList);
  if (run.header_only) {
    // The columns of the selected folder (an expired-records node stands for its database),
    // then the list's rows in list order.
    auto* start = dynamic_cast<TPwdFolder*>(
        reinterpret_cast<TPwdItem*>(GetSelectedTreeItem(*main_form_.Ui().Tree, true)));
    if (start == nullptr || start->GetBase() != db) return;
    run.start = start;
    WalkFolder(run, *start);
    const bool all_rows = dialog.CurrentFolderOnlyCheck().Checked();
    const int rows = std::min(main_form_.Ui().RecordList->RowCount(), db->Records().Count());
    for (int row = 0; row < rows; ++row) {
      if (!all_rows && !main_form_.Ui().RecordList->Selected(row)) continue;
      if (auto* record = dynamic_cast<TPwdPassword*>(db->Records().GetItem(row))) {
        PrintRecordCard(run, *record);
      }
    }
    return;
  }
  run.start = db;
  // The walk collects other records: afterwards the list shows its folder's records again.
  try {
    WalkFolder(run, *db);
  } catch (...) {
    NotifyTreeSelection(*main_form_.Ui().Tree);
    throw;
  }
  NotifyTreeSelection(*main_form_.Ui().Tree);
}

void RecordPrintWalker::WalkFolder(Run& run, TPwdFolder& folder) const {
  if (folder.HasOwnFields() || &folder == run.start) {
    LayOutColumns(run, folder);
    if (!run.header_only) PrintFolderRecords(run, folder, folder);
  }
  if (run.header_only) return;
  const TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    TPwdItem* item = items.GetItem(i);
    // A folder the session may not see is left out with everything below it.
    if (item->IsFolder() && item->HasRight("", true)) {
      WalkFolder(run, static_cast<TPwdFolder&>(*item));
    }
  }
}

void RecordPrintWalker::LayOutColumns(Run& run, TPwdFolder& folder) const {
  TzqColumnsList* best = run.report_template.Columns().FindBestColumnList(folder);
  std::unique_ptr<TzqColumnsList> own;
  TzqColumnsList* columns = best;
  if (best == nullptr || !best->Exact) {
    own = std::make_unique<TzqColumnsList>();
    if (best != nullptr) own->Assign(*best);
    columns = own.get();
  }
  // The template's own set is aligned too, as the folder's fields may have changed since.
  columns->SyncWithFields(folder, true);
  for (int32_t i = 0; i < columns->Count(); ++i) {
    TzqColumn& column = *columns->GetItem(i);
    if (column.WidthChars == 0) column.WidthChars = column.Width / run.char_width + 1;
  }
  reports_.LayoutReportColumns(run.dialog, *columns, !run.first_band);
  run.first_band = false;
}

void RecordPrintWalker::PrintFolderRecords(Run& run, TPwdFolder& folder,
                                           const TPwdFolder& owner) const {
  // A sub-folder with fields of its own is printed by the walk, under its own header.
  if (folder.GetFields() != owner.GetFields()) return;
  reports_.PrintFolderHeader(run.dialog, folder);
  ShellRunState().PrintFilterFolder = &folder;
  run.database.CollectRecords(
      [](TPwdPassword& record) { return record.GetParent() == ShellRunState().PrintFilterFolder; });
  SortFolderRecords(folder);
  TPwdItemsList& records = run.database.Records();
  std::vector<TPwdPassword*> collected;
  for (int32_t i = 0; i < records.Count(); ++i) {
    auto* record = dynamic_cast<TPwdPassword*>(records.GetItem(i));
    if (record != nullptr && record->HasRight("", true)) collected.push_back(record);
  }
  for (TPwdPassword* record : collected) PrintRecordCard(run, *record);
  for (TPwdFolder* sub : VisibleSubFoldersByName(folder)) PrintFolderRecords(run, *sub, owner);
}

void RecordPrintWalker::PrintRecordCard(Run& run, TPwdPassword& record) const {
  const bool card = run.report_template.ReportType != gui::kReportTypeList;
  if (run.dialog.NewPageCheck().Checked() && !run.first_record) {
    run.form.Report().NewPage();
  }
  run.first_record = false;
  gui::Control& band = run.form.BodyBand();
  int y = kCardPadding;
  int row_height = 0;
  if (card) run.alternate = false;
  TPwdFieldsList& fields = *record.GetFields();
  std::vector<gui::Control*> values;
  for (size_t i = 0; i < band.ChildCount(); ++i) {
    gui::Control& cell = *band.Child(i);
    if (cell.Tag() < gui::kValueCellTagBase) continue;
    values.push_back(&cell);
    const gui::Color background = run.report_template.AlternateColors && run.alternate
                                      ? gui::kReportAlternateGrey
                                      : gui::kReportWhite;
    cell.SetColor(background);
    // A field the record's folder does not have prints empty, never a value of the record
    // printed before.
    TPwdField* field = fields.FindById(static_cast<int32_t>(cell.Tag() - gui::kValueCellTagBase));
    const std::string text = field != nullptr ? FieldPrintText(record, *field) : std::string();
    cell.SetText(text);
    gui::Rect rect{kCellTextInset, 0, cell.Width() - kCellTextInset, 0};
    const int height = reports_.DrawWrappedText(cell.Font(), text.empty() ? "Wy" : text, rect,
                                                gui::kDrawCalcRect | gui::kDrawWordBreak);
    cell.SetHeight(height);
    if (card) {
      cell.SetPosition(cell.Left(), y);
      y += height;
      if (i > 0) {
        gui::Control& caption = *band.Child(i - 1);
        caption.SetBounds(caption.Left(), cell.Top(), caption.Width(), height);
        caption.SetColor(background);
      }
      run.alternate = !run.alternate;
    } else {
      row_height = std::max(row_height, height);
    }
  }
  if (card) {
    y += kCardPadding;
  } else {
    for (gui::Control* cell : values) cell->SetHeight(row_height);
  }
  band.SetHeight(card ? y : row_height);
  run.form.Report().AddBand(band, gui::kBandFullWidth);
  run.first_band = false;
  run.alternate = !run.alternate;
}

}  // namespace pelorin::shell
