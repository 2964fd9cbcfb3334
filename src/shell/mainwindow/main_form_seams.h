#pragma once

#include <cstdint>
#include <functional>

namespace pelorin::shell {

class TMainForm;

// What the window's initialisation, its layout saving and its command states need of code that
// lives in other parts of the shell. The program's start (or the part that brings the code)
// fills an entry; an empty entry does nothing, or what its comment says.
struct MainFormSeams {
  // Cut, copy and paste: the item clipboard holds at least one item; it is emptied.
  std::function<bool()> ItemClipboardFilled;
  std::function<void()> ClearItemClipboard;
  // The clipboard: the pending copied texts are dropped. The index in the folder's field list
  // of the field a field-copy action copies (-1: none). Empty: the action's tag.
  std::function<void(TMainForm&)> ClearClipboardTexts;
  std::function<int32_t(TMainForm&, int action)> CopyFieldIndex;
  // Drag and drop: the text of the last file drop is dropped; the window's file drop target is
  // made and freed.
  std::function<void(TMainForm&)> ClearDropText;
  std::function<void(TMainForm&)> CreateDropTarget;
  std::function<void(TMainForm&)> FreeDropTarget;
  // The settings that shape the window. Empty: the shell service's ApplySettings, when there
  // is one.
  std::function<void(TMainForm&)> ApplySettings;
  // The tray: the icon's tooltip, and the minimise handling that hides the application to the
  // tray. Empty: the tooltip stays, and hiding to the tray only shows the icon with its menu.
  std::function<void(TMainForm&)> UpdateTrayHint;
  std::function<void(TMainForm&)> HideToTray;
  // The window caption and the log-off caption.
  std::function<void(TMainForm&)> UpdateWindowTitle;
};

// The main window's steps of the run; set while the program starts and called on the GUI
// thread, the only one that may touch them.
MainFormSeams& WindowSeams();

}  // namespace pelorin::shell
