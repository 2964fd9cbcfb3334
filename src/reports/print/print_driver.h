#pragma once

// The print driver: turns the chosen template into a paged report with the title, a page header
// on every page and the bands the caller's record walker fills.

#include <cstdint>
#include <string>

#include "gui/drawing/font_description.h"

namespace pelorin {

class TPrintDialog;
class TPwdItem;
class TReportTemplate;
class TzqColumnsList;

// Margins in hundredths of a millimetre (left, top, right, bottom): the wider one is at the
// bottom in portrait, on the right in landscape.
inline constexpr int32_t kPrintMargin = 1000;
inline constexpr int32_t kPrintWideMargin = 1700;

// The character height of the template's font in screen pixels.
int32_t TemplateCharHeight(const TReportTemplate& t);
// The template's font at `height` (a negative character height).
gui::FontSpec TemplateFont(const TReportTemplate& t, int32_t height, bool bold);

// Says "There are no printers installed." or "There are no report templates." when either is
// missing (and gives false); otherwise previews or prints the chosen template through the
// dialog's walker.
bool PrintReport(TPrintDialog& d, bool preview);
// The report's build: the title band, then the walker.
void BuildPrintReport(TPrintDialog& d);
// The report's new page: "Page %d", the confidentiality line and, for a list from the second
// page on, the column captions again.
void PrintPageHeader(TPrintDialog& d);
void LayoutReportColumns(TPrintDialog& d, const TzqColumnsList& columns, bool space_before);
void PrintFolderHeader(TPrintDialog& d, TPwdItem& item);
// "Confidential." with, unless the user is the database's first one, "Printed by: <user>" and
// the date and time.
std::string ConfidentialityLine();

}  // namespace pelorin
