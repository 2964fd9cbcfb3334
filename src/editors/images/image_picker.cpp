/*
 * Shows a borderless grid of icons below an icon box and writes the chosen icon's number into the
 * caller's variable. PickImage points the pop-up at the caller's variables, fills the grid and
 * runs it; a chosen cell goes through ChoosePickedImage. Two numberings meet here: cells hold
 * indexes into the application's image list, while items hold icon numbers, so the mapping in
 * FillImagePicker and the one in IconNumberOfImage must stay inverse. CustomizeImages replaces the
 * database's icon list under a lock, then moves the items, the pending number and the grid to the
 * new numbering.
 */
#include "editors/images/image_picker.h"

#include <algorithm>

#include "crypto/exception.h"
#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "editors/images/custom_images_dialog.h"
#include "editors/images/icon_renumbering.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/image_grid.h"
#include "gui/controls/paint_box.h"
#include "gui/desktop/screen.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/forms/popup_run.h"
#include "gui/menus_keys/popup_menu.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/interface_font.h"

namespace pelorin {

namespace {

constexpr int kMaxColumns = 11;
constexpr int kMaxRows = 10;
constexpr int kFrame = 3;

gui::ShellServices* Shell() { return gui::Services().shell; }

gui::ImageList* AppImages() { return Shell() != nullptr ? Shell()->AppImages() : nullptr; }

// A null item counts as a record; CustomizeImages can leave it null after a reload.
bool IsFolderItem(const TImagePicker& p) { return *p.Item != nullptr && (*p.Item)->IsFolder(); }

double Scale(double value) { return value > 0 ? value : 1.0; }

// The order of the GUIDs matters: comparing two of these lists reveals added, removed and
// reordered icons alike.
std::vector<TGuid> IconGuids(const TIconList& icons) {
  std::vector<TGuid> guids;
  for (int32_t i = 0; i < icons.GetCount(); ++i) guids.push_back(*icons.GuidOf(i));
  return guids;
}

}  // namespace

// Image 1 is the default folder picture and becomes number 0, but only for a folder. Custom images
// have to start at or above BuiltInIconCount, or the second test would take them for built-in
// ones. With a custom_base of 40, image 42 gives 42 - 40 + 23 = 25.
int32_t IconNumberOfImage(int32_t image, bool folder, int32_t custom_base) {
  if (folder && image == 1) return 0;
  if (image < gui::BuiltInIconCount) return image - gui::FirstRecordIconIndex + 1;
  return image - custom_base + kFirstCustomIcon;
}

// The handlers capture a reference to the heap object, which stays valid when the unique_ptr is
// returned. Database, IconNumber and Item are still null here and must be set before the grid is
// filled or a handler runs.
std::unique_ptr<TImagePicker> BuildImagePicker(gui::Form* parent) {
  auto picker = std::make_unique<TImagePicker>();
  TImagePicker& p = *picker;
  p.Form = gui::NewForm(parent, "SelectImgForm");
  p.Form->SetBorderStyle(gui::BorderStyle::kNone);
  p.Form->SetClientSize(291, 182);
  p.Form->SetColor(gui::kColorWindow);
  gui::PaintBox* frame = gui::NewPaintBox(*p.Form);
  frame->SetAlign(gui::Align::kClient);
  frame->OnPaint = [](gui::PaintBox& box, gui::Canvas& canvas) {
    canvas.FrameRect(gui::Rect::FromBounds(0, 0, box.Width(), box.Height()), gui::Rgb(0, 0, 0));
  };
  p.IconList = gui::NewImageGrid(*p.Form, false);
  p.IconList->SetPosition(kFrame, kFrame);
  p.IconList->SetBorder(false);
  p.IconList->SetColor(gui::kColorWindow);
  p.IconList->OnChoose = [&p](gui::ImageGrid&) { ChoosePickedImage(p); };
  p.CustomizeButton = gui::NewButton(*p.Form, "Customize...");
  p.CustomizeButton->SetSize(95, 23);
  // The dialog takes the foreground, which would end the pop-up: it is hidden meanwhile and
  // shows the changed icons again afterwards.
  p.CustomizeButton->OnClick = [&p](gui::Control&) {
    gui::WithPopupSuspended(*p.Form, p.IconList, [&p] { CustomizeImages(p); });
  };
  // Tab (0x09) moves the focus back to the grid; zeroing the key marks it as used.
  p.CustomizeButton->OnKeyDown = [&p](gui::Control&, int& key, gui::ShiftState) {
    if (key == 0x09) {
      p.IconList->SetFocus();
      key = 0;
    }
  };
  return picker;
}

void FillImagePicker(TImagePicker& p, int room) {
  p.IconList->Clear();
  gui::ImageList* images = AppImages();
  p.IconList->SetImages(images);
  const gui::Size image = images != nullptr ? images->ImageSize() : gui::Size{16, 16};
  const int cell = image.width + 8;
  p.IconList->SetCellSize(cell, image.height + 8);
  // At least one column is kept even when the icon box sits at the right edge of the screen. With
  // 16-pixel images a cell is 24 wide, so a room of 200 gives 8 columns and a width of 196.
  const int columns = std::clamp(room / cell, 1, kMaxColumns);
  int width = columns * cell + 4;
  const bool folder = IsFolderItem(p);
  const int32_t customs = p.Database->Icons().GetCount();
  const int32_t cells = customs + gui::kBuiltInRecordIcons + (folder ? 1 : 0);
  // Rounds up, so a partly filled last row counts: 28 cells in 8 columns need 35 / 8 = 4 rows.
  int rows = (cells + columns - 1) / columns;
  const bool scrolls = rows > kMaxRows;
  if (scrolls) {
    rows = kMaxRows;
    width += gui::ImageGrid::ScrollBarWidth();
  }
  p.IconList->SetVerticalScrollBar(scrolls);
  const int height = rows * (image.height + 8) + 8;
  p.IconList->SetSize(width, height);
  const int client_width = p.IconList->Left() + width + kFrame;
  // The right margin is 8 pixels times the interface scale, rounded by the added 0.5: a scale of
  // 1.5 gives 12.
  p.CustomizeButton->SetPosition(
      client_width - p.CustomizeButton->Width() -
          static_cast<int>(8 * Scale(InterfaceFontRunState().UiScaleX) + 0.5),
      p.IconList->Top() + height);
  p.Form->SetClientSize(client_width,
                        p.CustomizeButton->Top() + p.CustomizeButton->Height() +
                            static_cast<int>(8 * Scale(InterfaceFontRunState().UiScaleY) + 0.5));
  const int32_t base = p.Database->CustomIconBase();
  for (int32_t i = 0; i < customs; ++i) p.IconList->AddCell(base + i);
  if (folder) p.IconList->AddCell(1);
  for (int32_t i = gui::FirstRecordIconIndex; i < gui::BuiltInIconCount; ++i)
    p.IconList->AddCell(i);
  // The cell of the current icon.
  int32_t current = 0;
  const int32_t icon = *p.IconNumber;
  if (folder && icon == 0) {
    current = 1;
  } else {
    // The reverse of IconNumberOfImage. A record's icon 0 selects the same cell as icon 1. For a
    // custom icon, 25 gives m = 24, and with a base of 40 and 22 built-in record icons the image
    // is 40 - 22 + 24 = 42.
    const int32_t m = icon == 0 ? 0 : icon - 1;
    current = m < gui::kBuiltInRecordIcons ? gui::FirstRecordIconIndex + m
                                           : base - gui::kBuiltInRecordIcons + m;
  }
  for (int i = 0; i < p.IconList->CellCount(); ++i) {
    if (p.IconList->CellImage(i) == current) {
      p.IconList->SetCurrentCell(i);
      p.IconList->EnsureVisible(i);
      break;
    }
  }
}

// Without a current cell the pop-up stays open and the number is left alone.
void ChoosePickedImage(TImagePicker& p) {
  const int cell = p.IconList->CurrentCell();
  if (cell < 0) return;
  *p.IconNumber =
      IconNumberOfImage(p.IconList->CellImage(cell), IsFolderItem(p), p.Database->CustomIconBase());
  p.Form->SetModalResult(gui::kModalOk);
  p.Form->Hide();
}

// The result is true whether or not an icon was picked, so callers must look at icon_number and
// item. A customization can renumber icon_number even when no cell is chosen afterwards.
bool PickImage(gui::Control& icon_box, TPwdBase& database, int32_t& icon_number, TPwdItem*& item) {
  std::unique_ptr<TImagePicker> picker = BuildImagePicker(icon_box.ParentForm());
  TImagePicker& p = *picker;
  p.Database = &database;
  p.IconNumber = &icon_number;
  p.Item = &item;
  PrepareDialog(*p.Form, true);
  const gui::Point corner = gui::ClientToScreen(icon_box, gui::Point{0, icon_box.Height()});
  p.CustomizeButton->SetEnabled(database.HasRight("A", true));
  const gui::Rect area = gui::WorkAreaAt(corner);
  FillImagePicker(p, area.right - corner.x - 4);
  (void)gui::RunPopup(*p.Form, corner, p.IconList);
  // The pop-up is destroyed before the focus goes back to the icon box.
  picker.reset();
  icon_box.SetFocus();
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
  return true;
}

void CustomizeImages(TImagePicker& p) {
  TPwdBase& db = *p.Database;
  std::unique_ptr<TCustomImagesDialog> dialog;
  try {
    db.CheckRight("A");
    dialog = ShowCustomImages(p.Form->Owner());
    TCustomImagesDialog& d = *dialog;
    const TIconList& icons = db.Icons();
    // Entry i shows image i: the database's icon i.
    for (int32_t i = 0; i < icons.GetCount(); ++i) {
      AddCustomImage(d, icons.GetIcon1(i), icons.GetIcon2(i));
    }
    // The dialog edits this list; the database's own list is replaced only by the Assign further
    // down, so leaving the dialog without OK changes nothing.
    d.Icons.Assign(icons);
    d.ImagesList->SetCurrentCell(-1);
    // The icons as the dialog saw them: another process may change them meanwhile.
    const std::vector<TGuid> snapshot = IconGuids(icons);
    for (TPwdBase* other :
         Shell() != nullptr ? Shell()->DatabaseList() : std::vector<TPwdBase*>{}) {
      if (other == &db || other->Icons().GetCount() == 0) continue;
      d.CopyFromMenu->AddItem(other->Name(), [&d, other] { CopyImagesFrom(d, *other); });
    }
    if (d.CopyFromMenu->Count() == 0) {
      d.CopyFromMenu->AddItem("No open databases with custom images", {}, false);
    }
    if (d.Form->ShowModal() != gui::kModalOk) return;
    const int32_t entries = d.ImagesList->CellCount();
    // When both counts still equal the database's icon count, the call ends before any lock is
    // taken.
    if (entries == icons.GetCount() && d.Images->Count() == icons.GetCount()) return;
    if (Shell() == nullptr || !Shell()->LockDatabase(db, gui::kLockWaitSeconds, false)) return;
    // Releases the lock on every way out below, including the throws and the early return.
    // Exceptions are swallowed because one leaving a destructor would end the program.
    struct Unlock {
      TPwdBase& db;
      ~Unlock() {
        try {
          gui::Services().shell->UnlockDatabase(db, false);
        } catch (...) {
          // The lock goes with the process at the latest.
        }
      }
    } unlock{db};
    BusyScope busy;
    if (db.ConcurrentWrite()) {
      // The GUID is taken before the reload, since the old item pointer cannot be relied on
      // afterwards; the item is then looked up again by it.
      const TGuid guid = (*p.Item)->Guid();
      if (Shell()->RebuildTreeAndList(true, true, false, true)) {
        if (!db.IsOpen()) {
          // It could not be read again and was closed with its items; the user was told why.
          *p.Item = nullptr;
          return;
        }
        *p.Item = db.FindByGuid(guid, true);
        if (*p.Item == nullptr) throw Exception("Item was deleted by other user.");
      }
    }
    // The entries name positions of the list the dialog was filled from; when another
    // process changed the icons meanwhile those positions mean other icons now.
    if (IconGuids(db.Icons()) != snapshot) {
      throw Exception(
          "The custom images of this database were changed by another user meanwhile. Your "
          "changes were not applied; open \"Customize...\" again to see the current images.");
    }
    // The old count has to be read before Assign replaces the list. With 4 old icons, the second
    // deleted and one added, the entries are 0, 2, 3, 4 and the map is 0, 1, 1, 2: items with icon
    // 24 or 25 now show 24, and 26 becomes 25.
    const int32_t old_count = db.Icons().GetCount();
    std::vector<int32_t> entry_images;
    for (int32_t i = 0; i < entries; ++i) entry_images.push_back(d.ImagesList->CellImage(i));
    const std::vector<int32_t> map = BuildIconRenumbering(entry_images, old_count);
    db.Icons().Assign(d.Icons);
    // The picker's pending number lives in the caller's variable, outside the tree, so it is
    // renumbered separately with the same map.
    RenumberTreeIcons(db, map);
    *p.IconNumber = RenumberIcon(*p.IconNumber, map);
    db.SetModified(true);
    // With concurrent writing the save happens while the lock is still held, so the new list and
    // the new item numbers are written together.
    if (db.ConcurrentWrite()) db.Save();
    // The shell's images are refreshed before the grid is refilled, because the cells are built
    // from AppImages and CustomIconBase.
    Shell()->LoadCustomIcons();
    Shell()->UpdateCustomIconIndexes(db);
    FillImagePicker(p, p.IconList->Width());
  } catch (const std::exception&) {
    ShowError("");
  }
}

}  // namespace pelorin
