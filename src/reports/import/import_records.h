#pragma once

// Adding the rows of an import grid to a folder of an open database: folder rows find or make
// subfolders below the target (names compared without regard to case), data rows become new
// records of the folder reached. Everything is checked first and added in insert state; only
// when every row went in are the new items posted, so a failure part-way leaves the database as
// it was. Database work only, no GUI.

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

class TImportTable;
class TPwdFolder;

inline constexpr const char* kImportProgressCaption = "Importing records...";

struct TImportCounts {
  int32_t records = 0;
  int32_t folders = 0;  // made by folder rows
};

// `column_fields`: the field name assigned to each column (empty or missing: skipped);
// `start_line`: the first row to import, 1-based (rows before it are left out). A value that a
// field refuses is left out; a row that sets no value makes no record. New records get "created"
// and "modified" now and "modified by" the logged-on user. Raises "Access denied." (before
// anything changed) when the user may not insert into a folder that would get new items.
TImportCounts ImportTableRows(TPwdFolder& target, const TImportTable& table,
                              const std::vector<std::string>& column_fields, int32_t start_line);

}  // namespace pelorin
