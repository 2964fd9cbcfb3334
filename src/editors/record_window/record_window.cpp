/*
 * Builds the record window and runs it from first show through page changes, icon picking and OK
 * to teardown. The handlers wired in BuildRecordWindow all work on one RecordWindow object, which
 * holds the record, the editor entries and the pending files. The first show uses the pages and
 * editors that BuildFieldEditors lays out, so that call comes before it. OK only validates and
 * ends the dialog; writing the values takes a separate StoreFieldValues call with validate_only
 * false.
 */
#include "editors/record_window/record_window.h"

#include <algorithm>

#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "editors/attachments/attachment_files.h"
#include "editors/attachments/files_page.h"
#include "editors/images/image_picker.h"
#include "editors/record_window/field_editor_rows.h"
#include "gui/application/messages.h"
#include "gui/application/wait_cursor.h"
#include "gui/clipboard_drag/drag_drop.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/image_combo_box.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Returns a reference so that BuildRecordWindow and the destructor can assign the pointer; it does
// not own the window.
RecordWindow*& Current() {
  static RecordWindow* window = nullptr;
  return window;
}

}  // namespace

RecordWindow* CurrentRecordWindow() { return Current(); }

RecordWindow::~RecordWindow() {
  // A window built later may have taken the slot, and then it stays registered.
  if (Current() == this) Current() = nullptr;
  // The controls go first: their rows point into the pending list.
  Form.reset();
  PendingFiles.reset();
  for (const TDragFolder& drag : DragFolders) RemoveTempFiles(drag.Folder, drag.Files);
  Editors.clear();
}

TFieldEditorRec* RecordWindow::EditorOf(int32_t field_id) {
  for (TFieldEditorRec& entry : Editors) {
    if (entry.FieldId == field_id) return &entry;
  }
  return nullptr;
}

std::unique_ptr<RecordWindow> BuildRecordWindow(gui::Form* parent) {
  auto window = std::make_unique<RecordWindow>();
  RecordWindow& w = *window;
  w.Form = gui::NewDialogForm(parent, "New record", 458, 273);
  gui::Form& form = *w.Form;
  w.OkButton = gui::NewButton(form, "OK");
  w.OkButton->SetBounds(292, 243, 75, 23);
  form.SetDefaultButton(w.OkButton);
  // The handlers hold the window by reference. That stays valid when the unique_ptr is returned or
  // moved, because the object itself stays where it is.
  w.OkButton->OnClick = [&w](gui::Control&) { RecordWindowOkClick(w); };
  w.CancelButton = gui::NewButton(form, "Cancel");
  w.CancelButton->SetBounds(375, 243, 75, 23);
  w.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(w.CancelButton);
  w.Pages = gui::NewTabControl(form);
  w.Pages->SetBounds(8, 6, 447, 231);
  w.Pages->OnChange = [&w](gui::Control&) { RecordPageChanged(w); };
  form.OnShow = [&w](gui::Control&) {
    if (!w.FirstShown) RecordWindowFirstShow(w);
  };
  form.OnMessage = [&w](gui::Message& message) {
    // The icon box posts this message when it is opened; any other message is reported as not
    // handled.
    if (message.msg != gui::WM_DEFERRED) return false;
    RecordWindowPickIcon(w);
    return true;
  };
  Current() = &w;
  return window;
}

void RecordPageChanged(RecordWindow& w) {
  const int index = w.Pages->CurrentIndex();
  // An index of -1, or one beyond PageFocus, gives no control to focus. The Files page is then
  // recognised by being the last page.
  gui::Control* focus = index >= 0 && index < static_cast<int>(w.PageFocus.size())
                            ? w.PageFocus[static_cast<size_t>(index)]
                            : nullptr;
  if (focus != nullptr) {
    w.Form->SetActiveControl(focus);
    focus->SetFocus();
    return;
  }
  if (w.FilesPage != nullptr && index == w.Pages->PageCount() - 1) FilesPageShown(w);
}

