/*
 * Runs the main window's search commands around SearchTree. SearchCommand copies the dialog's
 * values into SearchState(), clears the last hit and hands over to SearchAgainCommand, which
 * continues from the position kept there. SearchTree selects a hit itself, so only a walk without
 * one needs the view restored and a message shown.
 */
#include "shell/search/search_handlers.h"

#include <utility>

#include "database/file/pwd_base.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/redraw_lock.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/search/search_dialog.h"
#include "shell/search/search_state.h"
#include "shell/search/search_tree.h"

namespace pelorin::shell {

namespace {

void ProcessPendingMessages() {
  if (gui::Application* app = gui::Application::Current()) {
    app->ProcessMessages();
  }
}

// Puts the tree's selection and the list's row back after a walk without a hit (the walk
// collected other folders' records meanwhile, so the folder is shown again either way).
void RestoreView(TMainForm& mf, gui::TreeNode* node, int row) {
  if (mf.Ui().Tree->Selected() != node && node != nullptr) {
    mf.Ui().Tree->Select(node);
  }
  ShowFolderContents(mf, false);
  // The row is -1 when there was no current one, and the list may have become shorter, so only a
  // row that exists is selected.
  if (row >= 0 && row < mf.Ui().RecordList->RowCount()) {
    mf.Ui().RecordList->SetCurrentRow(row);
    mf.Ui().RecordList->SetSelected(row, true);
    mf.Ui().RecordList->EnsureVisible(row);
  }
}

}  // namespace

void SearchCommand(TMainForm& mf) {
  // The block below destroys the dialog before pending messages are handled and the walk begins.
  TSearchState& s = SearchState();
  {
    std::unique_ptr<TSearchDialog> dialog = SearchDialog(mf.Ui().Form);
    dialog->TextEdit->SetText(s.SearchText);
    dialog->CaseSensitiveBox->SetChecked(s.SearchCaseSensitive);
    dialog->AllBasesBox->SetChecked(s.SearchAllBases);
    if (dialog->Form->ShowModal() != gui::kModalOk) {
      return;
    }
    s.SearchText = dialog->TextEdit->Text();
    s.SearchCaseSensitive = dialog->CaseSensitiveBox->Checked();
    s.SearchAllBases = dialog->AllBasesBox->Checked();
  }
  // With an old position left in place, the new search would skip the matches before it.
  s.SearchFoundFolder = {};
  s.SearchFoundRecord = {};
  ProcessPendingMessages();
  SearchAgainCommand(mf);
}

void SearchAgainCommand(TMainForm& mf) {
  AutoRefreshHold refresh_hold;
  const TSearchState& s = SearchState();
  if (s.SearchText.empty()) {
    return;
  }
  bool found = false;
  // This raw node pointer is used again after the walk, so the tree must not be rebuilt in
  // between.
  gui::TreeNode* selected = mf.Ui().Tree->Selected();
  const int row = mf.Ui().RecordList->CurrentRow();
  {
    BusyScope busy;
    gui::TreeNode* start = nullptr;
    // A null start means the whole tree to SearchTree. This flag keeps a missing current database
    // from widening the search to the other databases.
    bool searchable = true;
    if (!s.SearchAllBases) {
      TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree);
      start = db != nullptr ? FindTreeNode(*mf.Ui().Tree, db) : nullptr;
      searchable = start != nullptr;
    }
    if (searchable) {
      gui::RedrawLock redraw(*mf.Ui().Tree, true);
      found = SearchTree(mf, start);
    }
    if (!found) {
      RestoreView(mf, selected, row);
    }
  }
  // The message waits until the busy scope has ended and the view is back in place.
  if (!found) {
    MsgBox(FormatText(LoadResString("Search string '%s' not found."), {s.SearchText}),
           MB_ICONINFORMATION);
  }
}

void InstallSearchHandlers(MainFormHandlers& h) {
  auto earlier_init = std::move(h.InitMainForm);
  h.InitMainForm = [earlier_init](TMainForm& mf) {
    // Calling an empty std::function would throw, so the earlier handler is tested first.
    if (earlier_init) {
      earlier_init(mf);
    }
    LoadSearchSettings(SearchState());
  };
}

}  // namespace pelorin::shell
