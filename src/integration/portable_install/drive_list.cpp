/*
 * Finds the drives an install can go to and picks the one to preselect. The system source walks
 * the mount table, keeps block devices, decides from the mount point and sysfs whether each is
 * removable and names it by its label, then adds the folders from the environment variable.
 * ListDrives filters that result, and ChooseDrive works on the filtered list, so its index is
 * valid only for the list it was given. Lookups that fail give an empty text or false instead of
 * an error, so one odd device does not stop the listing.
 */
#include "integration/portable_install/drive_list.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <charconv>
#include <cstdlib>
#include <set>

#include "platform/files/checked_io.h"
#include "platform/files/path_exists.h"

namespace pelorin {

namespace {

constexpr unsigned kScsiCdromMajor = 11;

// udev writes unsafe characters of a label as "\xHH".
std::string UnescapeLabel(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs four characters: "My\x20Disk" becomes "My Disk". When the two after the x
    // are not both hex digits, the backslash is copied as it stands and the scan goes on with the
    // next character.
    if (text[i] == '\\' && text.size() - i >= 4 && text[i + 1] == 'x') {
      unsigned value = 0;
      const char* first = text.data() + i + 2;
      const auto [end, error] = std::from_chars(first, first + 2, value, 16);
      if (error == std::errc() && end == first + 2) {
        out.push_back(static_cast<char>(value));
        // Together with the loop's own step this passes the four characters of the escape.
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Follows every link in the path. Empty means that it does not resolve, which callers must test
// before they compare or extend the result.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// An unreadable file counts as empty, so a disk whose removable flag cannot be read is taken as
// fixed.
std::string ReadSmallFile(const std::string& path) {
  try {
    return ReadFileBytes(path, 64);
  } catch (const std::exception&) {
    return {};
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The block device's disk is removable, sits on a USB bus, or is an optical drive.
bool RemovableDevice(unsigned major, unsigned minor) {
  if (major == kScsiCdromMajor) return true;
  // The entry named by the device numbers, such as 8:17, is a link into the device tree. Its
  // resolved path runs through the buses the disk hangs on, which is why a search for "/usb" in it
  // finds USB disks, including those that do not report themselves as removable.
  const std::string device =
      RealPath("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
  if (device.empty()) return false;
  if (device.find("/usb") != std::string::npos) return true;
  // Only the whole disk has the removable flag. A partition's folder lies inside its disk's folder
  // and holds a file "partition", so ".../sdb/sdb1" is cut to ".../sdb".
  const std::string disk = PathExists(device + "/partition", Links::Follow)
                               ? device.substr(0, device.find_last_of('/'))
                               : device;
  return ReadSmallFile(disk + "/removable").starts_with("1");
}

bool UnderMediaFolder(const std::string& mount_point) {
  return StartsWith(mount_point, "/media/") || StartsWith(mount_point, "/run/media/");
}

// "/media/STICK/" gives "STICK". The root is returned as it is, since nothing would be left of it
// after its slash.
std::string LastPart(const std::string& path) {
  if (path == "/") return path;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The label whose link in /dev/disk/by-label leads to the device, or empty.
std::string LabelOf(const std::string& source) {
  if (!StartsWith(source, "/dev/")) return {};
  // The label entries are links and the mount source may be one too, so both sides are resolved
  // before they are compared.
  const std::string device = RealPath(source);
  if (device.empty()) return {};
  std::string label;
  const std::string folder = "/dev/disk/by-label";
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (RealPath(folder + "/" + name) == device) {
        label = UnescapeLabel(name);
        break;
      }
    }
    ::closedir(dir);
  }
  return label;
}

class SystemDriveSource : public DriveSource {
 public:
  std::vector<DriveEntry> Drives() override {
    std::vector<DriveEntry> drives;
    // Shared by both passes below: a mount point is listed once, the first entry in the table
    // wins, and an extra folder that is already mounted keeps the entry it has.
    std::set<std::string> seen;
    // Without the table only the extra devices are listed.
    for (const MountEntry& mount : ReadMountTable()) {
      // Block devices only: the kernel's own file systems (proc, tmpfs, ...) have major 0.
      if (mount.major == 0 || !seen.insert(mount.mount_point).second) continue;
      DriveEntry drive;
      drive.mount_point = mount.mount_point;
      drive.removable =
          UnderMediaFolder(mount.mount_point) || RemovableDevice(mount.major, mount.minor);
      drive.display_name = LabelOf(mount.source);
      if (drive.display_name.empty()) drive.display_name = LastPart(mount.mount_point);
      drives.push_back(std::move(drive));
    }
    if (const char* extra = std::getenv(kExtraDevicesVariable)) {
      std::string_view rest = extra;
      // Empty and relative parts are skipped: "/mnt/a/::b:/mnt/c" adds "/mnt/a" and "/mnt/c".
      // Trailing slashes go first, so that the same folder written in two ways is still found in
      // the set.
      while (!rest.empty()) {
        const size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty() || folder.front() != '/' || !seen.insert(folder).second) continue;
        drives.push_back(DriveEntry{folder, LastPart(folder), true});
      }
    }
    return drives;
  }
};

}  // namespace

bool DriveSource::MediumPresent(const DriveEntry& drive) {
  struct statvfs info;
  return ::statvfs(drive.mount_point.c_str(), &info) == 0;
}

std::unique_ptr<DriveSource> NewSystemDriveSource() {
  return std::make_unique<SystemDriveSource>();
}

std::vector<DriveEntry> ListDrives(DriveSource& source, bool show_all) {
  std::vector<DriveEntry> drives;
  // The list returned by the source lives until the loop ends and belongs to nobody else, so its
  // entries can be moved out.
  for (DriveEntry& drive : source.Drives()) {
    if (show_all || drive.removable) drives.push_back(std::move(drive));
  }
  return drives;
}

// A chosen drive is taken even when it has no medium. An empty choice matches nothing and falls
// through to the first drive with a medium; an empty list gives -1.
int ChooseDrive(DriveSource& source, const std::vector<DriveEntry>& drives,
                const std::string& chosen) {
  for (size_t i = 0; i < drives.size(); ++i) {
    if (!chosen.empty() && drives[i].mount_point == chosen) return static_cast<int>(i);
  }
  for (size_t i = 0; i < drives.size(); ++i) {
    if (source.MediumPresent(drives[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace pelorin
