// The grid of the "Import options" dialog: the file split with the delimiter box's text, one
// drop-down and one list of cells per column, the rows from the start line on.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/scroll_box.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/message_box.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"
#include "reports/import/import_dialog.h"
#include "reports/import/import_file_layout.h"

namespace pelorin {

namespace {

constexpr int kMinColumnWidth = 100;
constexpr int kBoxHeight = 21;
constexpr int kBoxGap = 2;

bool IsStampKind(uint8_t kind) {
  return kind == kKindCreated || kind == kKindModified || kind == kKindModifiedBy;
}

// The folder's fields that a column may take: every field but the ones the program stamps.
std::vector<std::string> AssignableFieldNames(const TPwdFolder& folder) {
  std::vector<std::string> names;
  const TPwdFieldsList* fields = folder.GetFields();
  if (fields == nullptr) return names;
  for (const auto& field : fields->Fields()) {
    if (!IsStampKind(field->Kind())) names.push_back(field->Name());
  }
  return names;
}

// Every field name of the folder, the stamped ones too (a title line names them).
std::vector<std::string> AllFieldNames(const TPwdFolder& folder) {
  std::vector<std::string> names;
  if (const TPwdFieldsList* fields = folder.GetFields()) {
    for (const auto& field : fields->Fields()) names.push_back(field->Name());
  }
  return names;
}

// The offered name equal to `name` without regard to case, or empty.
std::string OfferedName(const TImportDialog& d, const std::string& name) {
  if (name.empty()) return {};
  for (const std::string& offered : d.FieldNames) {
    // Returns the folder's own spelling, not the caller's, so that later exact comparisons and the
    // lookup in the box find it.
    if (AnsiSameText(offered, name)) return offered;
  }
  return {};
}

// A file with a title line assigns each column to the field it names (the first column that
// names a field keeps it) and starts after the title line and its ">>>".
void ApplyTitleLine(TImportDialog& d) {
  // The stamped fields count when the title line is looked for, but OfferedName does not find
  // them, so their columns stay skipped.
  const int32_t title = FindImportTitleRow(d.Table, AllFieldNames(*d.Folder));
  if (title < 0) {
    // Without a title line the start chosen for one goes back to the stored start.
    if (d.TitleStartLine != 0 && ImportStartLine(d) == d.TitleStartLine) {
      d.StartUpDown->SetPosition(d.StoredStartLine);
    }
    d.TitleStartLine = 0;
    return;
  }
  // Drops every earlier assignment: a column whose title names no offered field is skipped.
  d.Assignment.assign(static_cast<size_t>(d.Table.ColumnCount()), std::string());
  for (int32_t column = 0; column < d.Table.CellCount(title); ++column) {
    std::string name = OfferedName(d, std::string(d.Table.Cell(title, column)));
    if (name.empty() ||
        std::find(d.Assignment.begin(), d.Assignment.end(), name) != d.Assignment.end()) {
      continue;
    }
    d.Assignment[static_cast<size_t>(column)] = std::move(name);
  }
  int32_t next = title + 1;
  if (next < d.Table.RowCount() && d.Table.RowKind(next) == TImportRowKind::kNotData) ++next;
  d.TitleStartLine = std::clamp<int32_t>(next + 1, 1, kMaxImportStartLine);
  d.StartUpDown->SetPosition(d.TitleStartLine);
}

// Shares the visible width among the shown columns, but gives none less than kMinColumnWidth. A
// view of 350 with 3 columns gives 116 each; with 5 columns each gets 100 and the content becomes
// 500 wide, more than the view. No columns means no layout, which also avoids dividing by zero.
void LayoutGrid(TImportDialog& d) {
  const int columns = d.ShownColumns;
  if (columns == 0) return;
  const gui::Size view = d.Grid->ClientSize();
  const int width = std::max(kMinColumnWidth, view.width / columns);
  d.Grid->SetContentMinWidth(width * columns);
  const int height = d.Grid->Content().ClientSize().height;
  const int list_height = std::max(kBoxHeight, height - kBoxHeight - kBoxGap);
  for (int k = 0; k < columns; ++k) {
    const TImportDialog::GridColumn& c = d.Columns[static_cast<size_t>(k)];
    c.Box->SetBounds(k * width, 0, width - 1, kBoxHeight);
    c.List->SetBounds(k * width, kBoxHeight + kBoxGap, width - 1, list_height);
    c.List->SetColumnWidth(0, std::max(20, width - 6));
  }
}

void ShowRows(TImportDialog& d) {
  const int32_t rows = std::max(0, d.Table.RowCount() - ImportStartLine(d) + 1);
  for (int32_t k = 0; k < d.ShownColumns; ++k) {
    d.Columns[static_cast<size_t>(k)].List->SetRowCount(rows);
    d.Columns[static_cast<size_t>(k)].List->Invalidate();
  }
}

// Makes the box and list of column k. The handlers keep the column's number and a reference to the
// dialog, not to the GridColumn, so they stay valid when d.Columns grows and moves its elements.
TImportDialog::GridColumn NewGridColumn(TImportDialog& d, int32_t k) {
  gui::Panel& content = d.Grid->Content();
  TImportDialog::GridColumn c;
  c.Box = gui::NewComboBox(content, false);
  c.Box->SetName("ColumnBox" + std::to_string(k));
  c.List = gui::NewListView(content, gui::ListViewStyle::kReport, true, false);
  c.List->SetName("ColumnList" + std::to_string(k));
  c.List->SetHeaderVisible(false);
  c.List->AddColumn("", kMinColumnWidth);
  const auto index = static_cast<size_t>(k);
  c.List->OnGetText = [&d, k](gui::ListView&, int row, int) {
    return std::string(d.Table.Cell(ImportStartLine(d) - 1 + row, k));
  };
  c.List->OnRowColors = [&d, index](gui::ListView&, int, gui::Color& text, gui::Color&) {
    // The cells of a skipped column are grey.
    if (index < d.Assignment.size() && d.Assignment[index].empty()) text = gui::kColorGrayText;
  };
  c.Box->OnChange = [&d, k](gui::Control& box) {
    // Changes the code itself makes to a box must not come back as a choice of the user.
    if (d.Building) return;
    auto& combo = static_cast<gui::ComboBox&>(box);
    const int chosen = combo.CurrentIndex();
    // Entry 0 is kSkipColumn; it and "nothing selected" both clear the assignment.
    AssignImportColumn(d, k, chosen <= 0 ? std::string() : combo.ItemText(chosen));
  };
  return c;
}

// Fits the columns to the table. Controls are added when there are too few and hidden when there
// are too many, but not destroyed, so d.Columns can be longer than ShownColumns and loops over
// visible columns must stop at ShownColumns.
void BuildGrid(TImportDialog& d) {
  d.Building = true;
  const int32_t columns = d.Table.ColumnCount();
  while (static_cast<int32_t>(d.Columns.size()) < columns) {
    d.Columns.push_back(NewGridColumn(d, static_cast<int32_t>(d.Columns.size())));
  }
  d.ShownColumns = columns;
  // Only grows: the entries of columns hidden now are kept for a later table with more columns,
  // and new entries start as skipped.
  if (d.Assignment.size() < static_cast<size_t>(columns)) d.Assignment.resize(columns);
  for (size_t k = 0; k < d.Columns.size(); ++k) {
    const TImportDialog::GridColumn& c = d.Columns[k];
    const bool shown = k < static_cast<size_t>(columns);
    c.Box->SetVisible(shown);
    c.List->SetVisible(shown);
    if (!shown) continue;
    // A name the folder does not offer becomes empty here, so the IndexOf below looks only for
    // names just added to the box.
    d.Assignment[k] = OfferedName(d, d.Assignment[k]);
    c.Box->Clear();
    c.Box->Add(kSkipColumn);
    for (const std::string& name : d.FieldNames) c.Box->Add(name);
    c.Box->SetCurrentIndex(d.Assignment[k].empty() ? 0 : c.Box->IndexOf(d.Assignment[k]));
  }
  d.Building = false;
  d.Grid->Content().OnResize = [&d](gui::Control&) { LayoutGrid(d); };
  LayoutGrid(d);
  d.Grid->SetScrollPosition({0, 0});
}

}  // namespace

// The start line counts from 1. Text that is empty, no number or below 1 reads as 1.
int32_t ImportStartLine(const TImportDialog& d) {
  const std::optional<int32_t> value = ParseDecimalInt32(TrimAscii(d.StartEdit->Text()));
  return value.has_value() && *value >= 1 ? *value : 1;
}

// A start line that came from a title line belongs to this file only, so the stored one is kept.
// With 1 stored and 7 set by the title, 7 in the box stores 1, but a 5 typed over it stores 5.
int32_t ImportStartLineToStore(const TImportDialog& d) {
  const int32_t start = ImportStartLine(d);
  return d.TitleStartLine != 0 && start == d.TitleStartLine ? d.StoredStartLine : start;
}

void FillImportPreview(TImportDialog& d) {
  BusyScope busy;
  if (d.Folder == nullptr) return;
  d.FieldNames = AssignableFieldNames(*d.Folder);
  // Without any assignment yet, the columns take the folder's fields in order.
  if (d.Assignment.empty()) d.Assignment = d.FieldNames;
  const std::string delimiter = ImportDelimiter(d.DelimiterBox->Text());
  // The text is split again only for a new delimiter. Otherwise only the rows are refreshed, and
  // the column choices and the start line stay.
  const bool rebuild = !d.TableMade || delimiter != d.TableDelimiter;
  if (rebuild) {
    d.Table = BuildImportTable(d.Text.text, delimiter, d.Escapes);
    d.TableDelimiter = delimiter;
    d.TableMade = true;
    // Clamped before the cast to 16 bits, and at least 1 even for an empty table. The range is set
    // before ApplyTitleLine picks a position in it.
    d.StartUpDown->SetMax(
        static_cast<int16_t>(std::clamp<int32_t>(d.Table.RowCount(), 1, kMaxImportStartLine)));
    // Must come before BuildGrid, which copies the assignments into the boxes.
    ApplyTitleLine(d);
    BuildGrid(d);
  }
  ShowRows(d);
}

// Gives a column a field, or none when the name is kSkipColumn or not offered. A shown column
// takes the field from any other that has it: when column 0 holds a field and column 2 is given
// it, column 0 becomes skipped.
void AssignImportColumn(TImportDialog& d, int32_t column, const std::string& field_name) {
  const std::string name = field_name == kSkipColumn ? std::string() : OfferedName(d, field_name);
  if (column < 0 || column >= d.ShownColumns) return;
  const auto index = static_cast<size_t>(column);
  if (d.Assignment[index] == name) return;
  // The text colour depends only on whether a field is assigned, so going from one field to
  // another needs no repaint.
  const bool repaint = d.Assignment[index].empty() != name.empty();
  d.Assignment[index] = name;
  TImportDialog::GridColumn& own = d.Columns[index];
  const int wanted = name.empty() ? 0 : own.Box->IndexOf(name);
  // Keeps the box changes below from calling this function again through OnChange. Both ways out
  // must reset it, or later choices of the user would be ignored.
  d.Building = true;
  if (own.Box->CurrentIndex() != wanted) own.Box->SetCurrentIndex(wanted);
  if (repaint) own.List->Invalidate();
  if (name.empty()) {
    d.Building = false;
    return;
  }
  for (size_t other = 0; other < static_cast<size_t>(d.ShownColumns); ++other) {
    if (other == index || !AnsiSameText(d.Assignment[other], name)) continue;
    d.Assignment[other].clear();
    d.Columns[other].Box->SetCurrentIndex(0);
    d.Columns[other].List->Invalidate();
  }
  d.Building = false;
}

}  // namespace pelorin
