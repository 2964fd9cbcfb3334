/*
 * Runs the password generator dialog and keeps its choices between uses. ShowPasswordGenerator
 * builds the controls, attaches the handlers, loads the settings while Loading is set and makes a
 * first password. After that, a change of a parameter goes through RegenerateIfShown to Generate,
 * which reads the controls and calls GeneratePassword. When the form is destroyed, SaveSettings
 * writes the choices, with the template list reordered by TemplateHistoryToStore.
 */
#include "editors/password_generator_dialog.h"

#include <algorithm>

#include "crypto/exception.h"
#include "crypto/secure_wipe.h"
#include "editors/password_generator.h"
#include "editors/secret_copy.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// The two templates of a history that was never saved: "PW" followed by one character of
// each set, and two upper-case letters, a digit and two special characters.
constexpr const char kDefaultTemplate1[] = "\"PW\"Aa$C9";
constexpr const char kDefaultTemplate2[] = "AA9$$";

// A stored count above this is damaged; the history never grows by more than one entry per
// use, so the cap keeps every real history and keeps a junk count from hanging the dialog.
constexpr int32_t kMaxTemplateHistory = 1000;

// The class check boxes carry the tags 10 to 13, and NoClassChosen looks only at children tagged
// from here up.
constexpr intptr_t kFirstClassTag = 10;

// Text that is not a number counts as 0.
int32_t LengthFromText(const std::string& text) { return ParseDecimalInt32(text).value_or(0); }

// An empty, non-numeric, zero or negative length disables the button. RegenerateIfShown reads that
// state, so the last password stays on show while the length field is being retyped.
void UpdateGenerateEnabled(TPwdGeneratorDialog& d) {
  d.GenerateButton->SetEnabled(LengthFromText(d.LengthEdit->Text()) > 0);
}

// A change of the parameters makes a new password at once, once the user sees the dialog.
void RegenerateIfShown(TPwdGeneratorDialog& d) {
  if (!d.Loading && d.Form->Visible() && d.GenerateButton->Enabled()) {
    d.Generate();
  }
}

// The class check boxes take the width of their column, so that their captions fit in any
// interface font (the scaling of the dialog widens them with the font).
gui::CheckBox* NewClassCheck(gui::Control& parent, const std::string& caption, int left, int top,
                             int width, intptr_t tag) {
  gui::CheckBox* box = gui::NewCheckBox(parent, caption);
  box->SetBounds(left, top, width, 17);
  box->SetTag(tag);
  return box;
}

gui::Label* NewAutoLabel(gui::Control& parent, const std::string& caption, int left, int top) {
  gui::Label* label = gui::NewLabel(parent, caption);
  label->SetAutoSize(true);
  label->SetPosition(left, top);
  return label;
}

gui::Edit* NewWindowEdit(gui::Control& parent, int left, int top, int width) {
  gui::Edit* edit = gui::NewEdit(parent);
  edit->SetBounds(left, top, width, 21);
  edit->SetColor(gui::kColorWindow);
  return edit;
}

// The locals start with the defaults, so the controls are filled sensibly even when the settings
// group does not open.
void LoadSettings(TPwdGeneratorDialog& d) {
  std::string length = "8";
  bool lower = true;
  bool upper = true;
  bool digits = true;
  bool special = false;
  std::string custom;
  std::string exclude;
  std::string template_text;
  std::vector<std::string> history;
  int32_t count = -1;
  if (SettingsGroup group(false); group) {
    SettingsStore& s = AppSettings();
    length = s.ReadString(kPwdGeneratorSection, "Length", length);
    lower = s.ReadBool(kPwdGeneratorSection, "LowerCase", lower);
    upper = s.ReadBool(kPwdGeneratorSection, "UpperCase", upper);
    digits = s.ReadBool(kPwdGeneratorSection, "Digits", digits);
    special = s.ReadBool(kPwdGeneratorSection, "Special", special);
    custom = s.ReadString(kPwdGeneratorSection, "CustomChars", "");
    exclude = s.ReadString(kPwdGeneratorSection, "ExcludeChars", "");
    count = s.ReadInteger(kPwdGeneratorSection, "TemplatesCount", -1);
    // A count of 0 or below reads no entries, and the cap bounds a count that is too large.
    for (int32_t i = 0; i < std::min(count, kMaxTemplateHistory); ++i) {
      history.push_back(s.ReadString(kPwdGeneratorSection, "Template" + std::to_string(i), ""));
    }
    template_text = s.ReadString(kPwdGeneratorSection, "Template", "");
  }
  // The value -1 means that no count was read, either because none is stored or because the group
  // did not open. A stored 0 is a real, empty history and does not bring the default templates
  // back.
  if (count == -1) {
    history = {kDefaultTemplate1, kDefaultTemplate2};
  }

  d.LengthEdit->SetText(length);
  d.LowerCaseCheck->SetChecked(lower);
  d.UpperCaseCheck->SetChecked(upper);
  d.DigitsCheck->SetChecked(digits);
  d.SpecialCheck->SetChecked(special);
  d.CustomCharsEdit->SetText(custom);
  d.ExcludeCharsEdit->SetText(exclude);
  d.TemplateCombo->Clear();
  for (const std::string& entry : history) {
    d.TemplateCombo->Add(entry);
  }
  d.TemplateCombo->SetText(template_text);
}

