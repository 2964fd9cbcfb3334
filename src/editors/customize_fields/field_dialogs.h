#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

namespace gui {
class Button;
class ComboBox;
class Edit;
class Form;
class Label;
class Memo;
}  // namespace gui

// "New field" / "Field properties".
struct TFieldDialog {
  ~TFieldDialog();

  std::unique_ptr<gui::Form> Form;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::Label* TypeLabel = nullptr;
  gui::Edit* NameEdit = nullptr;
  gui::ComboBox* TypeList = nullptr;
  gui::Label* OptionLabel = nullptr;
  gui::ComboBox* OptionList = nullptr;
  gui::Label* SectionLabel = nullptr;
  gui::ComboBox* SectionList = nullptr;
  gui::Memo* DescriptionEdit = nullptr;
  gui::Button* ValuesButton = nullptr;
  gui::Edit* DefaultEdit = nullptr;
  // The stored field's type while a change of it still needs the user's Yes; 0 when none does.
  uint8_t FormerDataType = 0;
  std::string PredefinedValues;
};

std::unique_ptr<TFieldDialog> ShowFieldDialog(gui::Form* parent);

// The chosen data type (0 when none) and option (0 when none).
uint8_t ChosenDataType(const TFieldDialog& dialog);
uint8_t ChosenKind(const TFieldDialog& dialog);
// Selects the type (without the question) and fills the option list for it.
void SelectDataType(TFieldDialog& dialog, uint8_t data_type);
void SelectKind(TFieldDialog& dialog, uint8_t kind);

// "New section" / "Section properties".
struct TSectionDialog {
  ~TSectionDialog();
  std::unique_ptr<gui::Form> Form;
  gui::Edit* NameEdit = nullptr;
};
std::unique_ptr<TSectionDialog> ShowSectionDialog(gui::Form* parent);

// The "%s values" editor of predefined values, one per line.
struct TValuesDialog {
  ~TValuesDialog();
  std::unique_ptr<gui::Form> Form;
  gui::Memo* ValuesEdit = nullptr;
};
std::unique_ptr<TValuesDialog> ShowValuesDialog(gui::Form* parent, const std::string& field_name);

}  // namespace pelorin
