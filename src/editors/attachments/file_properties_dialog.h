#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_time/date_time.h"

namespace pelorin {

namespace gui {
class Button;
class Edit;
class Form;
class GroupBox;
class Label;
class Memo;
class PaintBox;
}  // namespace gui

// The "File properties" dialog of one attachment: its type icon, name, sizes, file times and
// its description, which the user may edit.
struct TFilePropertiesDialog {
  std::unique_ptr<gui::Form> Form;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::GroupBox* Group = nullptr;
  gui::PaintBox* IconArea = nullptr;
  gui::Label* SizeLabel = nullptr;
  gui::Edit* NameField = nullptr;
  gui::Edit* SizeField = nullptr;
  gui::Label* StoredSizeLabel = nullptr;
  gui::Edit* StoredSizeField = nullptr;
  gui::Label* CreatedLabel = nullptr;
  gui::Edit* CreatedField = nullptr;
  gui::Edit* ModifiedField = nullptr;
  gui::Label* ModifiedLabel = nullptr;
  gui::Memo* DescriptionEdit = nullptr;
  gui::Label* DescriptionLabel = nullptr;
  // The file type's icon in the large file-type image list.
  int32_t IconIndex = 0;
};

std::unique_ptr<TFilePropertiesDialog> BuildFilePropertiesDialog(gui::Form* parent);

// "-" when the time is 0; otherwise the local date and time as the user's settings write it.
std::string FileTimeToDisplayText(FileTime time);

}  // namespace pelorin
