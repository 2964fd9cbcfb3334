#pragma once

#include <string>

#include "gui/drawing/color.h"
#include "gui/drawing/geometry.h"

namespace pelorin {
class TPwdPassword;
}

namespace pelorin::gui {
struct MouseEvent;
}

namespace pelorin::shell {

class TMainForm;

// The status line: the number of selected rows and of rows while the list is shown.
void UpdateStatusLine(TMainForm& mf);

// Colours of a row: alternate rows shaded when the option is on, expired records in red (the
// expiry's time of day counts). Selected rows and a list without folder keep the list's colours.
void RecordListRowColors(TMainForm& mf, int row, gui::Color& text, gui::Color& background);
// Web-address cells in blue (asked only for rows that are not red).
void RecordListCellColor(TMainForm& mf, int row, int column, gui::Color& text);

// The part of a web-address cell that a click opens: its text, from the icon to 10 pixels after
// the text, inside the list; empty when the point is over no such text.
struct UrlCell {
  int row = -1;
  gui::Rect area;
  std::string address;  // the cell's text
};
UrlCell UrlCellAt(TMainForm& mf, gui::Point point);
// A left press on a web address selects its row, remembers the record and opens the address;
// the press is then the list's no more.
void RecordListUrlMouseDown(TMainForm& mf, const gui::MouseEvent& event, bool& handled);

// Typing in the list: from `start` up to the last row, the first record whose title begins with
// the text (case ignored); -1 when none. No wrap-around.
int RecordListFindItem(TMainForm& mf, const std::string& text, int start);

}  // namespace pelorin::shell
