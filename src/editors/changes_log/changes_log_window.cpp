/*
 * Builds and runs the modal window that lists a database's change log, and carries out its
 * commands. ShowChangesLog sets the order: build the window, set its source, load the entries
 * (after the filter dialog when no item is given), show it, then save its settings.
 * TChangesLogWindow is the shared state: the commands, the list's callbacks and the free functions
 * all work on it, and the rows come from its Content on demand. Whatever changes the entries must
 * be followed by UpdateChangesLogControls, which brings the row count, status line and commands
 * back in step with them.
 */
#include "editors/changes_log/changes_log_window.h"

#include <exception>

#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "editors/changes_log/changes_log_filter.h"
#include "editors/changes_log/changes_log_print.h"
#include "gui/application/wait_cursor.h"
#include "gui/columns/columns_editor.h"
#include "gui/controls/button.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/list_view.h"
#include "gui/controls/status_bar.h"
#include "gui/controls/tool_bar.h"
#include "gui/desktop/screen.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/keys.h"
#include "gui/menus_keys/menu.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/accounts/accounts_sid_cache.h"
#include "platform/settings/settings_store.h"

namespace pelorin {

namespace {

constexpr const char* kListSection = "ChangesLogList";
constexpr const char* kWindowSection = "ChangesLogWindow";
constexpr const char* kHidePasswordsKey = "HidePasswords";
constexpr int kToolbarButtonWidth = 23;

// One column's defaults; the width is counted in characters, not pixels.
struct ColumnSpec {
  int32_t id;
  const char* caption;
  int32_t width_chars;
  bool visible;
};
// The columns are added in this order, which differs from the order of their ids: Computer has id
// 6 but comes fourth. Cells are therefore looked up by id and not by position.
constexpr ColumnSpec kColumns[] = {
    {kLogColumnDate, "Date", 20, true},           {kLogColumnAction, "Action", 10, true},
    {kLogColumnUser, "User", 10, true},           {kLogColumnComputer, "Computer", 14, true},
    {kLogColumnAddress, "IP address", 14, false}, {kLogColumnField, "Field", 15, true},
    {kLogColumnOldValue, "Old value", 30, true},  {kLogColumnNewValue, "New value", 30, true},
    {kLogColumnTitle, "Title", 40, true},
};

const std::vector<std::string>& ActionNamesOfShell() {
  // The function returns a reference, so the empty list used without a shell must outlive the
  // call; being static, it does.
  static const std::vector<std::string> none;
  gui::ShellServices* shell = gui::Services().shell;
  return shell != nullptr ? shell->ActionNames() : none;
}

TChangesLogTexts::Services TextServices() {
  TChangesLogTexts::Services services;
  services.action_names = ActionNamesOfShell;
  services.sid_to_name = [](std::string_view sid) { return SidToNameCached(sid, false); };
  return services;
}

// Has to run before LoadWindowSettings, which reads the user's stored columns into this list; run
// afterwards, the Clear would throw them away.
void DefaultColumns(TzqColumnsList& columns) {
  columns.Clear();
  columns.Flags = kColumnsFixedSet;
  for (const ColumnSpec& spec : kColumns) {
    TzqColumn* column = columns.AddField(spec.caption, spec.id, spec.width_chars);
    column->Visible = spec.visible;
  }
}

// The column id shown as the list's column `view_column`.
int32_t ColumnIdAt(const TChangesLogWindow& window, int view_column) {
  const TzqColumn* column = window.Columns.GetViewColumn(view_column);
  // The user can drag columns, so a position says nothing about the content until it is mapped to
  // an id. The -1 for an unknown position matches no TChangesLogColumn value.
  return column != nullptr ? column->Id : -1;
}

// Gives null without content, for a negative row and for a row past the end. The pointer leads
// into the content's entries, so it must not be kept across a load or a removal.
const TChangesLogEntry* EntryAt(const TChangesLogWindow& window, int row) {
  if (window.Content == nullptr || row < 0) return nullptr;
  const auto& entries = window.Content->Entries();
  return static_cast<size_t>(row) < entries.size() ? &entries[static_cast<size_t>(row)] : nullptr;
}

gui::Action* NewCommand(gui::ActionList& actions, const std::string& caption,
                        const std::string& hint, std::function<void()> run) {
  gui::Action* action = actions.Add();
  action->SetCaption(caption);
  action->SetHint(hint);
  action->OnExecute = [run = std::move(run)](gui::Action&) { run(); };
  return action;
}

void BuildCommands(TChangesLogWindow& w) {
  // The commands capture this plain pointer. The window struct is held by a unique_ptr, so its
  // address stays the same when the builder returns it and the captures remain valid for its
  // lifetime.
  TChangesLogWindow* raw = &w;
  w.Actions = gui::NewActionList(*w.Form);
  w.actPrint = NewCommand(*w.Actions, "Print", "Print",
                          [raw] { PrintChangesLog(*raw, ChangesLogPrint::kDialog); });
  w.actPreview = NewCommand(*w.Actions, "Print preview", "Print preview",
                            [raw] { PrintChangesLog(*raw, ChangesLogPrint::kPreview); });
  w.actFilter = NewCommand(*w.Actions, "Filter...", "Filter",
                           [raw] { static_cast<void>(FilterChangesLog(*raw)); });
  w.actDelete = NewCommand(*w.Actions, "Delete changes...", "Delete changes",
                           [raw] { DeleteListedChanges(*raw); });
  w.actLocate = NewCommand(*w.Actions, "Locate record", "", [raw] { LocateChangesLogItem(*raw); });
  w.actColumns =
      NewCommand(*w.Actions, "Setup columns...", "", [raw] { SetupChangesLogColumns(*raw); });
}

void BuildToolbar(TChangesLogWindow& w) {
  w.Toolbar = gui::NewToolBar(*w.Form);
  w.Toolbar->SetAlign(gui::Align::kTop);
  gui::ShellServices* shell = gui::Services().shell;
  gui::ImageList* images = shell != nullptr ? shell->ToolbarImages16() : nullptr;
  // Without the main window's pictures the buttons show their hints as captions.
  if (images != nullptr) {
    w.Toolbar->SetImages(images);
  } else {
    w.Toolbar->SetShowCaptions(true);
  }
  // Pictures are numbered by button, and separators take no number: print 0, preview 1, filter 2,
  // delete 3. A new button in the middle shifts the pictures of those after it.
  int image = 0;
  auto button = [&w, &image, images](gui::Action* action) {
    const int index =
        w.Toolbar->AddButton(images != nullptr ? "" : action->Hint(), image++, action->Hint());
    if (images != nullptr) w.Toolbar->SetButtonWidth(index, kToolbarButtonWidth);
    action->LinkButton(*w.Toolbar, index);
  };
  button(w.actPrint);
  button(w.actPreview);
  w.Toolbar->AddSeparator();
  button(w.actFilter);
  w.Toolbar->AddSeparator();
  button(w.actDelete);
}

void BuildList(TChangesLogWindow& w) {
  TChangesLogWindow* raw = &w;
  w.List = gui::NewListView(*w.Form, gui::ListViewStyle::kReport, true, true);
  w.List->SetName("ChangesList");
  w.List->SetAlign(gui::Align::kClient);
  w.List->SetColumnsMovable(true);
  // The list stores no texts; it asks for each cell by row and position. Content is null until
  // SetChangesLogSource has run, so an early request gets an empty text.
  w.List->OnGetText = [raw](gui::ListView&, int row, int column) -> std::string {
    if (raw->Content == nullptr || row < 0) return {};
    return raw->Content->CellText(static_cast<size_t>(row), ColumnIdAt(*raw, column),
                                  PasswordPrinting::kShown);
  };
  w.List->OnRowColors = [raw](gui::ListView&, int row, gui::Color& text, gui::Color& background) {
    const TChangesLogEntry* entry = EntryAt(*raw, row);
    if (entry == nullptr) return;
    // Server rows get their own text colour on the plain window background. Local rows keep the
    // text colour and differ in background only: stripe 1 has the window colour, other values the
    // stripe colour.
    if (entry->IsServer()) {
      text = raw->ServerColor;
      background = raw->WindowColor;
    } else {
      background = entry->stripe == 1 ? raw->WindowColor : raw->StripeColor;
    }
  };
  w.List->OnDoubleClick = [raw](gui::Control&) { raw->actLocate->Execute(); };
  w.List->OnKeyDown = [raw](gui::Control&, int& key, gui::ShiftState) {
    if (key == gui::key::kReturn) {
      raw->actLocate->Execute();
      // Clearing the key marks Enter as used, so that it is not handled a second time after the
      // command.
      key = 0;
    }
  };
  // The blank captions are placeholders for the linked commands. Index 3 is the separator, which
  // is why the links go from 2 to 4.
  w.ListMenu = gui::Menu::NewPopup(*w.List, {{0, " "}, {0, " "}, {0, " "}, {0, "-"}, {0, " "}});
  w.ListMenu->LinkAction(0, w.actLocate);
  w.ListMenu->LinkAction(1, w.actFilter);
  w.ListMenu->LinkAction(2, w.actColumns);
  w.ListMenu->LinkAction(4, w.actDelete);
  // The list's rows take the mouse themselves: the menu comes with the list's context-menu
  // request (a right click on a row or below them, or the keyboard's menu key).
  w.ListMenu->AttachAsContextMenu(*w.List);
}

void LoadWindowSettings(TChangesLogWindow& w) {
  SettingsGroup group(false);
  // Without the settings group the default columns and the form's initial size stay in force.
  if (!group) return;
  w.Columns.Ini = &AppSettings();
  static_cast<void>(w.Columns.LoadFromIni(kListSection));
  w.Form->LoadPlacement(kWindowSection, true);
  w.HidePasswords = AppSettings().ReadBool(kWindowSection, kHidePasswordsKey, false);
}

}  // namespace

// Defined here, where the filter and form headers are included: the window's header only declares
// those types, and their unique_ptr members need the complete types to delete them.
TChangesLogWindow::~TChangesLogWindow() = default;

std::unique_ptr<TChangesLogWindow> BuildChangesLogWindow(gui::Form* parent) {
  auto w = std::make_unique<TChangesLogWindow>();
  w->Form = gui::NewForm(parent, "Action Log");
  w->Form->SetName("ChangesLogForm");
  w->Form->SetClientSize(632, 297);
  // The commands come first because the toolbar and the list's menu link to them.
  BuildCommands(*w);
  BuildToolbar(*w);
  w->Status = gui::NewStatusBar(*w->Form, 1);
  w->Status->SetAlign(gui::Align::kBottom);
  BuildList(*w);
  // Escape closes the window through a button nobody sees.
  gui::Button* close = gui::NewButton(*w->Form, "Close");
  close->SetBounds(-100, -100, 75, 23);
  close->SetModalResultOnClick(gui::kModalCancel);
  w->Form->SetCancelButton(close);
  w->Filter = BuildChangesLogFilter(w->Form.get());
  w->WindowColor = gui::ResolveColor(gui::kColorWindow);
  w->StripeColor = AdjustColor(w->WindowColor, -32);
  w->ServerColor = gui::ResolveColor(gui::kColorHighlight);
  w->Status->SetFieldText(0, "-");
  DefaultColumns(w->Columns);
  LoadWindowSettings(*w);
  // The list's columns are made only now, from the defaults with the stored settings applied.
  w->Columns.BuildListViewColumns(*w->List);
  // SetChangesLogSource passes this function to the content it creates, so a replacement has to be
  // set before that call.
  w->FetchServerLog = GetLogEntries;
  // There is no content yet: the count is 0, and the print, preview and delete commands start
  // disabled.
  UpdateChangesLogControls(*w);
  PrepareDialog(*w->Form, false);
  return w;
}

// Makes new content, dropping that of an earlier source; LoadChangesLog must follow to fill it.
// The window keeps a plain pointer to the database, which therefore has to outlive it.
void SetChangesLogSource(TChangesLogWindow& window, TPwdBase& database, std::optional<TGuid> item) {
  window.Database = &database;
  window.Item = item;
  window.Content =
      std::make_unique<TChangesLogContent>(database, item, TextServices(), window.FetchServerLog);
}

void LoadChangesLog(TChangesLogWindow& window) {
  if (window.Content == nullptr) return;
  {
    BusyScope busy;
    try {
      window.Content->Load(window.Filter->Values);
    } catch (...) {
      // The list stays empty; the user sees why.
      const std::exception_ptr error = std::current_exception();
      // The row count is corrected before the message appears; otherwise the list behind the
      // message box could ask for rows that are gone.
      UpdateChangesLogControls(window);
      ShowError("", error);
      return;
    }
  }
  UpdateChangesLogControls(window);
}

bool FilterChangesLog(TChangesLogWindow& window) {
  if (window.Database == nullptr) return false;
  {
    BusyScope busy;
    FillChangesLogFilterLists(*window.Filter, *window.Database, ActionNamesOfShell());
    ShowChangesLogFilterValues(*window.Filter);
  }
  const int result = window.Filter->Form->ShowModal();
  window.Filter->Form->Hide();
  // On any other result nothing is loaded, so the list keeps the entries it had.
  if (result != gui::kModalOk) return false;
  LoadChangesLog(window);
  return true;
}

void UpdateChangesLogControls(TChangesLogWindow& window) {
  const size_t count = window.Content != nullptr ? window.Content->Entries().size() : 0;
  // The selection belongs to the old rows; kept, its row numbers would point at different entries
  // after a load.
  window.List->ClearSelection();
  window.List->SetRowCount(static_cast<int>(count));
  window.List->Invalidate();
  window.Status->SetFieldText(0, "Count: " + std::to_string(count));
  // Rights are those of the window's own database.
  auto has = [&window](const char* rights) {
    return window.Database != nullptr && window.Database->HasRight(rights, true);
  };
  const bool listed = count > 0;
  // Printing needs the reports; without them the commands stay disabled.
  window.actPrint->SetEnabled(ChangesLogPrintingAvailable() && listed && has("PA"));
  // Preview follows the print command's state, so both share the three conditions: a report
  // service, at least one entry and the right.
  window.actPreview->SetEnabled(window.actPrint->Enabled());
  window.actDelete->SetEnabled(listed && has("A"));
}

void DeleteListedChanges(TChangesLogWindow& window) {
  if (window.Database == nullptr || window.Content == nullptr) return;
  // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit deletes nothing.
  if (MsgBox("Do you want to delete currently listed changes ?",
             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  TPwdBase& database = *window.Database;
  gui::ShellServices* shell = gui::Services().shell;
  BusyScope busy;
  LockAutoRefresh();
  // Releases the refresh lock on every way out: a database lock not obtained, success, or the
  // rethrown error.
  struct Unlock {
    ~Unlock() { UnlockAutoRefresh(); }
  } unlock_refresh;
  // Nothing has been changed at this point and the database lock is not held, so returning must
  // not unlock the database.
  if (shell != nullptr && !shell->LockDatabase(database, gui::kLockWaitSeconds, false)) return;
  try {
    // Another program saved the database meanwhile: the listed changes belong to the log read
    // before, so the list is made again with the same filter before anything goes.
    if (shell != nullptr && shell->ReloadIfChangedByOthers(database)) {
      window.Content->Load(window.Filter->Values);
    }
    static_cast<void>(window.Content->RemoveListedChanges());
    // Saved while the lock is still held, so that no other program can write between the removal
    // and the save. Without a shell the changes stay in memory only.
    if (shell != nullptr) shell->SaveIfModified(database);
  } catch (...) {
    // The error path has to give the lock back itself, since the guard above covers only the
    // automatic refresh.
    if (shell != nullptr) shell->UnlockDatabase(database, false);
    // A read again that failed closed the database: the listed changes were its log's.
    if (!database.IsOpen()) window.Content->Clear();
    UpdateChangesLogControls(window);
    throw;
  }
  if (shell != nullptr) shell->UnlockDatabase(database, false);
  UpdateChangesLogControls(window);
}

void LocateChangesLogItem(TChangesLogWindow& window) {
  const TChangesLogEntry* entry = EntryAt(window, window.List->CurrentRow());
  if (entry == nullptr || window.Database == nullptr) return;
  std::optional<TGuid> guid;
  if (!entry->IsServer()) {
    guid = entry->local->ItemGuid;
  } else if (const auto& rows = window.Content->LogResult()) {
    // The entry's index is valid only for the result of the same load, so the row is taken from
    // the content's current result.
    const TLogEntry& row = (*rows)[static_cast<size_t>(entry->server_row)];
    if (row.item_guid) guid = StringToGuidEitherForm(*row.item_guid);
  }
  // A server row without an item GUID, or with one that cannot be read, ends here, and the command
  // does nothing.
  if (!guid) return;
  const TChangesLogTexts* texts = window.Content->Texts();
  TPwdItem* item = texts != nullptr ? texts->FindItem(*guid) : nullptr;
  gui::ShellServices* shell = gui::Services().shell;
  if (item != nullptr && shell != nullptr) shell->LocateItem(*window.Database, *item);
}

void SetupChangesLogColumns(TChangesLogWindow& window) {
  TzqColumnsList copy;
  copy.Assign(window.Columns);
  // Widths and order changed with the mouse exist only in the list until they are read back. They
  // go into the copy, so cancelling the dialog leaves window.Columns as it was.
  copy.ReadFromListView(*window.List);
  if (!ShowColumnsDialog(copy, 0, AverageCharWidth(*window.List), window.Form.get())) return;
  window.Columns.Assign(copy);
  window.Columns.BuildListViewColumns(*window.List);
  window.List->Invalidate();
}

void SaveChangesLogWindowSettings(TChangesLogWindow& window) {
  try {
    SettingsGroup group(true);
    if (!group) return;
    window.Columns.Ini = &AppSettings();
    // Must come before SaveToIni: without it the stored columns would lack the widths and order
    // the user set in the list.
    window.Columns.ReadFromListView(*window.List);
    window.Columns.SaveToIni(kListSection);
    window.Form->SavePlacement(kWindowSection);
    AppSettings().WriteBool(kWindowSection, kHidePasswordsKey, window.HidePasswords);
  } catch (...) {
    ShowError("", std::current_exception());
  }
}

void ShowChangesLog(gui::Form* parent, TPwdBase& database, std::optional<TGuid> item) {
  LockAutoRefresh();
  // Declared before the window, so it is destroyed after it: the refresh stays locked until the
  // window and its content are gone. DeleteListedChanges takes the same lock again meanwhile, so
  // each lock needs its own unlock.
  struct Unlock {
    ~Unlock() { UnlockAutoRefresh(); }
  } unlock_refresh;
  std::unique_ptr<TChangesLogWindow> window = BuildChangesLogWindow(parent);
  SetChangesLogSource(*window, database, item);
  if (!item) {
    // Cancelling the filter ends the call before the window is shown, and no settings are written.
    if (!FilterChangesLog(*window)) return;
  } else {
    LoadChangesLog(*window);
  }
  window->Form->ShowModal();
  // Runs after the modal loop but while the window still exists, because the widths and the
  // placement are read from its controls.
  SaveChangesLogWindowSettings(*window);
}

}  // namespace pelorin
