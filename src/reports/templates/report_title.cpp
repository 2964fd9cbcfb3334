/*
 * Turns the numbered titles of delivered templates into text in the language of the program, for
 * the loading of Title and DisplayName.
 */
#include <cstdint>
#include <string>

#include "gui/columns/column_line.h"
#include "gui/languages/resource_strings.h"
#include "reports/templates/report_template.h"

namespace pelorin {

std::string ResolveReportTitle(const std::string& text) {
  // Empty text returns here, before front() could read it.
  if (text.empty() || text.front() != '#') return text;
  switch (LenientInt32(std::string_view(text).substr(1))) {
    case 10:
      return LoadResString("Action Log");
    case 20:
      return LoadResString("List of records");
    case 21:
      return LoadResString("My private data");
    case 30:
      return LoadResString("Cards");
    default:
      return text;
  }
}

}  // namespace pelorin
