#include "shell/program/app_globals.h"

#include <stdexcept>
#include <string_view>

#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shell_services.h"

namespace pelorin::shell {

namespace {

struct Globals {
  std::vector<TUserRight> user_rights;
  std::vector<std::string> action_names;
  bool app_images_made = false;                // between MakeAppImages and FreeAppImages
  std::unique_ptr<gui::ImageList> app_images;  // filled on first use
  int first_record_icon_index = 0;
  int built_in_icon_count = 0;
  std::string backup_folder;
  std::string reports_folder;
  std::string local_computer_name;
  std::string local_ip_address;
};

Globals& G() {
  static Globals globals;
  return globals;
}

// The built-in images by name, in list order. Images that the system's icon theme has an
// equivalent of take it, the record icons their named pictures, the accounts' pictures and the
// disabled mark are the program's own drawings; the others are blank until the program's own
// icon set exists, so that every index keeps its meaning.
struct NamedImage {
  const char* name;
  int system_icon;  // a gui::SystemIcon, -1 for blank, -2 for the program's own picture
};
constexpr int kBlank = -1;
constexpr int kOwnPicture = -2;
constexpr NamedImage kAppImageNames[] = {
    {"FolderClosed", static_cast<int>(gui::SystemIcon::kFolder)},
    {"FolderOpen", static_cast<int>(gui::SystemIcon::kFolder)},
    {"BaseClosed", static_cast<int>(gui::SystemIcon::kFile)},
    {"BaseOpen", static_cast<int>(gui::SystemIcon::kFile)},
    {"Time", kBlank},
    {"Attach16", kBlank},
    {"Disabled16", kOwnPicture},
    {"user16", kOwnPicture},
    {"users16", kOwnPicture},
    {"up", kBlank},
    {"down", kBlank},
    {"Info16", static_cast<int>(gui::SystemIcon::kInformation)},
    // The record categories.
    {"pass16", kBlank},
    {"note16", kBlank},
    {"keys16", kBlank},
    {"Credit16", kBlank},
    {"disk16", kBlank},
    {"mail16", kBlank},
    {"briefcase16", kBlank},
    {"media16", kBlank},
    {"connect16", kBlank},
    {"globe16", kBlank},
    {"gear16", kBlank},
    {"books16", kBlank},
    {"user16", kOwnPicture},
    {"users16", kOwnPicture},
    {"connect216", kBlank},
    {"comp16", kBlank},
    {"net16", kBlank},
    {"server16", kBlank},
    {"cab16", kBlank},
    {"warn16", static_cast<int>(gui::SystemIcon::kWarning)},
    {"stop16", static_cast<int>(gui::SystemIcon::kError)},
    {"bin16", kBlank},
};
static_assert(std::size(kAppImageNames) == kBuiltInIconCount);
constexpr int kDisabledImage = 6;
static_assert(std::string_view(kAppImageNames[gui::kAppImageUser].name) == "user16");
static_assert(std::string_view(kAppImageNames[gui::kAppImageGroup].name) == "users16");

}  // namespace

const std::vector<TUserRight>& UserRights() { return G().user_rights; }
const std::vector<std::string>& ActionNames() { return G().action_names; }

namespace {

// Reading the system's icons takes a good part of the start-up, and nothing drawn before the
// databases are listed shows them: the pictures are read when the list is first used.
void FillAppImages(gui::ImageList& images) {
  for (const NamedImage& entry : kAppImageNames) {
    gui::Image picture;
    if (entry.system_icon == kBlank || entry.system_icon == kOwnPicture) {
      picture = gui::LoadNamedIcon(entry.name, 16);
    } else {
      picture = gui::LoadSystemIcon(static_cast<gui::SystemIcon>(entry.system_icon), 16);
    }
    if (picture.IsNull()) picture = gui::Image::Blank(16, 16);
    const int index = images.Add(picture);
    if (index == kDisabledImage) images.SetOverlay(gui::kAppOverlayDisabled, index);
  }
}

}  // namespace

gui::ImageList& AppImages() {
  Globals& g = G();
  if (!g.app_images_made) throw std::logic_error("The application's images are not made.");
  if (!g.app_images) {
    g.app_images = std::make_unique<gui::ImageList>(16, 16);
    g.app_images->SetFiller(FillAppImages);
  }
  return *g.app_images;
}
bool AppImagesRead() { return G().app_images != nullptr && G().app_images->Filled(); }
int FirstRecordIconIndex() { return G().first_record_icon_index; }
int BuiltInIconCount() { return G().built_in_icon_count; }
const std::string& BackupFolder() { return G().backup_folder; }
const std::string& ReportsFolder() { return G().reports_folder; }
const std::string& LocalComputerName() { return G().local_computer_name; }
const std::string& LocalIpAddress() { return G().local_ip_address; }

void MakeRightsAndActionTables() {
  static constexpr std::pair<const char*, char> kRights[] = {
      {"Administrator", 'A'},    {"Insert data", 'I'},    {"Modify data", 'U'},
      {"Delete data", 'D'},      {"View passwords", 'V'}, {"View passwords in lists", 'M'},
      {"Print and export", 'P'}, {"Modify files", 'L'},   {"Extract files", 'S'},
      {"Form filling", 'F'}};
  G().user_rights.clear();
  for (const auto& [name, letter] : kRights)
    G().user_rights.push_back({LoadResString(name), letter});

  static constexpr const char* kActions[] = {"Insert",
                                             "Update",
                                             "Delete",
                                             "Action logging turned ON",
                                             "Action logging turned OFF",
                                             "Open DB",
                                             "",
                                             "Logon",
                                             "",
                                             "View password",
                                             "Print",
                                             "Export",
                                             "Fill form"};
  G().action_names.clear();
  for (const char* text : kActions) {
    G().action_names.push_back(*text == '\0' ? std::string() : LoadResString(text));
  }
}

void MakeAppImages() {
  // One image per name: the record icons start at their fixed index, custom icons follow the
  // built-in ones.
  G().first_record_icon_index = kFirstRecordIconIndex;
  G().built_in_icon_count = static_cast<int>(std::size(kAppImageNames));
  G().app_images.reset();
  G().app_images_made = true;
}

void FreeAppImages() {
  G().app_images.reset();
  G().app_images_made = false;
}

void SetBackupFolder(std::string folder) { G().backup_folder = std::move(folder); }
void SetReportsFolder(std::string folder) { G().reports_folder = std::move(folder); }
void SetLocalHost(std::string computer_name, std::string ip_address) {
  G().local_computer_name = std::move(computer_name);
  G().local_ip_address = std::move(ip_address);
}

void ClearTextGlobals() {
  Globals& g = G();
  g.local_computer_name.clear();
  g.local_ip_address.clear();
  g.backup_folder.clear();
  g.reports_folder.clear();
  g.user_rights.clear();
  g.action_names.clear();
}

bool GlobalsMade() { return G().app_images_made; }

}  // namespace pelorin::shell
