// Feeds arbitrary bytes to the import's reader: decoded as a file would be, split into a grid
// with several delimiters and both escape rules; every cell is read back, folder paths too.
// Limits that refuse a grid end a run with the reader's exception, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/exception.h"
#include "reports/import/import_file_text.h"
#include "reports/import/import_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const pelorin::TImportText text = pelorin::DecodeImportBytes(bytes);
  pelorin::TImportLimits limits;
  limits.max_columns = 64;
  limits.max_cells = 20000;
  for (const char* delimiter : {";", ",", "\t", "\"", "::", ""}) {
    for (auto escapes : {pelorin::TImportEscapes::kBackslash, pelorin::TImportEscapes::kNone}) {
      try {
        const pelorin::TImportTable table =
            pelorin::BuildImportTable(text.text, delimiter, escapes, limits);
        size_t total = 0;
        for (int32_t row = 0; row < table.RowCount(); ++row) {
          for (int32_t column = 0; column <= table.ColumnCount(); ++column) {
            total += table.Cell(row, column).size();
          }
          total += table.FolderPath(row).size();
        }
        // Cells never hold more than the text could make of itself (a folder row counts its
        // path twice).
        if (total > 3 * text.text.size() + 16) std::abort();
      } catch (const pelorin::Exception&) {
      }
    }
  }
  return 0;
}
