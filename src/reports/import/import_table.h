#pragma once

// The grid of an imported text: one row per line that is not blank, its fields as cells, and
// the kind of each row (data, a folder line "[path]", or the title lines of an export). Cells
// are kept in one block of text with their end offsets, so memory stays close to the file's
// size however ragged the lines are; limits refuse texts that would make a grid too large.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/import/import_line_split.h"

namespace pelorin {

enum class TImportRowKind : uint8_t {
  kData = 0,
  kFolder = 1,   // "[" path "]": the following rows go into that folder
  kNotData = 2,  // the column-title line and the ">>>" line after it
};

struct TImportLimits {
  int32_t max_columns = 256;
  int64_t max_cells = 4'000'000;
};

inline constexpr const char* kTooManyImportColumns =
    "The file has more than %d columns and cannot be imported.";
inline constexpr const char* kTooManyImportValues =
    "The file holds more than %lld values and cannot be imported.";

class TImportTable {
 public:
  int32_t RowCount() const { return static_cast<int32_t>(kinds_.size()); }
  int32_t ColumnCount() const { return columns_; }
  TImportRowKind RowKind(int32_t row) const { return kinds_[static_cast<size_t>(row)]; }
  // The number of cells the row's line holds.
  int32_t CellCount(int32_t row) const {
    return static_cast<int32_t>(row_first_cell_[static_cast<size_t>(row) + 1] -
                                row_first_cell_[static_cast<size_t>(row)]);
  }
  // The cell's text (trimmed unless it was quoted); empty for a column the row does not reach.
  std::string_view Cell(int32_t row, int32_t column) const;
  // The path of a folder row (the text between its brackets), else empty.
  std::string_view FolderPath(int32_t row) const;

 private:
  friend TImportTable BuildImportTable(std::string_view, std::string_view, TImportEscapes,
                                       const TImportLimits&);
  std::string text_;
  std::vector<uint32_t> cell_ends_;       // end of each cell in text_
  std::vector<uint32_t> row_first_cell_;  // first cell of each row, and one past the last
  std::vector<TImportRowKind> kinds_;
  int32_t columns_ = 0;
};

// Splits every non-blank line into cells (FillImportPreview's rows), trimmed unless quoted. A line
// that is one field only is a folder line when that field, longer than 2 characters, starts with
// "[" and ends with "]" (also when the export had to quote it); a line of one field ">>>" marks
// itself and the row before it as not data. A field in quotes that holds neither the delimiter
// nor a double quote is a value either way. Raises pelorin::Exception beyond the limits.
TImportTable BuildImportTable(std::string_view text, std::string_view delimiter,
                              TImportEscapes escapes, const TImportLimits& limits = {});

}  // namespace pelorin
