#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editors/customize_fields/field_records.h"

namespace pelorin {

namespace gui {
class Button;
class Form;
class ListBox;
class ListView;
class TabControl;
}  // namespace gui

// "Customize fields": the field definitions of a folder and its sections, edited as copies. The
// caller fills Fields and the sections list, runs the form (1 OK, 2 Cancel) and on OK reads them
// back; the dialog checks nothing on OK.
struct TCustomizeFieldsDialog {
  ~TCustomizeFieldsDialog();

  std::unique_ptr<gui::Form> Form;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::TabControl* Tabs = nullptr;
  gui::ListView* FieldsList = nullptr;
  gui::ListBox* SectionsList = nullptr;
  // Add..., Edit..., Delete, Up, Down of each page.
  std::vector<gui::Button*> FieldButtons;
  std::vector<gui::Button*> SectionButtons;
  TPwdFieldRecs Fields;
};

std::unique_ptr<TCustomizeFieldsDialog> ShowCustomizeFields(gui::Form* parent);

// The sections in order, as the list box holds them.
std::vector<std::string> SectionNames(const TCustomizeFieldsDialog& dialog);
void SetSectionNames(TCustomizeFieldsDialog& dialog, const std::vector<std::string>& names);
// After the caller changed Fields: the row count, the selection and the commands' states.
void FieldsChanged(TCustomizeFieldsDialog& dialog, int select_row);
void SortFieldsByGroup(TCustomizeFieldsDialog& dialog);
void UpdateCustomizeFieldsCommands(TCustomizeFieldsDialog& dialog);

// The page commands, as their buttons run them.
void AddField(TCustomizeFieldsDialog& dialog);
void EditField(TCustomizeFieldsDialog& dialog);
void DeleteField(TCustomizeFieldsDialog& dialog);
void AddSection(TCustomizeFieldsDialog& dialog);
void EditSection(TCustomizeFieldsDialog& dialog);
void DeleteSelectedSection(TCustomizeFieldsDialog& dialog);

}  // namespace pelorin
