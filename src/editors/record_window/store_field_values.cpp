/*
 * Checks what the editors hold and writes it into the fields of a record, in two separate passes
 * of StoreFieldValues. The checking pass stops at the first error and writes nothing. The writing
 * pass sets the icon, skips editors that still show their recorded state and hands the rest to
 * StoreEditor. CheckEditor and StoreEditor parse numbers with the same calls, so text that passes
 * the one is accepted by the other.
 */
#include <cstdio>
#include <optional>
#include <string>

#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"
#include "editors/record_window/record_window.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/date_time_picker.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr const char kUrlPrefix[] = "http://";

// Why an editor cannot be stored, or empty.
std::string CheckEditor(const TFieldEditorRec& entry, TPwdField& field) {
  // A string fails only when a predefined list has no choice; dates and check boxes fall to the
  // default and pass.
  switch (field.DataType()) {
    case kDataTypeString:
      if (field.Kind() == kKindPredefined &&
          static_cast<gui::ComboBox*>(entry.Editor)->CurrentIndex() < 0) {
        return FormatText("Please enter value for %s.", {field.Name()});
      }
      return {};
    case kDataTypeInteger: {
      return ParseDecimalInt32(entry.Editor->Text()).has_value() ? std::string()
                                                                 : kInvalidFieldValue;
    }
    case kDataTypeFloat: {
      double value = 0;
      return TryStrToFloat(entry.Editor->Text(), value, UserFormatSettings().DecimalSeparator)
                 ? std::string()
                 : kInvalidFieldValue;
    }
    default:
      return {};
  }
}

// Writes an editor's value; the editor holds a value that passes CheckEditor.
void StoreEditor(RecordWindow& w, const TFieldEditorRec& entry, TPwdField& field) {
  switch (field.DataType()) {
    case kDataTypeString: {
      if (field.Kind() == kKindPredefined) {
        auto* box = static_cast<gui::ComboBox*>(entry.Editor);
        // Needs an index of 0 or more, which CheckEditor has made sure of just before.
        field.SetAsText(box->ItemText(box->CurrentIndex()));
        return;
      }
      // This name, like the created and modified dates below, is for display: what its editor
      // holds is not written.
      if (field.Kind() == kKindModifiedBy) return;
      std::string text = entry.Editor->Text();
      // A new record stores any text, even six asterisks. For an existing one w.Record must be
      // set, because its right is asked here.
      if (field.Kind() == kKindPassword) {
        // The stored password stays unless the user could see it and changed the six
        // asterisks the edit shows for it.
        if (w.ExistingRecord && (!w.Record->HasRight("V", true) || text == kMaskedPassword)) {
          return;
        }
      } else if (field.Kind() == kKindUrl && text == kUrlPrefix) {
        text.clear();
      }
      field.SetAsText(text);
      std::fill(text.begin(), text.end(), '\0');
      return;
    }
    case kDataTypeDate: {
      if (field.Kind() == kKindCreated || field.Kind() == kKindModified) return;
      auto* picker = static_cast<TDateTimePicker*>(entry.Editor);
      // An unchecked picker stores 0. A checked one loses its time part, so 45000.75 is stored as
      // 45000.
      field.SetAsDateTime(picker->GetChecked() ? DateOf(picker->GetDateTime()) : 0);
      return;
    }
    case kDataTypeInteger:
      if (const std::optional<int32_t> number = ParseDecimalInt32(entry.Editor->Text())) {
        field.SetAsInteger(*number);
      }
      return;
    case kDataTypeFloat: {
      double value = 0;
      if (TryStrToFloat(entry.Editor->Text(), value, UserFormatSettings().DecimalSeparator)) {
        field.SetAsFloat(value);
      }
      return;
    }
    case kDataTypeCheckbox:
      field.SetAsBoolean(static_cast<gui::CheckBox*>(entry.Editor)->Checked());
      return;
    default:
      return;
  }
}

// The editor still shows what it showed for the stored value.
bool Unchanged(const TFieldEditorRec& entry, const TPwdField& field) {
  // Compares shown states, not values: a stored 0.12345 that the edit shows as 0.12 is not
  // overwritten with 0.12. An entry without a recorded state, such as a password, counts as
  // changed.
  return entry.Shown.has_value() && *entry.Shown == EditorShownState(entry, field.DataType());
}

// The title that OK refuses: the title string field left empty.
bool EmptyTitle(const RecordWindow& w, const TFieldEditorRec& entry) {
  // CheckEditor accepts an empty string, so the title needs this test of its own.
  return !w.TitleFieldName.empty() && entry.Editor == w.TitleEditor &&
         TrimAscii(entry.Editor->Text()).empty();
}

}  // namespace

std::string EditorShownState(const TFieldEditorRec& entry, uint8_t data_type) {
  if (entry.Editor == nullptr) return {};
  switch (data_type) {
    case kDataTypeDate:
      if (auto* picker = dynamic_cast<TDateTimePicker*>(entry.Editor)) {
        if (!picker->GetChecked()) return "none";
        char bits[40];
        // The hexadecimal form gives the double exactly, so dates that differ only in the last bit
        // still get different texts. The longest such text, with sign and exponent, fits in the 40
        // characters.
        std::snprintf(bits, sizeof bits, "%a", picker->GetDateTime());
        return bits;
      }
      return entry.Editor->Text();
    case kDataTypeCheckbox:
      return static_cast<gui::CheckBox*>(entry.Editor)->Checked() ? "checked" : "unchecked";
    default:
      if (auto* box = dynamic_cast<gui::ComboBox*>(entry.Editor)) {
        // The index is used rather than the item text, so two items that read the same still count
        // as different choices.
        return std::to_string(box->CurrentIndex());
      }
      return entry.Editor->Text();
  }
}

bool StoreFieldValues(RecordWindow& w, TPwdPassword& record, bool validate_only) {
  if (!validate_only) {
    // Set before the field list is looked at, so a record without one still gets its icon.
    record.SetIcon(w.IconIndex);
    w.KeptValues.clear();
  }
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr) return true;
  for (int32_t i = 0; i < fields->Count(); ++i) {
    TPwdField& field = *fields->GetItem(i);
    const TFieldEditorRec* entry = w.EditorOf(field.Id());
    if (entry == nullptr || entry->Editor == nullptr) continue;
    if (!validate_only) {
      // Comes before the checks, so an untouched editor does not land in KeptValues even if its
      // text would fail them. The checking pass has no such shortcut and tests untouched editors
      // too.
      if (Unchanged(*entry, field)) continue;
      // Without the checks of OK (the program ended the window): what OK would refuse is not
      // written, and the field keeps its stored value.
      if (EmptyTitle(w, *entry) || !CheckEditor(*entry, field).empty()) {
        w.KeptValues.push_back(field.Name());
        continue;
      }
      StoreEditor(w, *entry, field);
      continue;
    }
    const std::string error = CheckEditor(*entry, field);
    if (error.empty()) continue;
    // The page is selected first, so that the editor is on the visible page when it takes the
    // focus.
    w.Pages->SetCurrentIndex(entry->Page);
    entry->Editor->SetFocus();
    // Ends the busy state before the message box waits for the user.
    ResetBusy();
    MsgBox(error, MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace pelorin
