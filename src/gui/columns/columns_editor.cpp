/*
 * Lets the user reorder, show or hide, rename and resize the columns of a set. The work is done on
 * a copy, and each list entry carries a pointer to its column in that copy. Order, check marks and
 * captions live in the list view until ApplyColumnsEditor takes them back, while widths go into
 * the copy as soon as the properties dialog is confirmed. An editor is built, given its Flags and
 * CharWidth, filled, and applied once the user confirms.
 */
#include "gui/columns/columns_editor.h"

#include <algorithm>
#include <string>

#include "database/items/field_value_format.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"

namespace pelorin {

namespace {

constexpr int kButtonWidth = 97;
constexpr int kButtonHeight = 23;
constexpr int kGap = 4;

// The entry's data is the pointer FillColumnsEditor stored; the working copy owns the column, so
// it must outlive the entry.
TzqColumn* ColumnOf(const TColumnsEditor& editor, int row) {
  return reinterpret_cast<TzqColumn*>(editor.List->ItemData(row));
}

// The buttons keep to the right edge: Up, Down and Properties... from the list's top, Cancel at
// the bottom and OK above it; the list fills the rest, its one column as wide as the list.
void LayOutColumnsEditor(TColumnsEditor& e) {
  const gui::Size size = e.Panel->ClientSize();
  // The buttons keep the size they were given (scaled with the dialog).
  const int button_width = e.UpButton->Width();
  // Up gives the size for all the buttons and must exist, while Properties, OK and Cancel may be
  // null in a dialog that embeds the editor.
  const int button_height = e.UpButton->Height();
  const int left = std::max(0, size.width - button_width);
  const int top = e.List->Bounds().top;
  int y = top;
  for (gui::Button* button : {e.UpButton, e.DownButton, e.PropertiesButton}) {
    if (button == nullptr) continue;
    button->SetBounds(left, y, button_width, button_height);
    // With a height of 23 and a list top of 18, the buttons land at 18, 45 and 72.
    y += button_height + kGap;
  }
  if (e.CancelButton != nullptr) {
    e.CancelButton->SetBounds(left, size.height - button_height, button_width, button_height);
  }
  if (e.OkButton != nullptr) {
    e.OkButton->SetBounds(left, size.height - 2 * button_height - kGap, button_width,
                          button_height);
  }
  e.List->SetBounds(0, top, std::max(0, left - 8), std::max(0, size.height - top));
  // Comes after the list's own resize, because the client width depends on it.
  if (e.List->ColumnCount() > 0) e.List->SetColumnWidth(0, e.List->ClientSize().width);
}

// Exchanges the selected entry with the one `step` rows away (text, column and check state).
void MoveEntry(TColumnsEditor& e, int step) {
  // No current row, or a step past either end, leaves the list as it is.
  const int row = e.List->CurrentRow();
  const int other = row + step;
  if (row < 0 || other < 0 || other >= e.List->RowCount()) return;
  const std::string text = e.List->CellText(row, 0);
  const intptr_t data = e.List->ItemData(row);
  const bool checked = e.List->Checked(row);
  e.List->SetItemText(row, 0, e.List->CellText(other, 0));
  // The column pointer travels with the text and check mark; the working copy keeps its old order
  // until ApplyColumnsEditor.
  e.List->SetItemData(row, e.List->ItemData(other));
  e.List->SetChecked(row, e.List->Checked(other));
  e.List->SetItemText(other, 0, text);
  e.List->SetItemData(other, data);
  e.List->SetChecked(other, checked);
  e.List->SetSelected(row, false);
  // The selection follows the moved entry, so pressing the button again moves the same column
  // further.
  e.List->SetCurrentRow(other);
  e.List->SetSelected(other, true);
  UpdateColumnsEditorButtons(e);
}

// Double click and Enter go through the button itself, so they do nothing where it is missing,
// hidden or disabled. The refresh first brings its enabled state in line with the selection.
void PressProperties(TColumnsEditor& e) {
  UpdateColumnsEditorButtons(e);
  if (e.PropertiesButton != nullptr && e.PropertiesButton->Visible() &&
      e.PropertiesButton->Enabled()) {
    e.PropertiesButton->Click();
  }
}

// Closes the form with OK as soon as one checked entry is found; otherwise, also for an empty
// list, it shows the message and the dialog stays open.
void ConfirmColumns(TColumnsEditor& e) {
  for (int row = 0; row < e.List->RowCount(); ++row) {
    if (e.List->Checked(row)) {
      if (gui::Form* form = e.Panel->ParentForm()) form->SetModalResult(gui::kModalOk);
      return;
    }
  }
  MsgBox("At least one column must be visible.", MB_OK | MB_ICONERROR);
}

}  // namespace

TColumnsEditor::~TColumnsEditor() = default;

std::unique_ptr<TColumnsEditor> BuildColumnsEditor(gui::Control& parent) {
  auto e = std::make_unique<TColumnsEditor>();
  e->Columns = std::make_unique<TzqColumnsList>();
  e->Panel = gui::NewPanel(parent);
  e->Panel->SetName("ColumnsEditor");
  e->Panel->SetAlign(gui::Align::kClient);
  e->Label = NewPlacedLabel(*e->Panel, "Columns list:", 0, 0);
  e->List = gui::NewListView(*e->Panel, gui::ListViewStyle::kReport, false, false);
  e->List->SetName("ColumnsList");
  e->List->SetBounds(0, 18, 205, 229);
  e->List->SetHeaderVisible(false);
  e->List->SetCheckBoxes(true);
  e->List->AddColumn("", 201);
  auto button = [&e](const std::string& caption, int top) {
    gui::Button* b = gui::NewButton(*e->Panel, caption);
    b->SetBounds(212, top, kButtonWidth, kButtonHeight);
    return b;
  };
  e->UpButton = button("Up", 18);
  e->DownButton = button("Down", 46);
  e->PropertiesButton = button("Properties...", 74);
  e->OkButton = button("OK", 196);
  e->CancelButton = button("Cancel", 225);
  e->CancelButton->SetModalResultOnClick(gui::kModalCancel);
  // The handlers keep the plain pointer because `e` is a local of this function; returning the
  // unique_ptr hands over ownership without moving the object.
  TColumnsEditor* raw = e.get();
  e->UpButton->OnClick = [raw](gui::Control&) { MoveEntry(*raw, -1); };
  e->DownButton->OnClick = [raw](gui::Control&) { MoveEntry(*raw, 1); };
  e->PropertiesButton->OnClick = [raw](gui::Control&) { ShowColumnProperties(*raw); };
  e->OkButton->OnClick = [raw](gui::Control&) { ConfirmColumns(*raw); };
  e->List->OnSelectionChange = [raw](gui::ListView&) { UpdateColumnsEditorButtons(*raw); };
  e->List->OnDoubleClick = [raw](gui::Control&) { PressProperties(*raw); };
  e->List->OnKeyDown = [raw](gui::Control&, int& key, gui::ShiftState) {
    if (key == gui::key::kReturn) {
      PressProperties(*raw);
      key = 0;
    }
  };
  e->Panel->OnResize = [raw](gui::Control&) { LayOutColumnsEditor(*raw); };
  return e;
}

void FillColumnsEditor(TColumnsEditor& e, const TzqColumnsList& list) {
  e.Changed = false;
  e.Columns->Assign(list);
  e.List->ClearItems();
  for (int32_t i = 0; i < e.Columns->Count(); ++i) {
    TzqColumn* column = e.Columns->GetItem(i);
    // With stored captions the name is what gets edited, so both start equal and
    // ApplyColumnsEditor can detect a rename by comparing the entry's text with Caption.
    if ((e.Flags & kColumnsCaptionsStored) != 0) column->Caption = column->Name;
    const int row = e.List->AddItem(column->Caption, reinterpret_cast<intptr_t>(column));
    e.List->SetChecked(row, column->Visible);
  }
  if (e.List->RowCount() > 0) {
    e.List->SetCurrentRow(0);
    e.List->SetSelected(0, true);
  }
  // Needed for an empty set too, where nothing is selected and the buttons must be disabled.
  UpdateColumnsEditorButtons(e);
}

void ApplyColumnsEditor(TColumnsEditor& e, TzqColumnsList* list) {
  TzqColumnsList& columns = *e.Columns;
  for (int row = 0; row < e.List->RowCount(); ++row) {
    TzqColumn* column = ColumnOf(e, row);
    const int32_t k = columns.IndexOf(column);
    // An entry whose column is not in the working copy is skipped.
    if (k < 0) continue;
    const bool visible = e.List->Checked(row);
    if (column->Visible != visible) {
      column->Visible = visible;
      e.Changed = true;
    }
    const std::string text = e.List->CellText(row, 0);
    if (text != column->Caption) {
      column->Caption = text;
      if ((e.Flags & kColumnsCaptionsStored) != 0) column->Name = text;
      e.Changed = true;
    }
    // In-place exchanges leave the working copy in the entries' order.
    if (k != row && row < columns.Count()) {
      // Rows before this one are already in place, so k is never below row. For a copy A, B, C and
      // entries C, A, B, row 0 gives C, B, A and row 1 gives C, A, B.
      columns.Exchange(row, k);
      e.Changed = true;
    }
  }
  // Without a target the result stays in the working copy, with Changed telling whether anything
  // differs.
  if (list == nullptr) return;
  list->Assign(columns);
  // Changed also covers widths set earlier by ShowColumnProperties.
  if (e.Changed) list->Modified = true;
}

void UpdateColumnsEditorButtons(TColumnsEditor& e) {
  const int row = e.List->CurrentRow();
  const bool selected = row >= 0 && row < e.List->RowCount() && e.List->Selected(row);
  if (e.PropertiesButton != nullptr) e.PropertiesButton->SetEnabled(selected);
  // In a list of three, row 0 allows only Down and row 2 only Up; a single entry allows neither.
  e.UpButton->SetEnabled(selected && row > 0);
  e.DownButton->SetEnabled(selected && row < e.List->RowCount() - 1);
}

bool ShowColumnsDialog(TzqColumnsList& list, uint8_t flags, TColumnCharWidth char_width,
                       gui::Form* parent) {
  BeginBusy();
  std::unique_ptr<gui::Form> form;
  std::unique_ptr<TColumnsEditor> editor;
  try {
    std::string caption = "Setup columns";
    std::erase(caption, '&');
    form = NewOptionsDialogForm(parent, caption, 332, 289);
    form->SetName("SetupColumnsForm");
    gui::Form& host = *form;
    editor = BuildColumnsEditor(host);
    // An 8-pixel margin around the editor.
    editor->Panel->SetAlign(gui::Align::kNone);
    editor->Panel->SetBounds(8, 8, 316, 273);
    host.SetCancelButton(editor->CancelButton);
    // Flags must be set before filling, which reads them to choose the captions.
    editor->Flags = flags;
    editor->CharWidth = char_width;
    FillColumnsEditor(*editor, list);
    PrepareDialog(host, true);
    LayOutColumnsEditor(*editor);
  } catch (...) {
    EndBusy();
    throw;
  }
  // The busy state ends before the modal loop, and on the exception path above as well.
  EndBusy();
  if (form->ShowModal() != gui::kModalOk) return false;
  // Reads the entries from the list view, so the form must still exist here; any other result
  // leaves `list` untouched.
  ApplyColumnsEditor(*editor, &list);
  return true;
}

void ShowColumnProperties(TColumnsEditor& e) {
  const int row = e.List->CurrentRow();
  if (row < 0 || row >= e.List->RowCount()) return;
  TzqColumn* column = ColumnOf(e, row);
  if (column == nullptr) return;
  std::unique_ptr<gui::Form> form =
      NewOptionsDialogForm(e.Panel->ParentForm(), "Column properties", 310, 127);
  form->SetName("ColumnPropertiesForm");
  gui::GroupBox* frame = gui::NewGroupBox(*form, "");
  frame->SetBounds(8, 4, 294, 82);
  NewPlacedLabel(*frame, "Caption:", 12, 23);
  gui::Edit* caption = NewPlacedEdit(*frame, 80, 20, 201, false);
  caption->SetName("CaptionEdit");
  NewPlacedLabel(*frame, "Width:", 12, 51);
  NumberBox width = NewNumberBox(*frame, 80, 48, 53, 1, 999, 3, true);
  width.edit->SetName("WidthEdit");
  gui::Label* unit = NewPlacedLabel(*frame, "characters", 144, 51);
  NewDialogButton(*form, "OK", 141, 96, gui::kModalOk);
  NewDialogButton(*form, "Cancel", 228, 96, gui::kModalCancel);
  caption->SetText(e.List->CellText(row, 0));
  // The width in characters; a pixel width converts by the font when it is known.
  int32_t shown = column->WidthChars;
  // A WidthChars of 0 means the width is held in pixels. With 100 pixels and 6 per character, 100
  // / 6 + 1 shows 17.
  if (shown == 0) {
    if (e.CharWidth && *e.CharWidth > 0) {
      shown = column->Width / *e.CharWidth + 1;
    } else {
      shown = column->Width;
      unit->SetText("pixels");
    }
  }
  width.edit->SetText(std::to_string(shown));
  if ((e.Flags & kColumnsCaptionsStored) == 0) {
    caption->SetReadOnly(true);
    caption->SetColor(gui::kColorBtnFace);
    form->SetActiveControl(width.edit);
  } else {
    form->SetActiveControl(caption);
  }
  PrepareDialog(*form, true);
  if (form->ShowModal() != gui::kModalOk) return;
  int32_t n = 1;
  // Text that is not a number counts as 1.
  if (!TryStrToInt(width.edit->Text(), n)) n = 1;
  // An unchanged number writes nothing, which avoids rounding: 17 shown for 100 pixels would
  // otherwise come back as 17 * 6 = 102.
  if (n != shown) {
    if (e.CharWidth && *e.CharWidth > 0) {
      column->Width = n * *e.CharWidth;
      column->WidthChars = n;
    } else {
      column->Width = n;
      column->WidthChars = 0;
    }
    e.Changed = true;
  }
  // Only the entry's text changes here; ApplyColumnsEditor compares it with Caption and sets
  // Changed. A read-only caption comes back as it was.
  e.List->SetItemText(row, 0, caption->Text());
}

}  // namespace pelorin
