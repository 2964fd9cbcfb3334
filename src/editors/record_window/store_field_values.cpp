#include <string>

#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"
#include "editors/record_window/record_window.h"
#include "gui/button.h"
#include "gui/combo_box.h"
#include "gui/date_time_picker.h"
#include "gui/form.h"
#include "gui/message_box.h"
#include "gui/tab_control.h"
#include "gui/wait_cursor.h"
#include "platform/date_time.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace pelorin {

namespace {

constexpr const char kUrlPrefix[] = "http://";

std::string FormatName(const char* format, const std::string& name) {
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// Why an editor cannot be stored, or empty.
std::string CheckEditor(const TFieldEditorRec& entry, TPwdField& field) {
  switch (field.DataType()) {
    case kDataTypeString:
      if (field.Kind() == kKindPredefined &&
          static_cast<gui::ComboBox*>(entry.Editor)->CurrentIndex() < 0) {
        return FormatName("Please enter value for %s.", field.Name());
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

void StoreEditor(RecordWindow& w, const TFieldEditorRec& entry, TPwdField& field) {
  switch (field.DataType()) {
    case kDataTypeString: {
      if (field.Kind() == kKindPredefined) {
        auto* box = static_cast<gui::ComboBox*>(entry.Editor);
        field.SetAsText(box->ItemText(box->CurrentIndex()));
        return;
      }
      if (field.Kind() == kKindModifiedBy) return;
      std::string text = entry.Editor->Text();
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
      field.SetAsDateTime(picker->GetChecked() ? DateOf(picker->GetDateTime()) : 0);
      return;
    }
    case kDataTypeInteger:
      field.SetAsInteger(*ParseDecimalInt32(entry.Editor->Text()));
      return;
    case kDataTypeFloat:
      field.SetAsFloat(StrToFloat(entry.Editor->Text(), UserFormatSettings().DecimalSeparator));
      return;
    case kDataTypeCheckbox:
      field.SetAsBoolean(static_cast<gui::CheckBox*>(entry.Editor)->Checked());
      return;
    default:
      return;
  }
}

}  // namespace

bool StoreFieldValues(RecordWindow& w, TPwdPassword& record, bool validate_only) {
  if (!validate_only) record.SetIcon(w.IconIndex);
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr) return true;
  for (int32_t i = 0; i < fields->Count(); ++i) {
    TPwdField& field = *fields->GetItem(i);
    const TFieldEditorRec* entry = w.EditorOf(field.Id());
    if (entry == nullptr || entry->Editor == nullptr) continue;
    if (!validate_only) {
      StoreEditor(w, *entry, field);
      continue;
    }
    const std::string error = CheckEditor(*entry, field);
    if (error.empty()) continue;
    w.Pages->SetCurrentIndex(entry->Page);
    entry->Editor->SetFocus();
    ResetBusy();
    MsgBox(error, MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace pelorin
