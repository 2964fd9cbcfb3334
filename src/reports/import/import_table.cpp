#include "reports/import/import_table.h"

#include "crypto/exception.h"
#include "platform/text.h"

namespace pelorin {

namespace {

std::string Formatted(const char* format, long long value) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

bool IsFolderLine(std::string_view field) {
  return field.size() > 2 && field.front() == '[' && field.back() == ']';
}

}  // namespace

std::string_view TImportTable::Cell(int32_t row, int32_t column) const {
  const size_t first = row_first_cell_[static_cast<size_t>(row)];
  const size_t cell = first + static_cast<size_t>(column);
  if (column < 0 || cell >= row_first_cell_[static_cast<size_t>(row) + 1]) return {};
  const size_t begin = cell == 0 ? 0 : cell_ends_[cell - 1];
  return std::string_view(text_).substr(begin, cell_ends_[cell] - begin);
}

std::string_view TImportTable::FolderPath(int32_t row) const {
  if (RowKind(row) != TImportRowKind::kFolder) return {};
  const std::string_view line = Cell(row, 0);
  return line.substr(1, line.size() - 2);
}

TImportTable BuildImportTable(std::string_view text, std::string_view delimiter,
                              TImportEscapes escapes, const TImportLimits& limits) {
  TImportTable table;
  table.row_first_cell_.push_back(0);
  TImportLines lines(text, delimiter);
  std::string_view line;
  std::string field;
  while (lines.Next(line)) {
    if (TrimAscii(line).empty()) continue;
    TImportLineSplitter splitter(line, delimiter, escapes);
    int32_t fields = 0;
    while (!splitter.Done()) {
      if (fields == limits.max_columns) {
        throw Exception(Formatted(kTooManyImportColumns, limits.max_columns));
      }
      if (static_cast<int64_t>(table.cell_ends_.size()) >= limits.max_cells) {
        throw Exception(Formatted(kTooManyImportValues, static_cast<long long>(limits.max_cells)));
      }
      splitter.Next(field);
      // White space around a value is trimmed; what stood in quotes is the value itself.
      table.text_ += splitter.Quoted() ? std::string_view(field) : TrimAscii(field);
      table.cell_ends_.push_back(static_cast<uint32_t>(table.text_.size()));
      ++fields;
    }
    table.row_first_cell_.push_back(static_cast<uint32_t>(table.cell_ends_.size()));
    if (fields > table.columns_) table.columns_ = fields;
    TImportRowKind kind = TImportRowKind::kData;
    if (fields == 1) {
      const int32_t row = static_cast<int32_t>(table.kinds_.size());
      table.kinds_.push_back(kind);
      const std::string_view only = table.Cell(row, 0);
      if (IsFolderLine(only)) {
        kind = TImportRowKind::kFolder;
      } else if (only == ">>>") {
        kind = TImportRowKind::kNotData;
        if (row > 0) table.kinds_[static_cast<size_t>(row) - 1] = TImportRowKind::kNotData;
      }
      table.kinds_.back() = kind;
    } else {
      table.kinds_.push_back(kind);
    }
  }
  return table;
}

}  // namespace pelorin
