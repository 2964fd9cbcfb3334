#pragma once

#include <memory>
#include <string>

#include "database/attachments/icon_list.h"
#include "editors/images/icon_file.h"
#include "gui/drawing/image.h"

namespace pelorin {

class TPwdBase;

namespace gui {
class Button;
class Form;
class ImageGrid;
class ImageList;
class PopupMenu;
}  // namespace gui

// "Custom images": edits a database's list of custom record icons on its own copy (Icons).
// Entry i of the list shows icon i of Icons; deleting entries leaves their images in the image
// list, so the remaining entries keep their image indexes.
struct TCustomImagesDialog {
  std::unique_ptr<gui::Form> Form;
  gui::ImageGrid* ImagesList = nullptr;
  gui::Button* AddButton = nullptr;
  gui::Button* DeleteButton = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::ImageList* Images = nullptr;
  gui::Button* CopyFromButton = nullptr;
  TIconList Icons;
  gui::PopupMenu* CopyFromMenu = nullptr;
};

std::unique_ptr<TCustomImagesDialog> ShowCustomImages(gui::Form* parent);

// Adds the icon (its first variant is shown) as a new entry, which becomes the selected one.
void AddCustomImage(TCustomImagesDialog& dialog, const std::string& block1,
                    const std::string& block2);
// Reads an ".ico" or ".bmp" file (other extensions are ignored) and adds it.
void AddImageFile(TCustomImagesDialog& dialog, const std::string& file_name);
// "Add...": the files chosen in the file dialog, each in turn (an error is shown per file).
void AddImagesClick(TCustomImagesDialog& dialog);
// "Delete": every selected entry with its icon.
void DeleteSelectedImages(TCustomImagesDialog& dialog);
// A "Copy from >" entry: the other database's icons that are not here yet (by GUID).
void CopyImagesFrom(TCustomImagesDialog& dialog, TPwdBase& source);

// The picture of a stored icon variant (an ".ico" file's bytes); a null image when unusable.
TIconPicture DecodeStoredIcon(const std::string& block);
// The same as the image the dialogs and the main window show.
gui::Image StoredIconImage(const std::string& block);

}  // namespace pelorin
