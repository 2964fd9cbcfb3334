#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelorin::gui {

// The program's windows as text, for the end-to-end tests, which must decide from what the
// program shows rather than from pixels.
//
// With the environment variable PELORIN_STATE_REPORT naming a file, every SIGUSR1 makes the GUI
// thread write that file anew (mode 0600, put in place by a rename, so a reader never sees half
// of it) as soon as it runs its event loop, also inside a modal dialog or a menu. Does nothing
// otherwise: the signal keeps its default action.
//
// The text has one line per window and per control, children indented under their window:
//
//   report <serial>
//   window "<caption>" name=<control name> state=normal|maximized|minimized [hidden] [active]
//       [modal] geometry=<x>,<y>,<width>x<height>
//     label "<text>" name=<name>
//     button "<caption>" [default] [checked] [disabled] [focus]
//     edit "<text>" (a password edit says <hidden>) [readonly]
//     tree name=<name> nodes=<count>
//       node "<caption>" [expanded] [selected] [current] [color=<c>] [icon=<c>] [at=<place>]
//                                                            (indented by depth)
//     list name=<name> rows=<count> columns=<count>
//       header "<caption>" [sort=up|down] at=<x>,<y>,<width>x<height>   (the arrow as drawn;
//                                             the button's place in its window)
//       row "<cell>" | "<cell>" ... [checked] [selected] [current] [color=<c>,<c>...]
//           [icon=<c>] [at=<place>]
//     menu "<title>" / action "<caption>" [disabled] [checked]
//     panel name=<name>     (a named panel with an edge; what stands on it is indented under it)
//   window "<title>" class=<Qt class> [modal] geometry=...   (a window that is no form, such
//                                             as the notification area's icon)
//   application active|inactive   (whether the desktop has given the program the focus; a
//                                  window that hides gives it up only when the desktop says so)
//   clipboard [pending] [queued] [monitor-window] [monitor-warned]   (the main window's one-paste
//       clipboard, while it has one: a value waits for the next paste, another value waits
//       behind it, a request now would be taken for a clipboard monitor's, a monitor's request
//       of this copy was refused)
//
// A control's line says "clipped" when part of the control lies past an edge of a control it
// stands on or of its window, or when it is a word-wrapping label too low for its text (the user
// does not see all of it).
// Texts are quoted by QuotedText (platform/text_time/quoted_text.h). Flags appear only when they
// hold. Long lists and trees are cut after a bound; the count line says how many there are. Colours
// are #rrggbb: color= is the text colour an item was given (for a row, one for each shown cell, "-"
// for a cell drawn in the list's own colour), icon= the colour most of the item's picture has.
// at=<x>,<y>,<width>x<height> is where a control or an item stands in its window, in the window's
// own coordinates (before the interface scaling): it ends every control's line, and an item's while
// the item is in the visible part of its view.
void InstallStateReportIfAsked();

// The report of the windows as they are now (without the serial line): what the file gets.
// The lines of the parts set below follow the windows, in the order of the parts' names.
std::string DescribeWindows();

// Gives the report the lines of a part of the program that is no window (each line ending in a
// newline), asked for at every report; an empty function takes the part out. GUI thread only.
void SetReportedPart(const std::string& part, std::function<std::string()> lines);

// A text in the report's quoted form.
std::string QuotedReportText(const std::string& text);

}  // namespace pelorin::gui
