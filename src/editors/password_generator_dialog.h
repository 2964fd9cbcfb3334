#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class TUpDown;

namespace gui {
class Button;
class CheckBox;
class ComboBox;
class Edit;
class Form;
class GroupBox;
class Label;
}  // namespace gui

// Settings section of the dialog.
inline constexpr const char kPwdGeneratorSection[] = "PwdGenerator";

// The "Password generator" dialog: the parameters of GeneratePassword, the password made from
// them and a history of templates. Its parameters and history are read from the settings
// section "PwdGenerator" when it is built and written back when its form is freed (after OK
// and after Cancel alike).
struct TPwdGeneratorDialog {
  std::unique_ptr<gui::Form> Form;
  gui::GroupBox* CharSetGroup = nullptr;
  // The class check boxes carry the tags 10 to 13.
  gui::CheckBox* LowerCaseCheck = nullptr;
  gui::CheckBox* UpperCaseCheck = nullptr;
  gui::CheckBox* DigitsCheck = nullptr;
  gui::CheckBox* SpecialCheck = nullptr;
  gui::Edit* CustomCharsEdit = nullptr;
  gui::Label* CustomCharsLabel = nullptr;
  gui::GroupBox* PasswordGroup = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::Edit* PasswordEdit = nullptr;
  gui::Button* GenerateButton = nullptr;
  gui::Label* PasswordLabel = nullptr;
  gui::Label* LengthLabel = nullptr;
  gui::Edit* LengthEdit = nullptr;
  gui::Edit* ExcludeCharsEdit = nullptr;
  gui::Label* ExcludeCharsLabel = nullptr;
  gui::ComboBox* TemplateCombo = nullptr;
  gui::Label* TemplateLabel = nullptr;
  TUpDown* LengthUpDown = nullptr;
  // True while the settings are put into the controls: nothing is generated then.
  bool Loading = false;

  TPwdGeneratorDialog() = default;
  // Frees the form (which saves the settings) unless the caller did.
  ~TPwdGeneratorDialog();
  TPwdGeneratorDialog(const TPwdGeneratorDialog&) = delete;
  TPwdGeneratorDialog& operator=(const TPwdGeneratorDialog&) = delete;

  // What the Generate button does: a password from the controls into the password edit, or an
  // empty password edit and the error box when the parameters make none.
  void Generate();
  // No child of the character-set group with a tag of 10 or more is checked.
  bool NoClassChosen() const;
};

// Builds the dialog over `parent` (nullptr: over the application), loads the settings,
// generates a first password when Generate is enabled and prepares the dialog; it is not shown.
// The caller runs the form modally (1 OK, 2 Cancel), takes the password edit's text on OK and
// frees the dialog.
std::unique_ptr<TPwdGeneratorDialog> ShowPasswordGenerator(gui::Form* parent);

// The template history as the dialog stores it, given the history of the combo box and the
// template text: the trimmed text first (the first entry when the text is blank), then the
// other entries in order. A text that the history holds with any case takes that entry's place;
// a new one is added. The result has one entry per stored entry.
std::vector<std::string> TemplateHistoryToStore(std::vector<std::string> history,
                                                std::string_view template_text);

}  // namespace pelorin