// Reads the choices from the controls, so it has to run while they still exist. The modal result
// is not looked at: the choices are stored after Cancel as well as after OK.
void SaveSettings(TPwdGeneratorDialog& d) {
  std::vector<std::string> history;
  for (int i = 0; i < d.TemplateCombo->Count(); ++i) {
    history.push_back(d.TemplateCombo->ItemText(i));
  }
  const std::string template_text = d.TemplateCombo->Text();
  const std::vector<std::string> stored = TemplateHistoryToStore(std::move(history), template_text);
  // The group is inside the try: the store writes its changes when the group closes, and a
  // failure there is as unimportant as one during the writes.
  try {
    SettingsGroup group(true);
    if (!group) {
      return;
    }
    SettingsStore& s = AppSettings();
    s.WriteString(kPwdGeneratorSection, "Length", d.LengthEdit->Text());
    s.WriteBool(kPwdGeneratorSection, "LowerCase", d.LowerCaseCheck->Checked());
    s.WriteBool(kPwdGeneratorSection, "UpperCase", d.UpperCaseCheck->Checked());
    s.WriteBool(kPwdGeneratorSection, "Digits", d.DigitsCheck->Checked());
    s.WriteBool(kPwdGeneratorSection, "Special", d.SpecialCheck->Checked());
    s.WriteString(kPwdGeneratorSection, "CustomChars", d.CustomCharsEdit->Text());
    s.WriteString(kPwdGeneratorSection, "ExcludeChars", d.ExcludeCharsEdit->Text());
    // LoadSettings reads as many numbered entries as this count says, so the count and the loop
    // below must both come from the same list. A count of 2 goes with Template0 and Template1,
    // while the key without a number holds the text of the field.
    s.WriteInteger(kPwdGeneratorSection, "TemplatesCount", static_cast<int32_t>(stored.size()));
    s.WriteString(kPwdGeneratorSection, "Template", template_text);
    for (size_t i = 0; i < stored.size(); ++i) {
      s.WriteString(kPwdGeneratorSection, "Template" + std::to_string(i), stored[i]);
    }
  } catch (const Exception&) {
    // The dialog's choices are a convenience: a store that fails while they are written is not
    // reported, like one that does not open for writing.
  }
}

