#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Control;
class Form;

// Files dragged from other programs onto a form. OnEnter runs when a drag of files enters the
// form, OnLeave when it leaves or is dropped, OnDrop with the dropped files' paths (after
// OnLeave). Only local files are taken; other data is refused.
//
// A form whose targets depend on the place sets OnDragOver: it runs on every move of the drag
// with the pointer's screen position and accepts the files there or not; a drop where the last
// answer was no is refused. OnDropAt then takes the drop with its screen position (in place of
// OnDrop).
struct FileDropHandlers {
  std::function<void()> OnEnter;
  std::function<void()> OnLeave;
  std::function<void(const std::vector<std::string>& paths)> OnDrop;
  std::function<bool(Point screen_point)> OnDragOver;
  std::function<void(const std::vector<std::string>& paths, Point screen_point)> OnDropAt;
};
// Makes the form a drop target for files (copy); replaces earlier handlers.
void SetFileDropTarget(Form& form, FileDropHandlers handlers);
// Acting like a user: drops the files on the form as a drag from another program would.
void DropFilesOn(Form& form, const std::vector<std::string>& paths);
// The same for a form whose targets depend on the place: the drag enters, moves to the screen
// point and drops there. True when the files were taken.
bool DropFilesAt(Form& form, const std::vector<std::string>& paths, Point screen_point);

// What the target of a drag of files did with them.
enum class DragResult { kNone, kCopy, kMove };

// Drags files out of the program: the files must exist already (a target may read them at any
// time after the drop, also after this returns), offered as copy and move. Returns when the
// drag ends.
DragResult DragFilesOut(Control& source, const std::vector<std::string>& paths);
// Test seam: replaces the drag itself (nullptr: the desktop's); returns the previous runner.
using FileDragRunner = std::function<DragResult(const std::vector<std::string>& paths)>;
FileDragRunner SetFileDragRunner(FileDragRunner runner);

// Calls `on_begin` when the user starts dragging on the control: a left press followed by a
// move beyond the desktop's drag distance.
void SetDragStartHandler(Control& control, std::function<void()> on_begin);

}  // namespace pelorin::gui