// Only the field pointers change, so the controls and what the user typed in them stay. An entry
// whose field is not in the new record gets nullptr.
void RebindFieldEditors(RecordWindow& w, TPwdPassword& record) {
  w.Record = &record;
  TPwdFieldsList* fields = record.GetFields();
  for (TFieldEditorRec& entry : w.Editors) {
    entry.Field = fields != nullptr ? fields->FindById(entry.FieldId) : nullptr;
  }
  PendingFilesFollowDatabase(w);
}

void RecordWindowOkClick(RecordWindow& w) {
  // A title of blanks counts as empty. With no TitleFieldName set, no title is demanded.
  if (!w.TitleFieldName.empty() && w.TitleEditor != nullptr &&
      TrimAscii(w.TitleEditor->Text()).empty()) {
    w.Pages->SetCurrentIndex(0);
    w.TitleEditor->SetFocus();
    MsgBox(FormatText("Please enter value for %s.", {w.TitleFieldName}), MB_ICONERROR);
    return;
  }
  // Without a record, or after StoreFieldValues has shown an error, the dialog stays open.
  if (w.Record == nullptr || !StoreFieldValues(w, *w.Record, true)) return;
  w.Form->SetModalResult(gui::kModalOk);
}

void RecordWindowFirstShow(RecordWindow& w) {
  // Keeps OnShow from running this again, which would go back to the first page or overwrite a
  // title typed since.
  w.FirstShown = true;
  if (w.PendingFiles == nullptr || w.PendingFiles->Count() == 0) {
    if (w.Pages->PageCount() > 0) {
      w.Pages->SetCurrentIndex(0);
      // Called directly, so that the focus is set even if selecting page 0 raises no change event.
      RecordPageChanged(w);
    }
  } else if (auto* title = dynamic_cast<gui::Edit*>(w.TitleEditor)) {
    title->SetText(w.PendingFiles->GetItem(0).Name);
  }
  if (w.CanModifyFiles) {
    gui::FileDropHandlers drop;
    drop.OnEnter = [&w] {
      // While files are dragged over the window, Escape does not cancel it.
      w.SavedCancelButton = w.Form->CancelButton();
      w.Form->SetCancelButton(nullptr);
    };
    drop.OnLeave = [&w] {
      // With no button saved the form is left as it is, so a second leave changes nothing.
      if (w.SavedCancelButton != nullptr) w.Form->SetCancelButton(w.SavedCancelButton);
      w.SavedCancelButton = nullptr;
    };
    drop.OnDrop = [&w](const std::vector<std::string>& paths) {
      BusyScope busy;
      AddAttachmentFiles(w, paths);
    };
    gui::SetFileDropTarget(*w.Form, std::move(drop));
  }
}

void RecordWindowPickIcon(RecordWindow& w) {
  if (w.IconCombo == nullptr || w.Record == nullptr) return;
  TPwdBase* base = w.Record->GetBase();
  if (base == nullptr) return;
  TPwdPassword* before = w.Record;
  // PickImage may change this pointer. Afterwards nullptr means there is no record to go on with,
  // a different address means a replacement object, and the same address means the record is still
  // the one being edited.
  TPwdItem* item = w.Record;
  (void)PickImage(*w.IconCombo, *base, w.IconIndex, item);
  w.IconsChanged = base->Modified();
  if (item == nullptr) {
    // Cleared so that OK and the icon box do nothing while the form closes.
    w.Record = nullptr;
    w.Form->Close();
    return;
  }
  if (item != before) {
    RebindFieldEditors(w, static_cast<TPwdPassword&>(*item));
  } else {
    // The file may have been saved (the custom icons of a shared database) and the archive
    // rewritten.
    PendingFilesFollowDatabase(w);
  }
  w.IconCombo->Invalidate();
}

}  // namespace pelorin
