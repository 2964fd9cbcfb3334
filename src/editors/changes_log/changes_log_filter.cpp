/*
 * Builds the filter dialog and moves its state between controls and stored values. The order is
 * build, fill the lists for a database, show the stored values, then apply on OK. UserGuids and
 * ActionValues run parallel to the lines of their combo boxes, so a chosen position leads straight
 * to its GUID or action value. Position 0 is the empty line and means no restriction.
 */
#include "editors/changes_log/changes_log_filter.h"

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/date_time_picker.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kClearResult = 0;  // "Clear" ends nothing

// The server's action codes that the filter offers (code + 10 as the value).
constexpr int32_t kFirstServerAction = 1;
constexpr int32_t kLastServerAction = 10;

// The box starts unchecked, which CheckedDay reads as 0, no limit.
TDateTimePicker* NewDateBox(gui::Control& parent, int left, int top) {
  TDateTimePicker::Options options;
  options.show_none = true;
  TDateTimePicker* box = NewDateTimePicker(parent, options);
  box->SetBounds(left, top, 110, 21);
  box->SetChecked(false);
  return box;
}

gui::ComboBox* NewListBox(gui::Control& parent, int left, int top) {
  gui::ComboBox* box = gui::NewComboBox(parent, false);
  box->SetBounds(left, top, 245, 21);
  return box;
}

// Day 0 only unchecks the box; the date it displays is left alone.
void SetDay(TDateTimePicker& box, TDateTime day) {
  box.SetChecked(day != 0);
  if (day != 0) box.SetDateTime(day);
}

TDateTime CheckedDay(TDateTimePicker& box) {
  return box.GetChecked() ? DateOf(box.GetDateTime()) : 0;
}

}  // namespace

TChangesLogFilter::~TChangesLogFilter() = default;

std::unique_ptr<TChangesLogFilter> BuildChangesLogFilter(gui::Form* parent) {
  auto f = std::make_unique<TChangesLogFilter>();
  f->Form = NewOptionsDialogForm(parent, "Filter", 393, 199);
  gui::Form& form = *f->Form;
  form.SetName("ChangesLogFilterForm");
  gui::GroupBox* frame = gui::NewGroupBox(form, "");
  frame->SetBounds(8, 4, 377, 153);
  // Created in the tab order: From, To, User, Action, Computer, OK, Clear, Cancel.
  NewPlacedLabel(*frame, "Date from:", 12, 23);
  f->DateFromBox = NewDateBox(*frame, 84, 20);
  gui::Label* to = NewPlacedLabel(*frame, "to:", 198, 23);
  to->SetAutoSize(false);
  to->SetBounds(198, 23, 34, 13);
  to->SetTextAlign(gui::TextAlign::kRight);
  f->DateToBox = NewDateBox(*frame, 238, 20);
  NewPlacedLabel(*frame, "User:", 12, 55);
  f->UserBox = NewListBox(*frame, 84, 52);
  NewPlacedLabel(*frame, "Action:", 12, 87);
  f->ActionBox = NewListBox(*frame, 84, 84);
  NewPlacedLabel(*frame, "Computer:", 12, 119);
  f->ComputerEdit = NewPlacedEdit(*frame, 84, 116, 245, false);
  f->OkButton = NewDialogButton(form, "OK", 148, 168, gui::kModalOk);
  f->ClearButton = NewDialogButton(form, "Clear", 229, 168, kClearResult);
  f->CancelButton = NewDialogButton(form, "Cancel", 310, 168, gui::kModalCancel);
  form.SetDefaultButton(f->OkButton);
  form.SetCancelButton(f->CancelButton);
  // The handlers keep this plain pointer. It stays good when the unique_ptr is moved, since the
  // object itself stays in place on the heap, and the object owns the form that holds the
  // handlers.
  TChangesLogFilter* raw = f.get();
  // The button's modal result closes the dialog after the values were taken.
  f->OkButton->OnClick = [raw](gui::Control&) { ApplyChangesLogFilter(*raw); };
  f->ClearButton->OnClick = [raw](gui::Control&) { ClearChangesLogFilterControls(*raw); };
  form.OnShow = [raw](gui::Control&) {
    // Only the first showing sets the focus; the form is reused, and later showings skip this.
    if (raw->Shown) return;
    raw->Shown = true;
    raw->Form->SetActiveControl(raw->DateFromBox);
  };
  PrepareDialog(form, true);
  return f;
}

