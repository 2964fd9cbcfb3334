#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/mount_table.h"

namespace pelorin {

// The drives the install can copy to: the mounted file systems. A drive is named by its mount
// point, which is what the "Drive" setting stores.
struct DriveEntry {
  std::string mount_point;
  // The file system's label, else the last part of the mount point ("/" for the root).
  std::string display_name;
  // A removable disk (USB, card reader, optical), or a mount under /media or /run/media.
  bool removable = false;
};

// Where the drives come from; tests replace it.
class DriveSource {
 public:
  virtual ~DriveSource() = default;
  // Every drive, removable or not, in mount order.
  virtual std::vector<DriveEntry> Drives() = 0;
  // Whether a medium is there: the drive's file system answers (statvfs).
  virtual bool MediumPresent(const DriveEntry& drive);
};

// Folders named in this environment variable (separated by ":") are listed as removable
// drives besides the mounted file systems: devices mounted where the scan does not look, and
// the test devices of the end-to-end suite.
inline constexpr char kExtraDevicesVariable[] = "PELORIN_EXTRA_DEVICES";

// The mounted block-device file systems of this machine (/proc/self/mountinfo, the block
// devices' removable flags in /sys, the labels of /dev/disk/by-label), then the extra devices.
std::unique_ptr<DriveSource> NewSystemDriveSource();

// The drives to offer: the removable ones, or all with `show_all`.
std::vector<DriveEntry> ListDrives(DriveSource& source, bool show_all);

// The index of the drive to select: the one whose mount point is `chosen`, else the first with
// a medium, else -1.
int ChooseDrive(DriveSource& source, const std::vector<DriveEntry>& drives,
                const std::string& chosen);

}  // namespace pelorin
