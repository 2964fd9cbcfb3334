#pragma once

// What the overlay's drop-down lists offer and preselect, and how their choices reach the web
// form and a stored form. Plain logic over the database's fields, without windows.

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

class TEditFieldInfo;
class TPwdField;
class TPwdFieldsList;
class TPwdPassword;
struct TAutoFillFieldsList;

inline constexpr const char kDoNotFill[] = "< Do not fill >";
inline constexpr const char kIgnoreField[] = "< Ignore field >";

// One field a drop-down list offers.
struct FieldChoice {
  int32_t field_id = 0;
  std::string name;
  // Filling only: the value as a preview ("******" for password fields).
  std::string preview;
  bool password_kind = false;
  // The item's text: the name, and when filling ": " and the preview.
  std::string ItemText(bool fill_mode) const;
};

// The fields of `fields` in editing order, without the kinds the program fills itself on every
// change (created, modified, modified by); the expiry date is offered. With `with_preview` the
// fields are bound to the record whose values they preview (TPwdPassword::GetFields).
std::vector<FieldChoice> OfferedFields(TPwdFieldsList& fields, bool with_preview);

// The preview of a value: at most 50 characters of the display text, line breaks as blanks.
std::string ValuePreview(const std::string& display_text);

// A bound field's value as the wizard shows it, over a web page that others may see: "******"
// for a password field, whatever the user may view, else its preview.
std::string ShownValue(const TPwdField& field);

// The item to select for `input` among the first item (index 0) and `choices` (index 1 on):
// with a bindings form the field bound to this input; without one, for a password input, the
// last password field; else the item named `previous` (the selection before a refill); else 0.
int PreselectedChoice(const std::vector<FieldChoice>& choices, const TEditFieldInfo& input,
                      TAutoFillFieldsList* bindings_form, const std::string& previous);

// A matching record as the candidate list describes it: the display text of its title field,
// then "/" and the display text of each field its stored form binds that exists, is not the
// title and is not a password field.
std::string CandidateDescription(TPwdPassword& record, const TAutoFillFieldsList& stored_form);

// One drop-down list's choice as applied: the input and the chosen field id (0 items: none).
struct ChosenBinding {
  TEditFieldInfo* input = nullptr;
  bool has_field = false;
  int32_t field_id = 0;
};

// Filling: every input with no field gets Skip; the others take the record's display text of
// the field. A password field going into a password input is read with the view-rights
// override, so the real password is filled even for a user who may not view passwords; into
// any other input it gives the text the user may see.
void ApplyBindingsToForm(const std::vector<ChosenBinding>& chosen, TPwdPassword& record);

// Writes `url` and one binding per chosen field, in order, into the stored form: existing
// bindings are reused in order, new ones added, those left over deleted.
void WriteBindings(const std::vector<ChosenBinding>& chosen, const std::string& url,
                   TAutoFillFieldsList& stored_form);

}  // namespace pelorin