// For the same database this returns at once, so the lists and the chosen positions stay.
// Otherwise it rebuilds both lists and sets the positions back to 0. Call it before
// ShowChangesLogFilterValues, which selects lines by position.
void FillChangesLogFilterLists(TChangesLogFilter& filter, const TPwdBase& database,
                               const std::vector<std::string>& action_names) {
  if (filter.ListsDatabase == &database) return;
  filter.ListsDatabase = &database;
  filter.UserBox->Clear();
  // A placeholder GUID stands behind the empty line, so that user i of the database lies at
  // position i + 1 in both the box and the vector.
  filter.UserGuids.assign(1, TGuid{});
  filter.UserBox->Add("");
  const TPwdBaseUsersList& users = database.Users();
  for (int32_t i = 0; i < users.Count(); ++i) {
    const TPwdBaseUser* user = users.GetItem(i);
    filter.UserBox->Add(user->Name());
    filter.UserGuids.push_back(user->Guid());
  }
  filter.ActionBox->Clear();
  filter.ActionValues.assign(1, 0);
  filter.ActionBox->Add("");
  // An index outside the given names yields an empty text instead of reading past the end.
  auto name = [&action_names](int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < action_names.size()
               ? action_names[static_cast<size_t>(index)]
               : std::string();
  };
  for (uint8_t action = 0; action <= 2; ++action) {
    filter.ActionBox->Add(name(action));
    filter.ActionValues.push_back(action);
  }
  if (database.LogUserActions()) {
    for (int32_t code = kFirstServerAction; code <= kLastServerAction; ++code) {
      // The names of server actions follow the three local ones: code 1 takes name 3 and is stored
      // as 11, code 10 takes name 12 and is stored as 20. A code without a name is left out of the
      // box and of ActionValues alike, which keeps their positions equal.
      const std::string text = name(code + 2);
      if (text.empty()) continue;
      filter.ActionBox->Add(text);
      filter.ActionValues.push_back(static_cast<uint8_t>(code + kServerActionOffset));
    }
  }
  // Positions chosen for another database mean nothing here.
  filter.Values.UserIndex = 0;
  filter.Values.ActionIndex = 0;
}

void ShowChangesLogFilterValues(TChangesLogFilter& filter) {
  SetDay(*filter.DateFromBox, filter.Values.DateFrom);
  SetDay(*filter.DateToBox, filter.Values.DateTo);
  filter.UserBox->SetCurrentIndex(filter.Values.UserIndex);
  filter.ActionBox->SetCurrentIndex(filter.Values.ActionIndex);
}

void ApplyChangesLogFilter(TChangesLogFilter& filter) {
  TChangesLogFilterValues& v = filter.Values;
  v.DateFrom = CheckedDay(*filter.DateFromBox);
  v.DateTo = CheckedDay(*filter.DateToBox);
  v.ActionIndex = std::max(filter.ActionBox->CurrentIndex(), 0);
  if (v.ActionIndex > 0 && static_cast<size_t>(v.ActionIndex) < filter.ActionValues.size()) {
    v.Action = filter.ActionValues[static_cast<size_t>(v.ActionIndex)];
  }
  v.UserIndex = std::max(filter.UserBox->CurrentIndex(), 0);
  if (v.UserIndex > 0 && static_cast<size_t>(v.UserIndex) < filter.UserGuids.size()) {
    v.UserGuid = filter.UserGuids[static_cast<size_t>(v.UserIndex)];
  }
  // Blanks around the text would spoil the prefix comparison; a text of blanks alone becomes
  // empty, which means any computer.
  v.Computer = std::string(TrimAscii(filter.ComputerEdit->Text()));
}

// Touches the controls only: Values keep the last applied filter until ApplyChangesLogFilter runs.
void ClearChangesLogFilterControls(TChangesLogFilter& filter) {
  filter.DateFromBox->SetChecked(false);
  filter.DateToBox->SetChecked(false);
  filter.UserBox->SetCurrentIndex(0);
  filter.ActionBox->SetCurrentIndex(0);
  filter.ComputerEdit->SetText("");
}

}  // namespace pelorin
