#include "shell/databases/databases_view_start.h"

#include "gui/application/messages.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "platform/text_time/clock.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"
#include "shell/workspace/folder_watch.h"

namespace pelorin::shell {

void ConnectDatabaseViews(TMainForm& mf) {
  TMainFormWorkspace& workspace = mf.Workspace();
  TMainForm* self = &mf;
  workspace.SaveColumns = [self](TPwdFolder& folder) { SaveColumnLayout(*self, &folder); };
  workspace.CheckChanges = [self] { CheckDatabaseFolders(*self); };
  if (GlobalsMade()) {
    mf.Ui().Tree->SetImages(&AppImages());
  }
  mf.Ui().Form->PostMessage(app_message::kDeferred);
}

bool DatabaseViewsMessage(TMainForm& mf, gui::Message& message) {
  if (message.msg != app_message::kDeferred) {
    return false;
  }
  // A wparam other than 0 keeps the plain items of the databases found (the start-up's report of
  // expired records reads them next).
  (void)RefreshDatabases(
      {.keep_list = false, .changed_only = false, .keep_loaded = message.wparam != 0});
  FillTreeOptions fill;
  fill.show_expired = true;
  (void)FillDatabasesTree(*mf.Ui().Tree, fill);
  return true;
}

void CheckDatabaseFolders(TMainForm& mf) {
  uint32_t& last_change_tick = ShellRunState().LastChangeTick;
  const uint32_t now = GetTickCount();
  if (FolderWatches().CheckChanges()) {
    last_change_tick = now;
  }
  if (last_change_tick == 0) {
    mf.State().FolderChangesSince = 0;
    return;
  }
  if (AutoRefreshLock() > 0) {
    return;
  }
  // The start of the changes not shown yet, as first seen while the view may follow them (the
  // program's own saves and locks take their changes out again under the lock).
  if (mf.State().FolderChangesSince == 0) {
    mf.State().FolderChangesSince = last_change_tick;
  }
  // Another program's save touches the folder several times: the view is rebuilt once, when the
  // folders have been quiet for a while after the last change, or, when they never are, once
  // in a while.
  if (!TickElapsed(now, last_change_tick, kFolderQuietMs + 1) &&
      !TickElapsed(now, mf.State().FolderChangesSince, kFolderLongestWaitMs)) {
    return;
  }
  // Nothing the rebuild lets run (a message box about a database that could not be read
  // again) may start another one.
  const AutoRefreshHold hold;
  last_change_tick = 0;
  mf.State().FolderChangesSince = 0;
  (void)RebuildTreeAndList(
      *mf.Ui().Tree, mf.Ui().RecordList,
      {.keep_list_selection = true, .changed_only = true, .reset_current = false, .rescan = true});
}

}  // namespace pelorin::shell
