/*
 * Builds the properties dialog for one attachment, fills it from the current row of the files list
 * and takes back an edited description. BuildFilePropertiesDialog just lays out controls;
 * ShowFileProperties supplies the values, runs the dialog and, after OK, changes the attachment
 * and redraws its row. Whether editing is possible follows the OK button of the window that holds
 * the list: it is looked at once before the dialog opens and again after it closes.
 */
#include "editors/attachments/file_properties_dialog.h"

#include "database/attachments/record_attachments.h"
#include "database/items/field_value_format.h"
#include "editors/attachments/files_page.h"
#include "editors/attachments/files_page_host.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/file_type_icons.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/text/text_utils.h"

namespace pelorin {

namespace {

gui::Label* AddLabel(gui::Control& parent, const std::string& text, int top) {
  gui::Label* label = gui::NewLabel(parent, text);
  label->SetAutoSize(true);
  label->SetPosition(12, top);
  return label;
}

// Shows a value as plain text on the group's background: an edit without border, read-only and in
// the face colour, so the text can still be selected and copied.
gui::Edit* AddField(gui::Control& parent, int left, int top, int width) {
  gui::Edit* field = gui::NewEdit(parent);
  field->SetBounds(left, top, width, 14);
  field->SetBorder(false);
  field->SetReadOnly(true);
  field->SetColor(gui::kColorBtnFace);
  return field;
}

}  // namespace

std::string FileTimeToDisplayText(FileTime time) {
  // Zero stands for an unknown time, which ShowFileProperties relies on when the times cannot be
  // read.
  if (time == 0) return "-";
  return DateTimeToStr(DateTimeFromFileTime(time));
}

std::unique_ptr<TFilePropertiesDialog> BuildFilePropertiesDialog(gui::Form* parent) {
  auto dialog = std::make_unique<TFilePropertiesDialog>();
  TFilePropertiesDialog& d = *dialog;
  d.Form = gui::NewDialogForm(parent, "File properties", 337, 298);
  gui::Form& form = *d.Form;
  form.SetHelpContext(486);
  d.Group = gui::NewGroupBox(form, "");
  d.Group->SetBounds(8, 4, 321, 253);
  d.IconArea = gui::NewPaintBox(*d.Group);
  d.IconArea->SetBounds(12, 20, 32, 32);
  // The handler keeps a reference to the heap object, not to the unique_ptr, so it stays valid
  // when the pointer is moved to the caller. The icon index is read at paint time and may
  // therefore be set after building.
  d.IconArea->OnPaint = [&d](gui::PaintBox& box, gui::Canvas& canvas) {
    const gui::Rect area = gui::Rect::FromBounds(0, 0, box.Width(), box.Height());
    canvas.FillRect(area, gui::kColorBtnFace);
    const gui::Image icon = SystemLargeImages().Get(d.IconIndex);
    if (!icon.IsNull()) {
      // Centres the icon: one of 24 pixels in the 32-pixel box starts at (32 - 24) / 2 = 4.
      canvas.DrawImage((box.Width() - icon.Width()) / 2, (box.Height() - icon.Height()) / 2, icon);
    }
  };
  d.NameField = AddField(*d.Group, 60, 29, 249);
  d.SizeLabel = AddLabel(*d.Group, "Size:", 60);
  d.StoredSizeLabel = AddLabel(*d.Group, "Size in database:", 84);
  d.CreatedLabel = AddLabel(*d.Group, "Created:", 108);
  d.ModifiedLabel = AddLabel(*d.Group, "Modified:", 132);
  d.DescriptionLabel = AddLabel(*d.Group, "Description:", 156);
  d.SizeField = AddField(*d.Group, 136, 60, 173);
  d.StoredSizeField = AddField(*d.Group, 136, 84, 173);
  d.CreatedField = AddField(*d.Group, 136, 108, 173);
  d.ModifiedField = AddField(*d.Group, 136, 132, 173);
  d.DescriptionEdit = gui::NewMemo(*d.Group);
  d.DescriptionEdit->SetBounds(12, 176, 297, 61);
  d.DescriptionEdit->SetWordWrap(true);
  d.DescriptionEdit->SetColor(gui::kColorWindow);
  d.OkButton = gui::NewButton(form, "OK");
  d.OkButton->SetBounds(170, 266, 75, 23);
  d.OkButton->SetModalResultOnClick(gui::kModalOk);
  form.SetDefaultButton(d.OkButton);
  d.CancelButton = gui::NewButton(form, "Cancel");
  d.CancelButton->SetBounds(254, 266, 75, 23);
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);
  form.SetActiveControl(d.DescriptionEdit);
  PrepareDialog(form, true);
  return dialog;
}

void ShowFileProperties(FilesPageHost& w) {
  // The current row wins. Without one, a single selected row is taken; with none or several
  // selected the result is -1 and nothing opens.
  const int row =
      w.FilesList->CurrentRow() >= 0
          ? w.FilesList->CurrentRow()
          : (w.FilesList->SelectedCount() == 1 ? w.FilesList->SelectedRows().front() : -1);
  if (row < 0) return;
  auto* file = reinterpret_cast<TPwdFileAttach*>(w.FilesList->ItemData(row));
  std::unique_ptr<TFilePropertiesDialog> dialog;
  {
    // The wait cursor covers building and filling, and ends with this block before the modal
    // dialog waits for the user.
    BusyScope busy;
    dialog = BuildFilePropertiesDialog(nullptr);
    TFilePropertiesDialog& d = *dialog;
    d.IconIndex = FileTypeIconIndex(file->Name, false);
    d.NameField->SetText(file->Name);
    d.SizeField->SetText(SizeToText(static_cast<int32_t>(file->Size)));
    d.StoredSizeField->SetText(SizeToText(static_cast<int32_t>(file->StoredSize)));
    // The times come from the content header, which may have to be read from the archive.
    FileTime created = 0;
    FileTime modified = 0;
    // If the first call throws, the second is skipped and the dialog still opens, so unreadable
    // times do not keep the user from the description.
    try {
      file->GetCreationTime(created);
      file->GetLastWriteTime(modified);
    } catch (const std::exception&) {
      // Unknown times show as "-".
    }
    d.CreatedField->SetText(FileTimeToDisplayText(created));
    d.ModifiedField->SetText(FileTimeToDisplayText(modified));
    d.DescriptionEdit->SetText(file->Description);
    if (!w.OkButton->Enabled()) SetEditReadOnly(*d.DescriptionEdit, true, true);
  }
  // Closing with Cancel drops the edited text, as the attachment has not been touched up to here.
  if (dialog->Form->ShowModal() == gui::kModalOk && w.OkButton->Enabled()) {
    const std::string text = dialog->DescriptionEdit->Text();
    // Unchanged text is not written back, so pressing OK alone does not call SetDescription.
    if (text != file->Description) {
      file->SetDescription(text);
      FillAttachmentRow(w, row, *file);
    }
  }
}

}  // namespace pelorin
