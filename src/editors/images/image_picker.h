#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pelorin {

class TPwdBase;
class TPwdItem;

namespace gui {
class Button;
class Control;
class Form;
class ImageGrid;
}  // namespace gui

// The image picker: the drop-down of an icon box with every icon an item may take.
struct TImagePicker {
  std::unique_ptr<gui::Form> Form;
  gui::ImageGrid* IconList = nullptr;
  gui::Button* CustomizeButton = nullptr;
  int32_t* IconNumber = nullptr;
  TPwdBase* Database = nullptr;
  TPwdItem** Item = nullptr;
};

// Builds the pop-up over `parent`.
std::unique_ptr<TImagePicker> BuildImagePicker(gui::Form* parent);
// Runs the pop-up under the icon box until it closes; icon_number takes the chosen icon
// (unchanged when none was chosen); item may be replaced after a reload or become nullptr
// when the item was deleted by another user. Returns true.
bool PickImage(gui::Control& icon_box, TPwdBase& database, int32_t& icon_number, TPwdItem*& item);

// Fills the cells: the database's custom icons, the default folder image for a folder, the
// built-in record icons; sizes the pop-up for `room` pixels of width and selects the current
// icon's cell.
void FillImagePicker(TImagePicker& picker, int room);
// Takes the selected cell's icon and hides the pop-up.
void ChoosePickedImage(TImagePicker& picker);
// "Customize...": the "Custom images" dialog for the database, applied with the renumbering.
void CustomizeImages(TImagePicker& picker);

// The icon number of a cell's image.
int32_t IconNumberOfImage(int32_t image, bool folder, int32_t custom_base);

}  // namespace pelorin
