#pragma once

// What an imported file says of its own layout: the delimiter its first lines are written with,
// and its title line (the column names an export writes before ">>>", or a first line that
// names the folder's fields), so that the import offers them as its defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class TImportTable;

// The lines FindImportDelimiter looks at (blank lines, folder lines and ">>>" not counted).
inline constexpr int32_t kDelimiterSampleLines = 20;

// Of the delimiters as the box shows them (",", ";", "Tab", "|"), the one that splits the first
// lines of the text alike into more than one field: the one that makes the most fields, the
// current one among equals, else the first. None when no delimiter splits them alike.
std::optional<std::string> FindImportDelimiter(std::string_view text,
                                               const std::vector<std::string>& shown_delimiters,
                                               std::string_view current);

// The title line of the table: the row before the first ">>>" row, else the first row when more
// than half of its cells that are not empty name one of `field_names` (without regard to
// case); -1 when there is none.
int32_t FindImportTitleRow(const TImportTable& table, const std::vector<std::string>& field_names);

}  // namespace pelorin