// Creates the controls and stores their pointers in the dialog object. WireHandlers and
// LoadSettings use those pointers unchecked, so this has to run first.
void Build(TPwdGeneratorDialog& d, gui::Form* parent) {
  d.Form = gui::NewDialogForm(parent, LoadResString("Password generator"), 461, 290);
  gui::Form& form = *d.Form;
  form.SetName("PwdGeneratorForm");
  form.SetFont(gui::FontSpec{"", 14});

  d.CharSetGroup = gui::NewGroupBox(form, LoadResString("Password character set"));
  d.CharSetGroup->SetName("CharSetGroup");
  d.CharSetGroup->SetBounds(8, 4, 445, 161);
  gui::GroupBox& set = *d.CharSetGroup;
  d.LowerCaseCheck =
      NewClassCheck(set, LoadResString("Lower case letters (a-z)"), 12, 20, 196, kFirstClassTag);
  d.LowerCaseCheck->SetName("LowerCaseCheck");
  d.UpperCaseCheck = NewClassCheck(set, LoadResString("Upper case letters (A-Z)"), 12, 40, 196,
                                   kFirstClassTag + 1);
  d.UpperCaseCheck->SetName("UpperCaseCheck");
  d.DigitsCheck =
      NewClassCheck(set, LoadResString("Digits (0-9)"), 216, 20, 217, kFirstClassTag + 2);
  d.DigitsCheck->SetName("DigitsCheck");
  d.SpecialCheck = NewClassCheck(set, LoadResString("Special symbols ($,%,!,@, ...)"), 216, 40, 217,
                                 kFirstClassTag + 3);
  d.SpecialCheck->SetName("SpecialCheck");
  d.CustomCharsLabel = NewAutoLabel(set, LoadResString("Custom characters:"), 12, 71);
  d.CustomCharsEdit = NewWindowEdit(set, 216, 68, 217);
  d.CustomCharsEdit->SetName("CustomCharsEdit");
  d.ExcludeCharsLabel = NewAutoLabel(set, LoadResString("Exclude characters:"), 12, 99);
  d.ExcludeCharsEdit = NewWindowEdit(set, 216, 96, 217);
  d.ExcludeCharsEdit->SetName("ExcludeCharsEdit");
  d.TemplateLabel = NewAutoLabel(set, LoadResString("Password template:"), 12, 127);
  d.TemplateCombo = gui::NewComboBox(set, true);
  d.TemplateCombo->SetName("TemplateCombo");
  d.TemplateCombo->SetBounds(216, 124, 217, 21);
  d.TemplateCombo->SetColor(gui::kColorWindow);

  d.PasswordGroup = gui::NewGroupBox(form, LoadResString("Password"));
  d.PasswordGroup->SetName("PasswordGroup");
  d.PasswordGroup->SetBounds(8, 168, 445, 83);
  gui::GroupBox& pwd = *d.PasswordGroup;
  d.LengthLabel = NewAutoLabel(pwd, LoadResString("Length:"), 12, 24);
  d.LengthEdit = NewWindowEdit(pwd, 92, 20, 45);
  d.LengthEdit->SetName("LengthEdit");
  // Three characters are enough for the upper limit of 999 that the up-down control gets below.
  d.LengthEdit->SetMaxLength(3);
  d.LengthUpDown =
      NewUpDown(pwd, up_down::kSetBuddyInt | up_down::kAlignRight | up_down::kArrowKeys);
  d.LengthUpDown->SetName("LengthUpDown");
  d.LengthUpDown->SetMin(1);
  d.LengthUpDown->SetMax(999);
  d.LengthUpDown->SetBuddy(d.LengthEdit);
  d.PasswordLabel = NewAutoLabel(pwd, LoadResString("Password:"), 12, 52);
  d.PasswordEdit = NewWindowEdit(pwd, 92, 48, 249);
  d.PasswordEdit->SetName("PasswordEdit");
  CopyThroughOnePasteClipboard(*d.PasswordEdit);
  d.GenerateButton = gui::NewButton(pwd, LoadResString("Generate"));
  d.GenerateButton->SetName("GenerateButton");
  d.GenerateButton->SetBounds(344, 47, 89, 23);

  d.OkButton = gui::NewButton(form, LoadResString("OK"));
  d.OkButton->SetName("OkButton");
  d.OkButton->SetBounds(296, 260, 75, 23);
  d.OkButton->SetModalResultOnClick(gui::kModalOk);
  d.CancelButton = gui::NewButton(form, LoadResString("Cancel"));
  d.CancelButton->SetName("CancelButton");
  d.CancelButton->SetBounds(379, 260, 75, 23);
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetDefaultButton(d.OkButton);
  form.SetCancelButton(d.CancelButton);
  form.SetActiveControl(d.PasswordEdit);
}

// The handlers keep a plain pointer to the dialog object, which must therefore stay at its address
// for as long as the form can call them. ShowPasswordGenerator creates it on the heap, and
// returning the unique_ptr does not move it.
void WireHandlers(TPwdGeneratorDialog& d) {
  TPwdGeneratorDialog* raw = &d;
  for (gui::CheckBox* box : {d.LowerCaseCheck, d.UpperCaseCheck, d.DigitsCheck, d.SpecialCheck}) {
    box->OnClick = [raw](gui::Control& sender) {
      // The user cannot leave the generator without characters.
      if (raw->NoClassChosen() && raw->CustomCharsEdit->Text().empty()) {
        // The box just clicked is the one turned back on, so the last class cannot be switched off
        // while the custom field is empty.
        static_cast<gui::CheckBox&>(sender).SetChecked(true);
      }
      RegenerateIfShown(*raw);
    };
  }
  // Shared by the custom, exclude and template fields. The Loading test keeps the fallback below
  // from changing check boxes while LoadSettings is still filling the fields.
  auto on_text = [raw](gui::Control&) {
    if (raw->Loading) {
      return;
    }
    // Clearing the custom characters with no class checked would leave nothing to draw from, so
    // the lower-case class is switched on.
    if (raw->NoClassChosen() && raw->CustomCharsEdit->Text().empty()) {
      raw->LowerCaseCheck->SetChecked(true);
    }
    RegenerateIfShown(*raw);
  };
  d.CustomCharsEdit->OnChange = on_text;
  d.ExcludeCharsEdit->OnChange = on_text;
  d.TemplateCombo->OnChange = on_text;
  d.LengthEdit->OnChange = [raw](gui::Control&) {
    if (raw->Loading) {
      return;
    }
    // Must come before RegenerateIfShown, which takes the enabled state of the button as its sign
    // that the length is usable.
    UpdateGenerateEnabled(*raw);
    RegenerateIfShown(*raw);
  };
  // OK is available only while the field holds some text, so an empty password cannot be accepted
  // with it.
  d.PasswordEdit->OnChange = [raw](gui::Control&) {
    raw->OkButton->SetEnabled(!raw->PasswordEdit->Text().empty());
  };
  d.GenerateButton->OnClick = [raw](gui::Control&) { raw->Generate(); };
  d.Form->OnDestroy = [raw](gui::Form&) { SaveSettings(*raw); };
}

}  // namespace

