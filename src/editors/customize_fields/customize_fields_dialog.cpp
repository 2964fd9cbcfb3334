/*
 * Builds the two-page dialog that edits field definitions and the sections they belong to, and
 * carries out its buttons. The records live in Fields and the section names only in the list box;
 * a record's Group is an index into that list, so each change to the order of the sections must
 * renumber the records too. Button handlers call the page commands, which change Fields or the
 * list box through the helpers for records and then end in FieldsChanged. That call brings the row
 * count, selection, painted text and button states back in line with the data.
 */
#include "editors/customize_fields/customize_fields_dialog.h"

#include "database/items/fields.h"
#include "editors/customize_fields/field_dialogs.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"

namespace pelorin {

namespace {

// Indexes into FieldButtons and SectionButtons. The order must match the table in PageButtons,
// because handlers and enabled states are attached by these numbers.
enum PageButton { kAdd, kEdit, kDelete, kUp, kDown };

std::vector<gui::Button*> PageButtons(gui::Control& page) {
  std::vector<gui::Button*> buttons;
  // Caption and top edge of each button, in PageButton order; inserting an entry here without the
  // enum would shift the handlers to the wrong buttons.
  const std::pair<const char*, int> specs[] = {
      {"Add...", 8}, {"Edit...", 36}, {"Delete", 64}, {"Up", 100}, {"Down", 128}};
  for (const auto& [caption, top] : specs) {
    gui::Button* b = gui::NewButton(page, caption);
    b->SetBounds(358, top, 97, 23);
    buttons.push_back(b);
  }
  return buttons;
}

// Returns the row only if it is current, within Fields and really selected, otherwise -1. The list
// can have a current row that is not selected, and the commands must not act on that one.
int SelectedField(const TCustomizeFieldsDialog& d) {
  const int row = d.FieldsList->CurrentRow();
  return row >= 0 && static_cast<size_t>(row) < d.Fields.size() && d.FieldsList->Selected(row) ? row
                                                                                               : -1;
}

void SelectFieldRow(TCustomizeFieldsDialog& d, int row) {
  d.FieldsList->ClearSelection();
  // An out-of-range row, such as -1 after the last field was deleted, just leaves nothing
  // selected.
  if (row < 0 || static_cast<size_t>(row) >= d.Fields.size()) return;
  d.FieldsList->SetCurrentRow(row);
  d.FieldsList->SetSelected(row, true);
  d.FieldsList->EnsureVisible(row);
}

void MoveField(TCustomizeFieldsDialog& d, int step) {
  const int row = SelectedField(d);
  if (row < 0) return;
  // MoveFieldRec returns the new row, or the old one when the move would leave the list, so the
  // selection follows the moved field.
  FieldsChanged(d, MoveFieldRec(d.Fields, row, step));
}

void MoveSelectedSection(TCustomizeFieldsDialog& d, int step) {
  const int index = d.SectionsList->CurrentIndex();
  // Works on a copy of the names: MoveSection reorders it and renumbers the Group of the records
  // in the same step, then the list box is refilled from it.
  std::vector<std::string> names = SectionNames(d);
  const int now = MoveSection(d.Fields, names, index, step);
  SetSectionNames(d, names);
  // SetSectionNames puts the selection back on the old index, so it has to be moved to the
  // section's new place afterwards.
  d.SectionsList->SetCurrentIndex(now);
  FieldsChanged(d, SelectedField(d));
}

// The field dialog over a record (nullptr: a new one); true on OK.
bool RunFieldDialog(TCustomizeFieldsDialog& d, TPwdFieldRec* record) {
  // The wait cursor covers only building and filling the dialog. It must end on both paths: before
  // ShowModal, so the user does not work under it, and before an exception leaves.
  BeginBusy();
  std::unique_ptr<TFieldDialog> f;
  try {
    f = ShowFieldDialog(d.Form.get());
    for (const std::string& name : SectionNames(d)) f->SectionList->Add(name);
    if (record != nullptr) {
      f->Form->SetCaption("Field properties");
      f->NameEdit->SetText(record->Name);
      // The type comes before the kind, because SelectDataType refills the option list that
      // SelectKind searches.
      SelectDataType(*f, record->DataType);
      SelectKind(*f, record->Kind);
      // A Group with no matching section, such as 255, shows as no choice.
      f->SectionList->SetCurrentIndex(record->Group < f->SectionList->Count() ? record->Group : -1);
      f->DescriptionEdit->SetText(record->Description);
      f->DefaultEdit->SetText(record->DefaultValue);
      f->PredefinedValues = record->PredefinedValues;
      // These controls are locked only after SelectDataType, which enables the option list again
      // for a string type. The prefix added to the description is for display and is never saved,
      // since the code after OK skips the description of system fields.
      if (record->IsSystemField()) {
        f->DescriptionEdit->SetReadOnly(true);
        f->DefaultEdit->SetReadOnly(true);
        f->TypeList->SetEnabled(false);
        f->TypeLabel->SetEnabled(false);
        f->OptionList->SetEnabled(false);
        f->OptionLabel->SetEnabled(false);
        f->DescriptionEdit->SetText("Predefined field: " + record->Description);
      }
      // Only a field that is already stored (Id other than -1) can lose data, so only then does a
      // type change ask the user first.
      if (record->Id != -1) f->FormerDataType = record->DataType;
    }
  } catch (...) {
    EndBusy();
    throw;
  }
  EndBusy();
  if (f->Form->ShowModal() != gui::kModalOk) return false;
  if (record == nullptr) {
    // The record is created only after OK, so Cancel leaves Fields untouched. Id -1 marks it as
    // not stored yet, which also lets DeleteField remove it without a question.
    d.Fields.push_back(std::make_unique<TPwdFieldRec>());
    record = d.Fields.back().get();
    record->Kind = kKindRegular;
    record->Id = -1;
  }
  record->Name = f->NameEdit->Text();
  const int section = f->SectionList->CurrentIndex();
  // Must run before the sort: it takes the new Order from the last record of the target section,
  // which it finds by walking the list from the end.
  SetFieldSection(d.Fields, *record,
                  section >= 0 ? std::optional<int>(section) : std::optional<int>());
  // For a system field only the name and the section are taken over.
  if (!record->IsSystemField()) {
    // A field added without a type is a text field.
    const uint8_t type = ChosenDataType(*f);
    record->DataType = type != 0 ? type : kDataTypeString;
    record->Kind = ChosenKind(*f);
    record->Description = f->DescriptionEdit->Text();
    record->DefaultValue = f->DefaultEdit->Text();
    record->PredefinedValues = f->PredefinedValues;
  }
  SortFieldsByGroup(d.Fields);
  // Sorting may have moved the record. The list holds pointers, so the record's address is
  // unchanged and identifies its new row.
  int row = 0;
  for (size_t i = 0; i < d.Fields.size(); ++i) {
    if (d.Fields[i].get() == record) row = static_cast<int>(i);
  }
  FieldsChanged(d, row);
  return true;
}

// A null name adds a section, any other renames the current one. Records refer to sections by
// index, so a rename changes no record, and a new section goes to the end, where it disturbs no
// existing index.
bool RunSectionDialog(TCustomizeFieldsDialog& d, const std::string* name) {
  std::unique_ptr<TSectionDialog> s = ShowSectionDialog(d.Form.get());
  if (name != nullptr) {
    s->Form->SetCaption("Section properties");
    s->NameEdit->SetText(*name);
  }
  if (s->Form->ShowModal() != gui::kModalOk) return false;
  const std::string text = s->NameEdit->Text();
  if (name != nullptr) {
    d.SectionsList->SetItemText(d.SectionsList->CurrentIndex(), text);
  } else {
    d.SectionsList->SetCurrentIndex(d.SectionsList->Add(text));
  }
  // No field changed, but the Section column of the field list shows these names and has to be
  // repainted.
  FieldsChanged(d, SelectedField(d));
  return true;
}

}  // namespace

// Defined here because destroying the unique_ptr needs the complete gui::Form, which the header
// only declares.
TCustomizeFieldsDialog::~TCustomizeFieldsDialog() = default;

// Builds and wires the form but does not run it; the caller fills in the data and shows it
// modally.
std::unique_ptr<TCustomizeFieldsDialog> ShowCustomizeFields(gui::Form* parent) {
  auto d = std::make_unique<TCustomizeFieldsDialog>();
  d->Form = NewOptionsDialogForm(parent, "Customize fields", 486, 332);
  d->Form->SetName("CustomizeFieldsForm");
  d->Tabs = gui::NewTabControl(*d->Form);
  d->Tabs->SetBounds(8, 8, 469, 285);
  gui::Control& fields_page = *d->Tabs->AddPage("Fields");
  gui::Control& sections_page = *d->Tabs->AddPage("Sections");
  d->FieldsList = gui::NewListView(fields_page, gui::ListViewStyle::kReport, true, false);
  d->FieldsList->SetName("FieldsList");
  d->FieldsList->SetBounds(8, 8, 341, 237);
  d->FieldsList->AddColumn("Field name", 120);
  d->FieldsList->AddColumn("Type", 70);
  d->FieldsList->AddColumn("Section", 125);
  d->FieldButtons = PageButtons(fields_page);
  d->SectionsList = gui::NewListBox(sections_page);
  d->SectionsList->SetName("SectionsList");
  d->SectionsList->SetBounds(8, 8, 341, 237);
  d->SectionButtons = PageButtons(sections_page);
  d->OkButton = NewDialogButton(*d->Form, "OK", 319, 302, gui::kModalOk);
  d->CancelButton = NewDialogButton(*d->Form, "Cancel", 402, 302, gui::kModalCancel);
  d->Form->SetDefaultButton(d->OkButton);
  d->Form->SetCancelButton(d->CancelButton);
  // The handlers keep this plain pointer. It stays valid when the unique_ptr is moved, since the
  // struct itself does not move, but not after the struct is destroyed.
  TCustomizeFieldsDialog* raw = d.get();
  // The list view stores no text of its own: it asks for each cell here, so a changed record shows
  // up after a repaint.
  d->FieldsList->OnGetText = [raw](gui::ListView&, int row, int column) -> std::string {
    if (row < 0 || static_cast<size_t>(row) >= raw->Fields.size()) return {};
    const TPwdFieldRec& record = *raw->Fields[static_cast<size_t>(row)];
    switch (column) {
      case 0:
        return record.Name;
      case 1:
        return FieldTypeName(record.DataType);
      case 2:
        // A Group beyond the list gives an empty cell: with two sections, 0 and 1 show a name and
        // 255 shows nothing.
        return record.Group < raw->SectionsList->Count() ? raw->SectionsList->ItemText(record.Group)
                                                         : std::string();
      default:
        return {};
    }
  };
  auto& fb = d->FieldButtons;
  fb[kAdd]->OnClick = [raw](gui::Control&) { AddField(*raw); };
  fb[kEdit]->OnClick = [raw](gui::Control&) { EditField(*raw); };
  fb[kDelete]->OnClick = [raw](gui::Control&) { DeleteField(*raw); };
  fb[kUp]->OnClick = [raw](gui::Control&) { MoveField(*raw, -1); };
  fb[kDown]->OnClick = [raw](gui::Control&) { MoveField(*raw, 1); };
  auto& sb = d->SectionButtons;
  sb[kAdd]->OnClick = [raw](gui::Control&) { AddSection(*raw); };
  sb[kEdit]->OnClick = [raw](gui::Control&) { EditSection(*raw); };
  sb[kDelete]->OnClick = [raw](gui::Control&) { DeleteSelectedSection(*raw); };
  sb[kUp]->OnClick = [raw](gui::Control&) { MoveSelectedSection(*raw, -1); };
  sb[kDown]->OnClick = [raw](gui::Control&) { MoveSelectedSection(*raw, 1); };
  d->FieldsList->OnSelectionChange = [raw](gui::ListView&) { UpdateCustomizeFieldsCommands(*raw); };
  d->SectionsList->OnChange = [raw](gui::Control&) { UpdateCustomizeFieldsCommands(*raw); };
  // Double click and Enter go through the Edit button, so there is one path for editing.
  d->FieldsList->OnDoubleClick = [raw](gui::Control&) { raw->FieldButtons[kEdit]->Click(); };
  d->SectionsList->OnDoubleClick = [raw](gui::Control&) { raw->SectionButtons[kEdit]->Click(); };
  d->FieldsList->OnKeyDown = [raw](gui::Control&, int& key, gui::ShiftState) {
    if (key == gui::key::kReturn) {
      raw->FieldButtons[kEdit]->Click();
      // Enter has been used up by the edit; OK is the form's default button and should not get it
      // as well.
      key = 0;
    }
  };
  d->SectionsList->OnKeyDown = [raw](gui::Control&, int& key, gui::ShiftState) {
    if (key == gui::key::kReturn) {
      raw->SectionButtons[kEdit]->Click();
      key = 0;
    }
  };
  d->Tabs->SetCurrentIndex(0);
  UpdateCustomizeFieldsCommands(*d);
  PrepareDialog(*d->Form, true);
  return d;
}

// The position of a name in the result is the Group number of the fields in that section.
std::vector<std::string> SectionNames(const TCustomizeFieldsDialog& d) {
  std::vector<std::string> names;
  for (int i = 0; i < d.SectionsList->Count(); ++i) names.push_back(d.SectionsList->ItemText(i));
  return names;
}

void SetSectionNames(TCustomizeFieldsDialog& d, const std::vector<std::string>& names) {
  // Clear loses the selection, so the old index is remembered and restored if it still exists. It
  // is an index and not a name: after a reorder the caller must select the right section itself.
  const int selected = d.SectionsList->CurrentIndex();
  d.SectionsList->Clear();
  for (const std::string& name : names) d.SectionsList->Add(name);
  if (selected >= 0 && selected < d.SectionsList->Count()) {
    d.SectionsList->SetCurrentIndex(selected);
  }
}

void FieldsChanged(TCustomizeFieldsDialog& d, int select_row) {
  // The row count comes first, since the row to select may be one that was just added.
  d.FieldsList->SetRowCount(static_cast<int>(d.Fields.size()));
  SelectFieldRow(d, select_row);
  d.FieldsList->Invalidate();
  UpdateCustomizeFieldsCommands(d);
}

void SortFieldsByGroup(TCustomizeFieldsDialog& d) { SortFieldsByGroup(d.Fields); }

// Add stays enabled throughout. With three fields and row 0 selected, Up is off and Down is on; at
// row 2 it is the reverse. Delete is also off for system fields.
void UpdateCustomizeFieldsCommands(TCustomizeFieldsDialog& d) {
  const int row = SelectedField(d);
  const int count = static_cast<int>(d.Fields.size());
  auto& fb = d.FieldButtons;
  fb[kEdit]->SetEnabled(row >= 0);
  fb[kDelete]->SetEnabled(row >= 0 && !d.Fields[static_cast<size_t>(row)]->IsSystemField());
  fb[kUp]->SetEnabled(row > 0);
  fb[kDown]->SetEnabled(row >= 0 && row < count - 1);
  const int sections = d.SectionsList->Count();
  const int section = d.SectionsList->CurrentIndex();
  auto& sb = d.SectionButtons;
  sb[kEdit]->SetEnabled(sections > 0);
  sb[kDelete]->SetEnabled(sections > 0);
  sb[kUp]->SetEnabled(sections > 0 && section > 0);
  sb[kDown]->SetEnabled(sections > 0 && section >= 0 && section < sections - 1);
}

void AddField(TCustomizeFieldsDialog& d) { static_cast<void>(RunFieldDialog(d, nullptr)); }

void EditField(TCustomizeFieldsDialog& d) {
  const int row = SelectedField(d);
  if (row >= 0) static_cast<void>(RunFieldDialog(d, d.Fields[static_cast<size_t>(row)].get()));
}

void DeleteField(TCustomizeFieldsDialog& d) {
  const int row = SelectedField(d);
  if (row < 0 || d.Fields[static_cast<size_t>(row)]->IsSystemField()) return;
  const TPwdFieldRec& record = *d.Fields[static_cast<size_t>(row)];
  // Only a stored field holds data to lose, so a field added in this session goes without a
  // question. No is the default button.
  if (record.Id != -1 && MsgBox("All data stored in field '" + record.Name +
                                    "' will be lost.\r\rAre you sure to delete the field?",
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  d.Fields.erase(d.Fields.begin() + row);
  // Selects the field that moved into the gap, or the new last one: deleting row 2 of 3 gives
  // min(2, 1) = 1, and deleting the only row gives -1, no selection.
  FieldsChanged(d, std::min(row, static_cast<int>(d.Fields.size()) - 1));
}

void AddSection(TCustomizeFieldsDialog& d) { static_cast<void>(RunSectionDialog(d, nullptr)); }

void EditSection(TCustomizeFieldsDialog& d) {
  const int index = d.SectionsList->CurrentIndex();
  if (index < 0) return;
  // The copy's address tells RunSectionDialog that this is a rename.
  const std::string name = d.SectionsList->ItemText(index);
  static_cast<void>(RunSectionDialog(d, &name));
}

// Removes the section but none of its fields; DeleteSection gives them another Group and returns
// the section to select next, or nothing when the list is now empty.
void DeleteSelectedSection(TCustomizeFieldsDialog& d) {
  const int index = d.SectionsList->CurrentIndex();
  if (index < 0) return;
  if (MsgBox("Do you want to delete " + d.SectionsList->ItemText(index) + " ?",
             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  std::vector<std::string> names = SectionNames(d);
  const std::optional<int> selected = DeleteSection(d.Fields, names, index);
  SetSectionNames(d, names);
  d.SectionsList->SetCurrentIndex(selected ? *selected : -1);
  FieldsChanged(d, SelectedField(d));
}

}  // namespace pelorin
