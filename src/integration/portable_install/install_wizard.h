#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "integration/portable_install/drive_list.h"
#include "integration/portable_install/install_file_list.h"
#include "integration/portable_install/install_options.h"

namespace pelorin {

class TPwdBase;

namespace gui {
class Button;
class CheckBox;
class ComboBox;
class Edit;
class Form;
class Label;
class ListView;
class Panel;
}  // namespace gui

// The message the last page posts to the wizard to run the install once it is shown.
inline constexpr uint32_t kInstallDeferredMessage = 2024;

// The pages, in order.
enum class InstallPage : int { kWelcome = 0, kDevice = 1, kDatabases = 2, kProgress = 3 };

// The "Install to removable device Wizard": four pages without tabs under a header band, with
// "< Back", "Next >" and "Cancel" below. The last page runs the install.
struct TInstallWizard {
  std::unique_ptr<gui::Form> Form;
  gui::Panel* Header = nullptr;
  gui::Label* TitleLabel = nullptr;
  gui::Panel* Pages[4] = {};
  gui::Button* BackButton = nullptr;
  gui::Button* NextButton = nullptr;
  gui::Button* CancelButton = nullptr;
  // Welcome.
  gui::Label* WelcomeText = nullptr;
  gui::Label* ContinueLabel = nullptr;
  // Device.
  gui::Label* DeviceLabel = nullptr;
  gui::ComboBox* DriveCombo = nullptr;
  gui::CheckBox* ShowAllCheck = nullptr;
  gui::CheckBox* InstallToFolderCheck = nullptr;
  gui::Edit* FolderEdit = nullptr;
  gui::CheckBox* ReportsCheck = nullptr;
  // Databases.
  gui::Label* DatabasesText = nullptr;
  gui::ListView* DatabaseList = nullptr;
  gui::CheckBox* SyncCheck = nullptr;
  gui::CheckBox* ReadOnlyCheck = nullptr;
  gui::CheckBox* OfflineCheck = nullptr;
  gui::Label* BeginLabel = nullptr;
  // Progress.
  gui::Label* ProgressText = nullptr;

  // The drives of the drop-down, in its order, and the chosen one's mount point.
  std::vector<DriveEntry> Drives;
  std::string ChosenDrive;
  // Set by the caller before the run: silent synchronisation, no overwrite question.
  bool Quick = false;
  // The settings as read, the databases of the list in its order, the program's files.
  InstallOptions Options;
  std::vector<TPwdBase*> Databases;
  ProgramFiles Program;
  std::unique_ptr<DriveSource> Source;
  InstallPage Page = InstallPage::kWelcome;
  bool DrivesListed = false;
  bool FillingDrives = false;
  // Some open database of the list has an operating-system account as a user: the offline
  // box is shown.
  bool OfflineBoxShown = false;
  // Set once the install completed (the settings are written then).
  bool Completed = false;

  // Brings a page to the front (the title, the buttons, and for the device page the first
  // filling of the drive list; the progress page posts kInstallDeferredMessage).
  void ShowPage(InstallPage page);
  void Next();
  void Back();
  // Fills the drive drop-down again and selects the chosen drive or the first with a medium.
  void FillDriveList();
  // The install of the progress page.
  void RunInstallPage();
  // What the controls say, as the settings store them.
  InstallOptions CurrentOptions() const;
};

// Builds the wizard over `parent`, reads the settings and fills the controls; the caller sets
// Quick, runs the form modally and frees it. `source` lists the drives (the system's mounted
// file systems unless a test gives its own).
void InstallWizard(std::unique_ptr<TInstallWizard>& wizard, gui::Form* parent,
                   std::unique_ptr<DriveSource> source = NewSystemDriveSource());

// The whole run as the main window's command does it: without settings the caller already fell
// back to the wizard; quick hides "Next >" and starts at the progress page. The main window's
// tree is refreshed afterwards in every case.
void RunInstallWizardForm(gui::Form* parent, bool quick,
                          std::unique_ptr<DriveSource> source = NewSystemDriveSource());

}  // namespace pelorin
