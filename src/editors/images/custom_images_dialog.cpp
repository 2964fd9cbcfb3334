/*
 * Edits a working list of custom icons shown in a grid, and converts between stored icon bytes,
 * decoded pictures and drawable images. An added icon goes to three places: its picture to the
 * image list, its two stored blocks to Icons and a cell to the grid. Cell positions and Icons
 * positions must stay equal, because deletion uses one number for both. The edited Icons remain in
 * the dialog struct, and nothing here writes them to a database.
 */
#include "editors/images/custom_images_dialog.h"

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/image_grid.h"
#include "gui/dialogs/file_choosers.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/popup_menu.h"
#include "platform/system/system_version.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// A null picture becomes a null image, not a blank one, so callers can still tell that there is
// nothing to show.
gui::Image ToImage(const TIconPicture& picture) {
  if (picture.IsNull()) return gui::Image();
  gui::Image image = gui::Image::Blank(picture.Width, picture.Height);
  for (int32_t y = 0; y < picture.Height; ++y) {
    for (int32_t x = 0; x < picture.Width; ++x) image.SetPixel(x, y, picture.Pixel(x, y));
  }
  return image;
}

// HasAlpha is not set from the image, so a caller that encodes the result has to set it, as
// AddImageFile does.
TIconPicture FromImage(const gui::Image& image) {
  TIconPicture picture;
  picture.Width = image.Width();
  picture.Height = image.Height();
  picture.Pixels.resize(static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height));
  for (int32_t y = 0; y < picture.Height; ++y) {
    for (int32_t x = 0; x < picture.Width; ++x) {
      picture.Pixels[static_cast<size_t>(y * picture.Width + x)] = image.Pixel(x, y);
    }
  }
  return picture;
}

gui::Button* AddButton(gui::Form& form, const std::string& caption, int top) {
  gui::Button* button = gui::NewButton(form, caption);
  button->SetBounds(288, top, 95, 23);
  return button;
}

}  // namespace

// Turns any decoding error into a null picture, so a damaged block does not throw at callers that
// only want to draw it.
TIconPicture DecodeStoredIcon(const std::string& block) {
  try {
    return ReadIconData(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()), 32,
                        "");
  } catch (const std::exception&) {
    return TIconPicture();
  }
}

gui::Image StoredIconImage(const std::string& block) { return ToImage(DecodeStoredIcon(block)); }

std::unique_ptr<TCustomImagesDialog> ShowCustomImages(gui::Form* parent) {
  auto dialog = std::make_unique<TCustomImagesDialog>();
  // The handlers below capture the struct, not the local unique_ptr, and so stay valid after the
  // function returns, for as long as the struct lives.
  TCustomImagesDialog& d = *dialog;
  d.Form = gui::NewDialogForm(parent, "Custom images", 390, 294);
  gui::Form& form = *d.Form;
  d.Images = gui::NewImageList(form, 16, 16);
  d.ImagesList = gui::NewImageGrid(form, true);
  d.ImagesList->SetBounds(8, 8, 273, 294 - 16);
  d.ImagesList->SetColor(gui::kColorWindow);
  d.ImagesList->SetImages(d.Images);
  d.ImagesList->SetCellSize(16 + 8, 16 + 8);
  d.AddButton = AddButton(form, "Add...", 8);
  d.CopyFromButton = AddButton(form, "Copy from >", 36);
  d.DeleteButton = AddButton(form, "Delete", 64);
  d.OkButton = AddButton(form, "OK", 235);
  d.OkButton->SetModalResultOnClick(gui::kModalOk);
  form.SetDefaultButton(d.OkButton);
  d.CancelButton = AddButton(form, "Cancel", 263);
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);
  // Nothing is selected in the new grid; from here on the selection handler keeps the button in
  // step.
  d.DeleteButton->SetEnabled(false);
  d.ImagesList->OnSelectionChange = [&d](gui::ImageGrid& grid) {
    d.DeleteButton->SetEnabled(!grid.SelectedCells().empty());
  };
  d.AddButton->OnClick = [&d](gui::Control&) { AddImagesClick(d); };
  d.DeleteButton->OnClick = [&d](gui::Control&) { DeleteSelectedImages(d); };
  d.CopyFromMenu = gui::NewPopupMenu(form);
  d.CopyFromButton->OnClick = [&d](gui::Control& button) {
    // Opens the menu at the button's lower left corner. No entries are added to it in this
    // function.
    d.CopyFromMenu->Popup(gui::ClientToScreen(button, gui::Point{0, button.Height()}));
  };
  PrepareDialog(form, true);
  return dialog;
}

