/*
 * Turns a record's fields into drop-down entries, and the user's choices back into form values or
 * stored bindings. OfferedFields builds the choices, and PreselectedChoice answers with a list
 * index in which choice i is item i + 1, because the list has one extra item in front. Once the
 * user has chosen, a vector of ChosenBinding goes either to ApplyBindingsToForm, which writes
 * values into the inputs, or to WriteBindings, which writes input names and field ids into a
 * stored form. No state is kept between calls.
 */
#include "integration/fill_wizard/field_choices.h"

#include "database/items/auto_fill_data.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "integration/forms/form_data.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr size_t kPreviewLength = 50;
constexpr const char kMasked[] = "******";

bool OfferedKind(uint8_t kind) {
  return kind != kKindCreated && kind != kKindModified && kind != kKindModifiedBy;
}

// Cuts UTF-8 text after `count` characters.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the other bytes are counted and the
    // cut falls in front of a whole character. With count 2, "aéb" (4 bytes) is cut at i = 3 and
    // keeps "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == count) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

}  // namespace

std::string FieldChoice::ItemText(bool fill_mode) const {
  return fill_mode ? name + ": " + preview : name;
}

std::string ValuePreview(const std::string& display_text) {
  std::string flat;
  flat.reserve(display_text.size());
  for (size_t i = 0; i < display_text.size(); ++i) {
    const char c = display_text[i];
    // The CR of a CR LF pair is dropped and its LF becomes the blank, so "a\r\nb" gives "a b" with
    // one blank. The cut comes after this, so a pair counts as one character.
    if (c == '\r' && i + 1 < display_text.size() && display_text[i + 1] == '\n') continue;
    flat += c == '\r' || c == '\n' ? ' ' : c;
  }
  return FirstCharacters(flat, kPreviewLength);
}

std::string ShownValue(const TPwdField& field) {
  return field.Kind() == kKindPassword ? std::string(kMasked)
                                       : ValuePreview(field.GetDisplayText());
}

std::vector<FieldChoice> OfferedFields(TPwdFieldsList& fields, bool with_preview) {
  std::vector<FieldChoice> choices;
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const TPwdField* field = fields.GetSortedItem(i);
    if (field == nullptr || !OfferedKind(field->Kind())) continue;
    FieldChoice choice;
    choice.field_id = field->Id();
    choice.name = field->Name();
    choice.password_kind = field->Kind() == kKindPassword;
    // Without a preview no value is read, so the fields need not be bound to a record.
    if (with_preview) choice.preview = ShownValue(*field);
    choices.push_back(std::move(choice));
  }
  return choices;
}

int PreselectedChoice(const std::vector<FieldChoice>& choices, const TEditFieldInfo& input,
                      TAutoFillFieldsList* bindings_form, const std::string& previous) {
  const int count = static_cast<int>(choices.size());
  if (bindings_form != nullptr) {
    const TAutoFillField* by_name = bindings_form->FindByFormFieldName(input.Name);
    for (int i = 0; i < count; ++i) {
      const TAutoFillField* by_id = bindings_form->FindByFieldId(choices[i].field_id);
      // A binding can be found from either side, by field id or by input name; the first choice
      // that satisfies one of them wins.
      if (by_id != nullptr && AnsiSameText(by_id->FormFieldName, input.Name)) return i + 1;
      if (by_name != nullptr && by_name->FieldId == choices[i].field_id) return i + 1;
    }
  } else if (input.IsPassword) {
    // Searched from the back: with password fields at choices 1 and 3 the result is item 4. A
    // bindings form that knows nothing of this input does not lead here but to `previous`.
    for (int i = count - 1; i >= 0; --i) {
      if (choices[i].password_kind) return i + 1;
    }
  }
  if (!previous.empty()) {
    for (int i = 0; i < count; ++i) {
      if (choices[i].name == previous) return i + 1;
    }
  }
  return 0;
}

std::string CandidateDescription(TPwdPassword& record, const TAutoFillFieldsList& stored_form) {
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr) return {};
  TPwdField* title = fields->GetTitleField();
  std::string text = title != nullptr ? title->GetDisplayText() : std::string();
  for (const TAutoFillField& binding : stored_form.Bindings) {
    const TPwdField* field = fields->FindById(binding.FieldId);
    // A title that is also bound would otherwise appear twice. A title "Shop" and a bound user
    // name "kim" give "Shop/kim".
    if (field == nullptr || field == title || field->Kind() == kKindPassword) continue;
    text += "/" + field->GetDisplayText();
  }
  return text;
}

void ApplyBindingsToForm(const std::vector<ChosenBinding>& chosen, TPwdPassword& record) {
  TPwdFieldsList* fields = record.GetFields();
  for (const ChosenBinding& binding : chosen) {
    if (binding.input == nullptr) continue;
    TPwdField* field =
        binding.has_field && fields != nullptr ? fields->FindById(binding.field_id) : nullptr;
    // Written in both directions, so a Skip left from before is cleared when the input now has a
    // field.
    binding.input->Skip = field == nullptr;
    if (field == nullptr) continue;
    if (field->Kind() == kKindPassword && binding.input->IsPassword) {
      // The override lasts until the end of this block and so covers this one read only.
      const TFieldBypass unmasked(*field);
      binding.input->Value = field->GetDisplayText();
    } else {
      binding.input->Value = field->GetDisplayText();
    }
  }
}

void WriteBindings(const std::vector<ChosenBinding>& chosen, const std::string& url,
                   TAutoFillFieldsList& stored_form) {
  stored_form.SetUrl(url);
  // Counts the slots written so far and never exceeds Count(). With three stored bindings and two
  // chosen fields, slots 0 and 1 are overwritten and the third is deleted.
  int32_t used = 0;
  for (const ChosenBinding& binding : chosen) {
    if (binding.input == nullptr || !binding.has_field) continue;
    if (used == stored_form.Count()) stored_form.Add();
    stored_form.SetFormFieldName(used, binding.input->Name);
    stored_form.SetFieldId(used, binding.field_id);
    ++used;
  }
  while (stored_form.Count() > used) stored_form.Delete(stored_form.Count() - 1);
}

}  // namespace pelorin
