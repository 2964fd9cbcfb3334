/*
 * Connects the drag functions to the main window. InstallDragDropHandlers wraps the existing
 * handlers when the program is set up; the controls themselves are connected only when
 * InitMainForm runs. From then on the tree and the list report item drags and the form reports
 * file drags.
 */
#include "shell/dragdrop/install_drag_drop_handlers.h"

#include <utility>

#include "gui/clipboard_drag/drag_drop.h"
#include "gui/clipboard_drag/item_drag.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/dragdrop/file_drop.h"
#include "shell/dragdrop/item_drop.h"
#include "shell/dragdrop/tree_drag.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

gui::DragFeedback Feedback(TMainForm& mf, gui::Point screen_point, bool& stop) {
  if (!TreeDragOver(mf, screen_point, stop)) return gui::DragFeedback::kRefused;
  // The key is read on every drag-over, so pressing or releasing Ctrl during the drag changes the
  // feedback; the drop reads it once more for itself.
  return CopyKeyDown() ? gui::DragFeedback::kCopy : gui::DragFeedback::kMove;
}

void ConnectDragDrop(TMainForm& mf) {
  // The callbacks keep this pointer, so the main form must outlive its use by them.
  TMainForm* self = &mf;
  gui::SetItemDragSource(
      *mf.Ui().Tree,
      {.OnBegin =
           [self](gui::Point press) {
             // A press beside the nodes gives nullptr and starts no drag; the list does the same
             // for a negative row.
             gui::TreeNode* node = self->Ui().Tree->NodeAt(press);
             return node != nullptr && TreeBeginDrag(*self, *node);
           },
       .OnDragOver = [self](gui::Point at, bool& stop) { return Feedback(*self, at, stop); },
       .OnDrop = [self] { FolderDrop(*self); },
       .OnCancel = [self] { CancelDrag(*self); }});
  gui::SetItemDragSource(
      *mf.Ui().RecordList,
      {.OnBegin =
           [self](gui::Point press) {
             return self->Ui().RecordList->RowAt(press) >= 0 && RecordListBeginDrag(*self);
           },
       .OnDragOver = [self](gui::Point at, bool& stop) { return Feedback(*self, at, stop); },
       .OnDrop = [self] { RecordsDrop(*self); },
       .OnCancel = [self] { CancelDrag(*self); }});
  // The drop comes in through OnDropAt because FilesDrop needs the point to find its target.
  gui::SetFileDropTarget(*mf.Ui().Form,
                         {.OnEnter = [self] { FilesDragEnter(*self); },
                          .OnLeave = [self] { FilesDragLeave(*self); },
                          .OnDrop = nullptr,
                          .OnDragOver = [self](gui::Point at) { return FilesDragOver(*self, at); },
                          .OnDropAt = [self](const std::vector<std::string>& paths,
                                             gui::Point at) { FilesDrop(*self, paths, at); }});
}

}  // namespace

void InstallDragDropHandlers(MainFormHandlers& h) {
  // The earlier handler is moved into the lambda before the member is assigned, so it still runs,
  // and runs first.
  h.InitMainForm = [earlier = std::move(h.InitMainForm)](TMainForm& mf) {
    if (earlier) earlier(mf);
    ConnectDragDrop(mf);
  };
  h.MainFormMessage = [earlier = std::move(h.MainFormMessage)](TMainForm& mf, gui::Message& m) {
    // The file drop message ends here; any other message goes to the earlier handler, and without
    // one the answer is false.
    return FilesDroppedMessage(mf, m) || (earlier && earlier(mf, m));
  };
  SetFirstHandler(h.AutoScrollTick, "AutoScrollTick", AutoScrollTick);
}

}  // namespace pelorin::shell
