/*
 * Connects the window commands to the main window's handler table. Entries that several parts
 * share are wrapped by After, so the handler found there still runs and runs first; the order of
 * installation thus decides the order of the calls. The record list's own events are connected
 * later, when InitMainForm runs, because they need the list control.
 */
#include <utility>

#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/splitter.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "shell/commands/window_commands/description_preview.h"
#include "shell/commands/window_commands/record_list_events.h"
#include "shell/commands/window_commands/window_commands.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_messages.h"
#include "shell/messages/main_form_message.h"

namespace pelorin::shell {

namespace {

// Runs the earlier handler of an entry, then the new one.
template <class... Args>
std::function<void(TMainForm&, Args...)> After(std::function<void(TMainForm&, Args...)> earlier,
                                               void (*then)(TMainForm&, Args...)) {
  // An entry that was still empty is skipped, so After also works for the first handler. Both
  // functions receive the same arguments.
  return [earlier = std::move(earlier), then](TMainForm& mf, Args... args) {
    if (earlier) earlier(mf, args...);
    then(mf, args...);
  };
}

// The preview does nothing when the described record stays the same, but the counts may still
// differ: adding a second row to the selection can leave the first record as it was.
void SelectionChanged(TMainForm& mf) {
  UpdateDescriptionPreview(mf);
  UpdateStatusLine(mf);
}

// The record list's own events: cell colours, presses on web addresses, the hand cursor over
// them and typing.
void ConnectRecordList(TMainForm& mf) {
  // The handlers keep this pointer, so the window must outlive the list's events.
  TMainForm* self = &mf;
  gui::ListView& list = *mf.Ui().RecordList;
  list.OnCellTextColor = [self](gui::ListView&, int row, int column, gui::Color& text) {
    RecordListCellColor(*self, row, column, text);
  };
  list.OnRowsMouseDown = [self](gui::ListView&, const gui::MouseEvent& e, bool& handled) {
    RecordListUrlMouseDown(*self, e, handled);
  };
  list.OnHandCursorAt = [self](gui::ListView&, gui::Point p) {
    // A negative row means that no address lies under the point.
    return UrlCellAt(*self, p).row >= 0;
  };
  list.OnFindItem = [self](gui::ListView&, const std::string& text, int start) {
    return RecordListFindItem(*self, text, start);
  };
}

// Applies the check mark as it stands; unlike the toggle command it neither flips the mark nor
// makes the text again.
void ShowDescriptionPanel(TMainForm& mf) {
  const bool on = mf.Ui().actDescriptionPreview->Checked();
  mf.Ui().DescriptionPanel->SetVisible(on);
  mf.Ui().DescriptionSplitter->SetVisible(on);
}

// Once the window is shown, the description panel's visibility is applied again.
void PostShowDescriptionPanel(TMainForm& mf) {
  // Posted instead of called, so the panel is handled only after the running handlers have
  // returned.
  mf.Ui().Form->PostMessage(main_form_message::kShowDescriptionPanel);
}

}  // namespace

void InstallWindowCommandHandlers(MainFormHandlers& h) {
  SetFirstHandler(h.ExtractFile, "ExtractFile", ExtractFileEntry);

  SetFirstHandler(h.RowColors, "RowColors", RecordListRowColors);
  // The old handler is moved into the new closure before the entry is assigned, so nothing is lost
  // by using the same entry on both sides.
  h.RecordListSelectionChange = After(std::move(h.RecordListSelectionChange), SelectionChanged);
  h.RecordListClick = After(std::move(h.RecordListClick), UpdateStatusLine);
  // A folder shown anew changes the count even when no selection changed.
  h.TreeSelectionChange = After(std::move(h.TreeSelectionChange), UpdateStatusLine);
  h.InitMainForm = After(std::move(h.InitMainForm), ConnectRecordList);
  SetFirstHandler(h.StartupLinkClick, "StartupLinkClick", StartupLinkClick);
  SetFirstHandler(h.StartupLinkHover, "StartupLinkHover", StartupLinkHover);
  SetFirstHandler(h.HookWatchdogTick, "HookWatchdogTick", HookWatchdogTick);
  h.FormShown = After(std::move(h.FormShown), PostShowDescriptionPanel);
  MainFormMessageSeams().show_description_panel = ShowDescriptionPanel;
}

}  // namespace pelorin::shell