void AddCustomImage(TCustomImagesDialog& d, const std::string& block1, const std::string& block2) {
  // Only the first block is decoded for display; the second is merely stored. The image goes in
  // first because the cell needs the index that Add returns.
  const int image = d.Images->Add(StoredIconImage(block1));
  d.Icons.Add(block1, block2, nullptr);
  const int cell = d.ImagesList->AddCell(image);
  d.ImagesList->SetCurrentCell(cell);
}

void AddImageFile(TCustomImagesDialog& d, const std::string& file_name) {
  const size_t dot = file_name.find_last_of('.');
  // The extension keeps its dot and is lowercased, so "A.ICO" matches ".ico". A name without a dot
  // gives an empty extension and adds nothing.
  const std::string ext = dot == std::string::npos ? "" : AnsiLowerCase(file_name.substr(dot));
  if (ext == ".ico") {
    // The first variant is the one this system shows; the second the 24-bit one, or the
    // 32-bit one again when the file has none.
    const TIconPicture first = LoadIconFile(file_name, IsWinXPOrLater ? 32 : 24);
    TIconPicture second;
    try {
      second = LoadIconFile(file_name, 24);
    } catch (const Exception&) {
      second = first;
    }
    AddCustomImage(d, EncodeIconFile(first), EncodeIconFile(second));
  } else if (ext == ".bmp") {
    const gui::Image bitmap = gui::Image::FromFile(file_name);
    if (bitmap.IsNull() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
      throw Exception(FormatText(kCannotLoadImage, {file_name}));
    }
    // Stretching comes first, so the transparent colour is sampled from the 16 x 16 result, where
    // row 15 is the bottom one.
    TIconPicture picture = StretchPicture(FromImage(bitmap), 16, 16);
    // The colour of the bottom-left pixel is the transparent one.
    const uint32_t transparent = picture.Pixel(0, 15) | 0xFF000000u;
    // Alpha is forced to FF on both sides so that only the colour is compared. With FF00FF as the
    // transparent colour, 0x00FF00FF becomes 0, while 0x00123456 becomes 0xFF123456.
    for (uint32_t& p : picture.Pixels) {
      p = (p | 0xFF000000u) == transparent ? 0 : (p | 0xFF000000u);
    }
    // Selects the 24-bit encoding, which has no alpha byte; the pixels set to 0 above survive as
    // set bits in the mask.
    picture.HasAlpha = false;
    const std::string block = EncodeIconFile(picture);
    AddCustomImage(d, block, block);
  }
}

void AddImagesClick(TCustomImagesDialog& d) {
  gui::OpenFileRequest request;
  request.title = "Open image";
  request.filter = "Icons (*.ico)|*.ico|Bitmaps (*.bmp)|*.bmp";
  request.multi_select = true;
  const std::vector<std::string> files = gui::RunOpenFileDialog(d.Form.get(), request);
  BusyScope busy;
  // Each file has its own try, so a bad one neither undoes the files added before it nor stops
  // those after it.
  for (const std::string& file : files) {
    try {
      AddImageFile(d, file);
    } catch (const std::exception&) {
      ShowError("");
    }
  }
}

void DeleteSelectedImages(TCustomImagesDialog& d) {
  const std::vector<int> cells = d.ImagesList->SelectedCells();
  // From the bottom: entry i stays matched to icon i while the later ones go.
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    d.ImagesList->DeleteCell(*it);
    d.Icons.Delete(*it);
  }
  d.DeleteButton->SetEnabled(!d.ImagesList->SelectedCells().empty());
}

void CopyImagesFrom(TCustomImagesDialog& d, TPwdBase& source) {
  BusyScope busy;
  const TIconList& icons = source.Icons();
  for (int32_t i = 0; i < icons.GetCount(); ++i) {
    // A negative result means the icon was not taken over, so it gets no cell. Otherwise the new
    // cell matches position at only because icon and cell are both appended.
    const int32_t at = d.Icons.CopyIcon(icons, i);
    if (at < 0) continue;
    const int image = d.Images->Add(StoredIconImage(d.Icons.GetIcon1(at)));
    d.ImagesList->AddCell(image);
  }
}

}  // namespace pelorin
