/*
 * Builds the three small dialogs for a field, a section and a list of predefined values, and holds
 * the rules that link their controls. In the field dialog the type decides which options are
 * offered, and the option decides whether the values button works, so updates run in that order:
 * type, options, button. The OK buttons of the field and section dialogs carry no modal result;
 * their handlers check the input and close the form only if it passes. The Show functions only
 * build a form, and the caller fills it, runs it and reads the controls.
 */
#include "editors/customize_fields/field_dialogs.h"

#include "database/items/fields.h"
#include "editors/customize_fields/field_records.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/controls/tool_tip.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// A list entry: the text shown and the value kept as its item data, so the code reads values and
// does not depend on list positions.
struct Choice {
  const char* text;
  uint8_t value;
};
constexpr Choice kTypes[] = {{"String", kDataTypeString},
                             {"Date", kDataTypeDate},
                             {"Integer", kDataTypeInteger},
                             {"Float", kDataTypeFloat},
                             {"Checkbox", kDataTypeCheckbox}};
constexpr Choice kOptions[] = {{"Regular string", kKindRegular},
                               {"Password field", kKindPassword},
                               {"Multiline text", kKindMultiline},
                               {"Clickable URL", kKindUrl},
                               {"Predefined values", kKindPredefined}};

gui::ComboBox* NewDropDown(gui::Control& parent, int left, int top, int width) {
  gui::ComboBox* box = gui::NewComboBox(parent, false);
  box->SetBounds(left, top, width, 21);
  return box;
}

// Only strings have options. For any other type, or 0 for none, the list is empty and disabled,
// and ChosenKind then returns 0.
void FillOptions(TFieldDialog& d, uint8_t data_type) {
  d.OptionList->Clear();
  if (data_type == kDataTypeString) {
    for (const Choice& c : kOptions) d.OptionList->Add(c.text, c.value);
  }
  const bool any = d.OptionList->Count() > 0;
  d.OptionList->SetEnabled(any);
  d.OptionLabel->SetEnabled(any);
}

void OptionChosen(TFieldDialog& d) {
  // The index test is there because ChosenKind returns 0 when nothing is chosen, which alone does
  // not tell that case apart.
  const bool values = ChosenKind(d) == kKindPredefined && d.OptionList->CurrentIndex() >= 0;
  d.ValuesButton->SetEnabled(values);
  gui::SetToolTip(*d.ValuesButton, values ? "Edit values" : "");
}

// The user chose a type: a stored field's type changes only after a Yes.
void TypeChosen(TFieldDialog& d) {
  const uint8_t chosen = ChosenDataType(d);
  // FormerDataType stays as it is when no question was needed: after Integer to Float, a further
  // change to Date is still judged against Integer.
  if (TypeChangeNeedsQuestion(d.FormerDataType, chosen)) {
    if (MsgBox("Changing of field data type can lead to data loss.\r\rAre you sure to change "
               "field data type?",
               MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      // Puts the old type back without raising OnChange, so the question does not come up again.
      SelectDataType(d, d.FormerDataType);
      return;
    }
    // After one Yes, further changes in this dialog are not questioned.
    d.FormerDataType = 0;
  }
  // Options first, since OptionChosen reads the list that is filled here.
  FillOptions(d, chosen);
  OptionChosen(d);
}

void EditValues(TFieldDialog& d) {
  std::unique_ptr<TValuesDialog> values = ShowValuesDialog(d.Form.get(), d.NameEdit->Text());
  // The editor works on a copy, so Cancel leaves the values as they were.
  values->ValuesEdit->SetText(d.PredefinedValues);
  if (values->Form->ShowModal() == gui::kModalOk) d.PredefinedValues = values->ValuesEdit->Text();
}

// Runs on OK and closes the form only when the name and the default value pass. On a failure the
// focus goes to the control concerned and the dialog stays open.
void ConfirmField(TFieldDialog& d) {
  // Columns and transfers match fields by name: a field needs one.
  if (std::string(TrimAscii(d.NameEdit->Text())).empty()) {
    d.Form->SetActiveControl(d.NameEdit);
    MsgBox("Please enter field name.", MB_OK | MB_ICONERROR);
    return;
  }
  // CheckFieldDefault may rewrite the list even when it reports an error, so it gets a copy that
  // is taken over only on success.
  std::string predefined = d.PredefinedValues;
  const std::optional<std::string> error =
      CheckFieldDefault(ChosenDataType(d) == 0 ? kDataTypeString : ChosenDataType(d), ChosenKind(d),
                        d.DefaultEdit->Text(), predefined);
  if (error) {
    d.Form->SetActiveControl(d.DefaultEdit);
    MsgBox(*error, MB_OK | MB_ICONERROR);
    return;
  }
  d.PredefinedValues = predefined;
  d.Form->SetModalResult(gui::kModalOk);
}

}  // namespace

