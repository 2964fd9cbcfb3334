/*
 * Connects the record list's double click and Enter key to the edit and copy actions, and passes
 * the main window's selection to EditRecord for the two record commands. InstallEditingHandlers
 * wraps the handlers already stored in the table, so those must be in place before it runs.
 * Installing twice would wrap the new handlers in themselves and run the action twice for one
 * double click.
 */
#include "shell/editing/editing_handlers.h"

#include <utility>

#include "database/items/pwd_folder.h"
#include "database/items/pwd_item.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/keys.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/edit_record.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/program/app_options.h"

namespace pelorin::shell {

namespace {

// The folder of the tree's selected node (the expired-records node stands for its folder).
TPwdFolder* SelectedFolder(TMainForm& mf) {
  if (mf.Ui().Tree == nullptr) return nullptr;
  TPwdItem* item = NodeItem(mf.Ui().Tree->Selected());
  if (item == nullptr) {
    const intptr_t data = GetSelectedTreeItem(*mf.Ui().Tree, true);
    // The value may be a marker instead of a pointer, so it is tested before the cast.
    item = IsMarker(data) ? nullptr : reinterpret_cast<TPwdItem*>(data);
  }
  // The IsFolder test is what makes the static_cast valid; other items give nullptr.
  return item != nullptr && item->IsFolder() ? static_cast<TPwdFolder*>(item) : nullptr;
}

}  // namespace

void NewRecordCommand(TMainForm& mf) {
  TPwdFolder* folder = SelectedFolder(mf);
  if (folder == nullptr) return;
  static_cast<void>(EditRecord(EditMode::kCreate, {}, folder, nullptr, DialogChoice::kShowDialog,
                               nullptr, mf.Ui().RecordList, mf.Ui().Tree));
}

void EditRecordCommand(TMainForm& mf) {
  static_cast<void>(EditRecord(EditMode::kEdit, {}, nullptr, nullptr, DialogChoice::kShowDialog,
                               nullptr, mf.Ui().RecordList, mf.Ui().Tree));
}

void InstallEditingHandlers(MainFormHandlers& h) {
  // The list's double click copies the first field when the options say so ("DblClickAction" 1);
  // otherwise it edits the selected record, as Enter does, as far as editing is enabled.
  auto double_click = std::move(h.RecordListDoubleClick);
  // The earlier handler runs first, whichever action follows.
  h.RecordListDoubleClick = [double_click](TMainForm& mf) {
    if (double_click) double_click(mf);
    if (MainWindowOptions().DblClickAction == 1) {
      gui::Action* copy = mf.Ui().actCopyField[0];
      if (copy != nullptr && copy->Visible()) copy->Execute();
      // With the copy option on, a missing or hidden copy action means that nothing more happens;
      // editing is no fallback.
      return;
    }
    if (mf.Ui().actEditRecord != nullptr) mf.Ui().actEditRecord->Execute();
  };
  auto key_down = std::move(h.RecordListKeyDown);
  h.RecordListKeyDown = [key_down](TMainForm& mf, int& key, gui::ShiftState shift) {
    // Enter with Ctrl, Alt or Shift goes on to the earlier handler. Plain Enter is used up by
    // setting the key to 0, and the earlier handler doesn't see it.
    if (key == gui::key::kReturn && !shift.control && !shift.alt && !shift.shift) {
      if (mf.Ui().actEditRecord != nullptr) mf.Ui().actEditRecord->Execute();
      key = 0;
      return;
    }
    if (key_down) key_down(mf, key, shift);
  };
}

}  // namespace pelorin::shell
