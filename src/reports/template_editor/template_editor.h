#pragma once

// The template editor: one template's name, title, the columns of each folder structure, the
// report type, the paper orientation and the row colouring, with a preview through the "Print"
// dialog.

#include <cstdint>
#include <memory>
#include <string>

#include "gui/columns/column_model.h"
#include "gui/columns/columns_editor.h"
#include "reports/columns/structure_folder_list.h"

namespace pelorin {

class TPwdBase;
class TReportTemplate;

namespace gui {
class Button;
class CheckBox;
class ComboBox;
class Edit;
class Form;
class GroupBox;
class Label;
class Panel;
class PrintDialog;
class RadioButton;
class TabControl;
}  // namespace gui

// Pages of the editor.
inline constexpr int kTemplatePageGeneral = 0;
inline constexpr int kTemplatePageLayout = 1;

struct TReportTemplateEditor {
  ~TReportTemplateEditor();

  std::unique_ptr<gui::Form> Form;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::TabControl* Pages = nullptr;
  gui::Label* ColumnsLabel = nullptr;
  gui::Label* TitleLabel = nullptr;
  gui::Edit* TitleEdit = nullptr;
  gui::GroupBox* OrientationGroup = nullptr;
  gui::RadioButton* PortraitRadio = nullptr;
  gui::RadioButton* LandscapeRadio = nullptr;
  gui::Label* TypeLabel = nullptr;
  // 0 "List of records", 1 "Card (form)".
  gui::ComboBox* TypeList = nullptr;
  gui::Label* NameLabel = nullptr;
  gui::Edit* NameEdit = nullptr;
  gui::Button* PreviewButton = nullptr;
  gui::Label* FolderLabel = nullptr;
  TStructureFolderList Folders;
  gui::Panel* EditorPanel = nullptr;
  gui::CheckBox* AlternateCheck = nullptr;
  bool Shown = false;
  std::unique_ptr<TColumnsEditor> Editor;
  // The main window's current database; none for a template with a fixed column set.
  TPwdBase* Database = nullptr;
  // The working column sets.
  std::unique_ptr<TzqColListCollection> Columns;
  // The width of a character of the record list's font, for widths in characters.
  TColumnCharWidth CharWidth;
  TReportTemplate* Template = nullptr;
  gui::PrintDialog* PrintDialog = nullptr;
};

// Builds and prepares the editor over `parent`, not shown: the caller sets Template (and
// PrintDialog) and runs Form modally. Its first showing fills it from the template.
std::unique_ptr<TReportTemplateEditor> ShowReportTemplateEditor(gui::Form* parent);

// Fills the controls and the working column sets from Template (once; the form's first showing
// calls it).
void FillTemplateEditor(TReportTemplateEditor& editor);

// Checks the name (not empty, none of \ / : " ? * > < |), then writes the editor's contents
// into `target`: the column sets, the name (a predefined template takes it as its display name
// and keeps its file name), title, orientation, report type and row colouring. False, with the
// message shown and the focus on the name, when the name is refused; a duplicate name throws
// SetTemplateName's error.
[[nodiscard]] bool ApplyTemplateEditor(TReportTemplateEditor& editor, TReportTemplate& target);

}  // namespace pelorin
