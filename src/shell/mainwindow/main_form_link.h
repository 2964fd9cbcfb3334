#pragma once

#include <functional>

namespace pelorin {
class TPwdBase;
class TPwdFolder;
}  // namespace pelorin

namespace pelorin::gui {
class ListView;
class Timer;
class TreeView;
}  // namespace pelorin::gui

namespace pelorin::shell {

// The main window's tree, list and timer that the workspace functions work on, the functions
// bound to the window and what the list shows; filled by the window's initialisation, empty
// before and after. Handlers are called only when set. The window itself is reached only as
// MainForm (shell/mainwindow/main_form.h).
struct TMainFormLink {
  gui::TreeView* Tree = nullptr;
  gui::ListView* List = nullptr;
  gui::Timer* Timer = nullptr;
  std::function<void(TPwdFolder&)> SaveColumns;
  std::function<void()> CheckChanges;
  std::function<void()> UpdateStatus;
  std::function<void()> UpdateTitle;
  // What the record list shows; both nullptr while the start-up panel is shown. For the
  // expired-records node the current folder is the database itself.
  TPwdBase* CurrentDatabase = nullptr;
  TPwdFolder* CurrentFolder = nullptr;
};

// The link of the run; the main window sets and clears it, and the shell reads it, on the GUI
// thread: no other thread may touch it.
TMainFormLink& MainFormLink();

}  // namespace pelorin::shell
