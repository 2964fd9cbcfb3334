#pragma once

#include <memory>

#include "gui/services/editor_services.h"

namespace pelorin {

namespace gui {
class Button;
class GroupBox;
class ImageComboBox;
class Label;
}  // namespace gui

// "Folder properties": the name and the icon of a folder. The caller sets the name edit, the
// folder and its icon number, runs the form and, on OK, applies the name and IconIndex to the
// folder read back from the dialog.
struct TFolderPropertiesDialog : gui::FolderPropertiesCommon {
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::GroupBox* Group = nullptr;
  gui::ImageComboBox* IconCombo = nullptr;
  gui::Label* NameLabel = nullptr;
};

// Builds and prepares the dialog over `parent`; it is not shown.
std::unique_ptr<TFolderPropertiesDialog> ShowFolderProperties(gui::Form* parent);

// OK: a name of blanks only is refused ("Folder name cannot be empty."), the dialog stays.
void FolderPropertiesOkClick(TFolderPropertiesDialog& dialog);
// The message-2024 work: the image picker; a folder deleted meanwhile closes the dialog.
void FolderPropertiesPickIcon(TFolderPropertiesDialog& dialog);

}  // namespace pelorin
