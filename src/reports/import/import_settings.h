#pragma once

// The settings of the import in the section "ImportOptions": the field assigned to each column,
// the delimiter as the box shows it, and the first line to import.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

inline constexpr const char* kImportOptionsSection = "ImportOptions";

struct TImportOptions {
  std::vector<std::string> field_names;  // one per column, empty = skip
  std::string delimiter = ",";
  int32_t import_line = 1;
};

// "FieldNames" holds each name followed by "|".
std::vector<std::string> SplitImportFieldNames(std::string_view text);
std::string JoinImportFieldNames(const std::vector<std::string>& names);

// Read from the settings store (the defaults when it does not open).
TImportOptions ReadImportOptions(const std::string& default_delimiter);
// Written when the store opens for writing; raises when the store cannot take them.
void WriteImportOptions(const TImportOptions& options);

}  // namespace pelorin
