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

class TMainForm;

// How the shell's functions reach the main window; filled by the window's initialisation,
// empty before. Handlers are called only when set.
struct TMainFormLink {
  gui::TreeView* Tree = nullptr;
  gui::ListView* List = nullptr;
  TMainForm* Form = nullptr;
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

TMainFormLink& MainFormLink();

}  // namespace pelorin::shell
