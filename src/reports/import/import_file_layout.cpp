#include "reports/import/import_file_layout.h"

#include "platform/text_time/text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_table.h"

namespace pelorin {

namespace {

constexpr std::string_view kTitleEnd = ">>>";

bool IsFolderField(std::string_view field) {
  return field.size() > 2 && field.front() == '[' && field.back() == ']';
}

// The number of fields each of the first lines splits into, when it is the same for all of them
// (0 when it is not, or when no line was looked at).
int32_t CommonFieldCount(std::string_view text, std::string_view delimiter) {
  TImportLines lines(text, delimiter);
  std::string_view line;
  std::string field;
  std::string first;
  int32_t common = 0;
  int32_t sampled = 0;
  while (sampled < kDelimiterSampleLines && lines.Next(line)) {
    if (TrimAscii(line).empty()) continue;
    TImportLineSplitter splitter(line, delimiter, TImportEscapes::kNone);
    int32_t count = 0;
    while (!splitter.Done()) {
      splitter.Next(field);
      if (count == 0) first.assign(splitter.Quoted() ? std::string_view(field) : TrimAscii(field));
      ++count;
    }
    // The lines of folders and the end of the titles hold no delimiter in any file.
    if (count == 1 && (first == kTitleEnd || IsFolderField(first))) continue;
    if (sampled == 0) {
      common = count;
    } else if (count != common) {
      return 0;
    }
    ++sampled;
  }
  return common;
}

}  // namespace

std::optional<std::string> FindImportDelimiter(std::string_view text,
                                               const std::vector<std::string>& shown_delimiters,
                                               std::string_view current) {
  std::optional<std::string> best;
  int32_t best_count = 1;
  for (const std::string& shown : shown_delimiters) {
    const int32_t count = CommonFieldCount(text, ImportDelimiter(shown));
    if (count > best_count) {
      best = shown;
      best_count = count;
    }
  }
  // The current delimiter stays when it splits the lines as well as the best one.
  if (best.has_value() && CommonFieldCount(text, ImportDelimiter(current)) == best_count) {
    return std::string(current);
  }
  return best;
}

int32_t FindImportTitleRow(const TImportTable& table, const std::vector<std::string>& field_names) {
  for (int32_t row = 0; row < table.RowCount(); ++row) {
    if (table.RowKind(row) == TImportRowKind::kNotData && table.CellCount(row) == 1 &&
        table.Cell(row, 0) == kTitleEnd) {
      return row > 0 ? row - 1 : -1;
    }
  }
  if (table.RowCount() == 0 || table.RowKind(0) != TImportRowKind::kData) return -1;
  int32_t cells = 0;
  int32_t named = 0;
  for (int32_t column = 0; column < table.CellCount(0); ++column) {
    const std::string_view cell = table.Cell(0, column);
    if (cell.empty()) continue;
    ++cells;
    for (const std::string& name : field_names) {
      if (AnsiSameText(cell, name)) {
        ++named;
        break;
      }
    }
  }
  return named > 0 && 2 * named > cells ? 0 : -1;
}

}  // namespace pelorin
