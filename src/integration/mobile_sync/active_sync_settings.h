#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelorin::gui {
class Button;
class Form;
class ImageList;
class Label;
class ListView;
class Panel;
class PaintBox;
}  // namespace pelorin::gui

namespace pelorin {

// The key the main window fills for the mobile-device host (the shell writes "File" and "Name"
// of every database and "NewDbFileName"): one subkey per database, named by its GUID in braces,
// whose "Enabled" (0 or 1) the settings dialog below keeps.
inline constexpr char kActiveSyncSettingsKey[] = "Software\\Brevanta\\Pelorin\\ActiveSync";
inline constexpr char kActiveSyncEnabledValue[] = "Enabled";

// The "%s Synchronization Settings" dialog: which databases the host synchronises.
struct TActiveSyncDialog {
  std::unique_ptr<gui::Form> Form;
  gui::PaintBox* Icon = nullptr;
  gui::Label* Title = nullptr;
  gui::Label* Subtitle = nullptr;
  gui::Panel* Line = nullptr;
  gui::Label* ChooseLabel = nullptr;
  // Row i stands for the subkey Keys[i]; checked = synchronised.
  gui::ListView* List = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::ImageList* Images = nullptr;
  std::vector<std::string> Keys;
  // Set when the dialog ends with OK.
  bool Result = false;
};

// Builds the dialog (not shown, not filled) over `parent`.
std::unique_ptr<TActiveSyncDialog> ShowActiveSyncSettings(gui::Form* parent);
// Fills it from the key: a row per subkey that opens, with its "Name", checked when "Enabled"
// is not 0 (a missing value reads as 0).
void LoadActiveSyncList(TActiveSyncDialog& dialog);
// "OK": writes "Enabled" of each subkey whose row's check differs from it, then ends with OK.
void ActiveSyncOkClick(TActiveSyncDialog& dialog);

}  // namespace pelorin
