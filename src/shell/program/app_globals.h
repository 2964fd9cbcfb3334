#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelorin::gui {
class ImageList;
}

namespace pelorin::shell {

// One right of a database user as the users editor lists it: display name and fixed letter.
struct TUserRight {
  std::string name;
  char letter;
};

// The application-wide objects and tables that InitGlobals makes and FreeGlobals releases. They
// exist only between the two calls, which the program's start and end make on the GUI thread;
// only that thread may touch them.
inline constexpr int kFirstRecordIconIndex = 12;  // images before the record icons
inline constexpr int kBuiltInIconCount = 34;      // custom icons of databases follow

// The ten rights in display order (display names in the interface language of the run).
const std::vector<TUserRight>& UserRights();
// The texts of the change-log actions, indexed by action code (13 entries, some empty).
const std::vector<std::string>& ActionNames();
// The shared 16 x 16 images of the tree, lists and records; throws when the globals are not
// made. Images are made and drawn on the GUI thread: no other thread may touch them.
gui::ImageList& AppImages();
// True once the shared images were read (AppImages reads them on first use).
bool AppImagesRead();
int FirstRecordIconIndex();
int BuiltInIconCount();

// Text globals.
const std::string& BackupFolder();
const std::string& ReportsFolder();
const std::string& LocalComputerName();
const std::string& LocalIpAddress();

// The parts of InitGlobals and FreeGlobals that belong to this folder.
void MakeRightsAndActionTables();
void MakeAppImages();
void FreeAppImages();
void SetBackupFolder(std::string folder);
void SetReportsFolder(std::string folder);
void SetLocalHost(std::string computer_name, std::string ip_address);
// Clears every text global of the start-up, the rights and action tables among them.
void ClearTextGlobals();
bool GlobalsMade();

}  // namespace pelorin::shell
