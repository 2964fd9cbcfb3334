#include "reports/import/import_table.h"

#include "crypto/exception.h"
#include "platform/text_time/text.h"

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

// Whether a folder line had to be quoted by the export: its path holds the delimiter or a double
// quote (a folder name holds no line break).
bool FolderLineNeedsQuotes(std::string_view line, std::string_view delimiter) {
  return (!delimiter.empty() && line.find(delimiter) != std::string_view::npos) ||
         line.find('"') != std::string_view::npos;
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
    bool first_quoted = false;
    while (!splitter.Done()) {
      if (fields == limits.max_columns) {
        throw Exception(Formatted(kTooManyImportColumns, limits.max_columns));
      }
      if (static_cast<int64_t>(table.cell_ends_.size()) >= limits.max_cells) {
        throw Exception(Formatted(kTooManyImportValues, static_cast<long long>(limits.max_cells)));
      }
      splitter.Next(field);
      if (fields == 0) first_quoted = splitter.Quoted();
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
      // A quoted field that a folder line would not need quotes for is a value, whatever it looks
      // like (the export quotes a value of a line of its own that would read as a folder line or
      // ">>>").
      const bool marks = !first_quoted || FolderLineNeedsQuotes(only, delimiter);
      if (marks && IsFolderLine(only)) {
        kind = TImportRowKind::kFolder;
      } else if (marks && only == ">>>") {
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