TFieldDialog::~TFieldDialog() {
  // The values may be former secrets of a predefined list; nothing keeps them.
  PredefinedValues.assign(PredefinedValues.size(), '\0');
  PredefinedValues.clear();
}
// Both are defined here, where gui::Form is complete, as their unique_ptr members need.
TSectionDialog::~TSectionDialog() = default;
TValuesDialog::~TValuesDialog() = default;

uint8_t ChosenDataType(const TFieldDialog& d) {
  const int index = d.TypeList->CurrentIndex();
  return index < 0 ? uint8_t{0} : static_cast<uint8_t>(d.TypeList->ItemData(index));
}

uint8_t ChosenKind(const TFieldDialog& d) {
  const int index = d.OptionList->CurrentIndex();
  return index < 0 ? uint8_t{0} : static_cast<uint8_t>(d.OptionList->ItemData(index));
}

void SelectDataType(TFieldDialog& d, uint8_t data_type) {
  // Stays -1 for a type that is not in the list, which leaves no type selected.
  int index = -1;
  for (int i = 0; i < d.TypeList->Count(); ++i) {
    if (d.TypeList->ItemData(i) == data_type) index = i;
  }
  // The handler is taken off while the index is set, so a selection made by code does not run
  // TypeChosen and its question. The two calls after it do the rest of that handler's work.
  auto handler = std::move(d.TypeList->OnChange);
  d.TypeList->SetCurrentIndex(index);
  d.TypeList->OnChange = std::move(handler);
  FillOptions(d, data_type);
  OptionChosen(d);
}

// Call it after SelectDataType, which fills the options searched here. A kind that is not offered
// changes no selection; for a Date field the list is empty and nothing gets chosen.
void SelectKind(TFieldDialog& d, uint8_t kind) {
  for (int i = 0; i < d.OptionList->Count(); ++i) {
    if (d.OptionList->ItemData(i) == kind) d.OptionList->SetCurrentIndex(i);
  }
  OptionChosen(d);
}

std::unique_ptr<TFieldDialog> ShowFieldDialog(gui::Form* parent) {
  auto d = std::make_unique<TFieldDialog>();
  d->Form = NewOptionsDialogForm(parent, "New field", 465, 263);
  d->Form->SetName("FieldForm");
  gui::GroupBox* frame = gui::NewGroupBox(*d->Form, "");
  frame->SetBounds(8, 4, 449, 221);
  NewPlacedLabel(*frame, "Field name:", 12, 23);
  d->NameEdit = NewPlacedEdit(*frame, 164, 20, 273, false);
  d->NameEdit->SetName("NameEdit");
  d->TypeLabel = NewPlacedLabel(*frame, "Field type:", 12, 51);
  d->TypeList = NewDropDown(*frame, 164, 48, 273);
  d->TypeList->SetName("TypeList");
  for (const Choice& c : kTypes) d->TypeList->Add(c.text, c.value);
  d->OptionLabel = NewPlacedLabel(*frame, "Field option:", 12, 79);
  d->OptionList = NewDropDown(*frame, 164, 76, 249);
  d->OptionList->SetName("OptionList");
  d->ValuesButton = gui::NewButton(*frame, "...");
  d->ValuesButton->SetBounds(416, 76, 21, 21);
  NewPlacedLabel(*frame, "Default value:", 12, 107);
  d->DefaultEdit = NewPlacedEdit(*frame, 164, 104, 273, false);
  d->DefaultEdit->SetName("DefaultEdit");
  d->SectionLabel = NewPlacedLabel(*frame, "Section:", 12, 135);
  d->SectionList = NewDropDown(*frame, 164, 132, 273);
  d->SectionList->SetName("SectionList");
  NewPlacedLabel(*frame, "Description:", 12, 163);
  d->DescriptionEdit = gui::NewMemo(*frame);
  d->DescriptionEdit->SetName("DescriptionEdit");
  d->DescriptionEdit->SetBounds(164, 160, 273, 49);
  // The modal result is 0 so that a click does not close the form by itself; ConfirmField sets the
  // result.
  d->OkButton = NewDialogButton(*d->Form, "OK", 299, 233, 0);
  d->CancelButton = NewDialogButton(*d->Form, "Cancel", 382, 233, gui::kModalCancel);
  d->Form->SetDefaultButton(d->OkButton);
  d->Form->SetCancelButton(d->CancelButton);
  TFieldDialog* raw = d.get();
  d->TypeList->OnChange = [raw](gui::Control&) { TypeChosen(*raw); };
  d->OptionList->OnChange = [raw](gui::Control&) { OptionChosen(*raw); };
  d->ValuesButton->OnClick = [raw](gui::Control&) { EditValues(*raw); };
  d->OkButton->OnClick = [raw](gui::Control&) { ConfirmField(*raw); };
  // No type is chosen at first, so options and values button start disabled. A caller editing a
  // field changes this through SelectDataType and SelectKind.
  FillOptions(*d, 0);
  OptionChosen(*d);
  d->Form->SetActiveControl(d->NameEdit);
  PrepareDialog(*d->Form, true);
  return d;
}

