#pragma once

#include <memory>
#include <optional>

#include "editors/changes_log/changes_log_content.h"
#include "gui/columns/column_model.h"
#include "gui/drawing/color.h"

namespace pelorin {

class TPwdBase;
struct TChangesLogFilter;

namespace gui {
class Action;
class ActionList;
class Form;
class ListView;
class Menu;
class StatusBar;
class ToolBar;
}  // namespace gui

// The "Action Log" window of a database or of one of its items: the changes of the database's
// change log and, for a database that logs to the action-log server, the server's rows for it,
// filtered, in a virtual list.
struct TChangesLogWindow {
  ~TChangesLogWindow();

  std::unique_ptr<gui::Form> Form;
  gui::ToolBar* Toolbar = nullptr;
  gui::ListView* List = nullptr;
  gui::Menu* ListMenu = nullptr;
  gui::StatusBar* Status = nullptr;
  gui::ActionList* Actions = nullptr;
  gui::Action* actPrint = nullptr;
  gui::Action* actPreview = nullptr;
  gui::Action* actFilter = nullptr;
  gui::Action* actDelete = nullptr;
  gui::Action* actLocate = nullptr;
  gui::Action* actColumns = nullptr;

  std::unique_ptr<TChangesLogFilter> Filter;
  gui::Color WindowColor = 0;
  gui::Color StripeColor = 0;
  gui::Color ServerColor = 0;
  TzqColumnsList Columns;
  bool HidePasswords = false;

  // Set by the caller before the window is shown: the database and, for one item only, its GUID.
  TPwdBase* Database = nullptr;
  std::optional<TGuid> Item;
  std::unique_ptr<TChangesLogContent> Content;
  // Where the server's rows come from (the action-log client unless a test replaces it).
  TChangesLogContent::FetchServerLog FetchServerLog;
};

std::unique_ptr<TChangesLogWindow> BuildChangesLogWindow(gui::Form* parent);

// Sets what the window lists (before it is loaded).
void SetChangesLogSource(TChangesLogWindow& window, TPwdBase& database, std::optional<TGuid> item);

// Lists the entries anew with the filter in force; a failure leaves the list empty and is shown.
void LoadChangesLog(TChangesLogWindow& window);

// Runs the filter dialog for the window's database; on OK lists anew and gives true.
[[nodiscard]] bool FilterChangesLog(TChangesLogWindow& window);

// The list's row count, no selection, the status line and the commands' states.
void UpdateChangesLogControls(TChangesLogWindow& window);

// "Delete changes...": asks, takes the database's lock, lists anew when another program saved
// the database meanwhile, then removes every listed local change; the server's rows stay.
void DeleteListedChanges(TChangesLogWindow& window);

// "Locate record": shows the selected row's item in the main window.
void LocateChangesLogItem(TChangesLogWindow& window);

// "Setup columns...": the columns dialog on a copy of the columns with the list's widths and
// order; on OK the list shows the result.
void SetupChangesLogColumns(TChangesLogWindow& window);

// Stores the columns, the placement and "HidePasswords" (the window is closing).
void SaveChangesLogWindowSettings(TChangesLogWindow& window);

// The shell's entry: the window for a database (filter first; shown only on OK) or for one item
// (listed at once), modal.
void ShowChangesLog(gui::Form* parent, TPwdBase& database, std::optional<TGuid> item);

}  // namespace pelorin