// The form is destroyed here, in the destructor body, while the other members are still alive: its
// OnDestroy handler calls SaveSettings, which reads the control pointers kept in this object.
TPwdGeneratorDialog::~TPwdGeneratorDialog() { Form.reset(); }

bool TPwdGeneratorDialog::NoClassChosen() const {
  for (size_t i = 0; i < CharSetGroup->ChildCount(); ++i) {
    gui::Control* child = CharSetGroup->Child(i);
    // The kind is tested before the cast, so a child of another type is not treated as a check box
    // even if its tag is in the range.
    if (child->Tag() >= kFirstClassTag && child->Kind() == gui::ControlKind::kCheckBox &&
        static_cast<gui::CheckBox*>(child)->Checked()) {
      return false;
    }
  }
  return true;
}

// Turns the state of the controls into the arguments of GeneratePassword and shows the result. The
// field's own text is not an input, so a password typed by hand is replaced.
void TPwdGeneratorDialog::Generate() {
  const int32_t length = LengthFromText(LengthEdit->Text());
  uint8_t flags = 0;
  if (UpperCaseCheck->Checked()) flags |= kPwdUpperCase;
  if (LowerCaseCheck->Checked()) flags |= kPwdLowerCase;
  if (DigitsCheck->Checked()) flags |= kPwdDigits;
  if (SpecialCheck->Checked()) flags |= kPwdSpecial;
  try {
    const SecureBuffer password = GeneratePassword(length, flags, CustomCharsEdit->Text(),
                                                   ExcludeCharsEdit->Text(), TemplateCombo->Text());
    std::string text(password.view());
    PasswordEdit->SetText(text);
    // A std::string does not wipe its memory when it is freed, so this temporary copy of the
    // password is zeroed once the field has its text.
    SecureZero(text.data(), text.size());
  } catch (const Exception&) {
    // Clears the field, so that a password made from earlier parameters does not stay on show as
    // if it fitted the present ones.
    PasswordEdit->SetText("");
    ShowError("");
  }
}

std::unique_ptr<TPwdGeneratorDialog> ShowPasswordGenerator(gui::Form* parent) {
  auto d = std::make_unique<TPwdGeneratorDialog>();
  Build(*d, parent);
  WireHandlers(*d);
  // The handlers are already attached, so filling the controls can call them. The flag keeps them
  // from making a password for each half-loaded state.
  d->Loading = true;
  LoadSettings(*d);
  d->Loading = false;
  // The length handler returns early while Loading is set, so the state of the button is worked
  // out here, before it is read below.
  UpdateGenerateEnabled(*d);
  d->OkButton->SetEnabled(!d->PasswordEdit->Text().empty());
  if (d->GenerateButton->Enabled()) {
    // Called directly, because RegenerateIfShown does nothing until the form is visible.
    d->Generate();
  }
  PrepareDialog(*d->Form, true);
  return d;
}

// Puts the template in use first and keeps the other entries in their order. From x, y, z, the
// text y gives y, x, z, and a new text w gives w, x, y, z. An empty text leaves the order as it
// was.
std::vector<std::string> TemplateHistoryToStore(std::vector<std::string> history,
                                                std::string_view template_text) {
  // Trimming comes first, so a text of nothing but blanks counts as empty and adds no entry.
  std::string text(TrimAscii(template_text));
  size_t matched = 0;
  if (text.empty()) {
    if (history.empty()) {
      return {};
    }
    // The first entry stands in for the missing text. As matched is still 0, the loop at the end
    // skips it and it is not stored twice.
    text = history[0];
  } else {
    // One comparison decides both whether the text is new and which entry it replaces, so
    // the number of entries stored is always the number of entries written.
    matched = history.size();
    for (size_t i = 0; i < history.size(); ++i) {
      if (SameText(history[i], text)) {
        matched = i;
        break;
      }
    }
    if (matched == history.size()) {
      // The new entry lands at the index that matched already holds, the old size. The copy loop
      // therefore skips it, like an entry that was found.
      history.push_back(text);
    } else {
      history[matched] = text;
    }
  }
  std::vector<std::string> stored;
  stored.reserve(history.size());
  stored.push_back(text);
  for (size_t i = 0; i < history.size(); ++i) {
    // The matched entry already stands at the front, so copying it here would store it a second
    // time.
    if (i != matched) {
      stored.push_back(std::move(history[i]));
    }
  }
  return stored;
}

}  // namespace pelorin