std::unique_ptr<TSectionDialog> ShowSectionDialog(gui::Form* parent) {
  auto d = std::make_unique<TSectionDialog>();
  d->Form = NewOptionsDialogForm(parent, "New section", 417, 102);
  d->Form->SetName("SectionForm");
  gui::GroupBox* frame = gui::NewGroupBox(*d->Form, "");
  frame->SetBounds(8, 4, 401, 57);
  NewPlacedLabel(*frame, "Section name:", 12, 24);
  d->NameEdit = NewPlacedEdit(*frame, 140, 20, 249, false);
  d->NameEdit->SetName("SectionNameEdit");
  gui::Button* ok = NewDialogButton(*d->Form, "OK", 251, 71, 0);
  gui::Button* cancel = NewDialogButton(*d->Form, "Cancel", 334, 71, gui::kModalCancel);
  d->Form->SetDefaultButton(ok);
  d->Form->SetCancelButton(cancel);
  TSectionDialog* raw = d.get();
  ok->OnClick = [raw](gui::Control&) {
    // The trimmed name is written back to the edit, because the caller reads it from there after
    // OK: " Abc " becomes "Abc", while blanks alone become empty and are refused.
    const std::string name(TrimAscii(raw->NameEdit->Text()));
    raw->NameEdit->SetText(name);
    if (name.empty()) {
      raw->Form->SetActiveControl(raw->NameEdit);
      MsgBox("Please enter section name.", MB_OK | MB_ICONERROR);
      return;
    }
    raw->Form->SetModalResult(gui::kModalOk);
  };
  d->Form->SetActiveControl(d->NameEdit);
  PrepareDialog(*d->Form, true);
  return d;
}

std::unique_ptr<TValuesDialog> ShowValuesDialog(gui::Form* parent, const std::string& field_name) {
  auto d = std::make_unique<TValuesDialog>();
  d->Form = NewOptionsDialogForm(parent, field_name + " values", 317, 404);
  d->Form->SetName("ValuesForm");
  d->ValuesEdit = gui::NewMemo(*d->Form);
  d->ValuesEdit->SetName("ValuesEdit");
  d->ValuesEdit->SetBounds(8, 8, 301, 357);
  // Each line is one value, so long lines must not wrap and look like several.
  d->ValuesEdit->SetWordWrap(false);
  d->ValuesEdit->SetScrollBars(false, true);
  // Enter has to start a new line here and not press the default OK button.
  d->ValuesEdit->SetWantReturn(true);
  // Closes without a check; the values are looked at when the field dialog is confirmed.
  gui::Button* ok = NewDialogButton(*d->Form, "OK", 151, 373, gui::kModalOk);
  gui::Button* cancel = NewDialogButton(*d->Form, "Cancel", 234, 373, gui::kModalCancel);
  d->Form->SetDefaultButton(ok);
  d->Form->SetCancelButton(cancel);
  PrepareDialog(*d->Form, true);
  return d;
}

}  // namespace pelorin
