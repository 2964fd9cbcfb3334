#pragma once

#include <memory>
#include <string>

namespace pelorin {

namespace gui {
class Button;
class Form;
class GroupBox;
class Label;
}  // namespace gui

// Asks whether a newly chosen interface font is readable, with a sample text in that font.
// The form ends with 6 for "Yes" and 7 for "No"; any other way of closing counts as "No".
struct TFontChangeConfirmDialog {
  std::unique_ptr<gui::Form> Form;
  gui::GroupBox* SampleGroup = nullptr;
  gui::Label* SampleLabel = nullptr;
  gui::Label* QuestionLabel = nullptr;
  gui::Button* YesButton = nullptr;
  gui::Button* NoButton = nullptr;

  // The sample line in the font of that name.
  void SetSampleFont(const std::string& font_name);
};

std::unique_ptr<TFontChangeConfirmDialog> FontChangeConfirmDialog(gui::Form* parent);

}  // namespace pelorin
