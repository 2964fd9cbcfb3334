/*
 * Checks how mounted file systems become the list of drives offered for a portable install. Mount
 * table text goes straight to ParseMountInfo, ListDrives and ChooseDrive run over a fake source
 * with fixed drives, and the last test asks the real system source with an environment variable
 * set. ChooseDrive answers with an index into the vector ListDrives returned, or -1, so both must
 * be given the same source and list.
 */
#include "integration/portable_install/drive_list.h"

#include <gtest/gtest.h>

#include "portable_install_test_support.h"

namespace pelorin {
namespace {

TEST(PortableInstallDriveList, MountInfoLinesGiveTheirMountPointsTypesAndSources) {
  // Five of the nine lines survive. Dropped are the garbage line, the device number "8:x", the
  // mount point that is not absolute and the line without the " - " separator. Octal escapes are
  // decoded, so "\040" becomes a space and "\134" a backslash, and the last line counts although
  // no newline ends it.
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      // optional fields of any number before the separator
      "40 22 8:17 / /media/alice/MY\\040STICK rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "41 22 0:22 / /proc rw - proc proc rw\n"
      // a bind mount of a folder of the file system
      "42 22 8:1 /srv/data /mnt/data rw - ext4 /dev/sda1 rw\n"
      "garbage line\n"
      "43 22 8:x / /bad rw - ext4 /dev/sdc rw\n"
      "44 22 8:2 / relative rw - ext4 /dev/sdd rw\n"
      "45 22 8:3 / /no-separator rw ext4 /dev/sde rw\n"
      "46 22 8:4 / /tab\\011and\\134slash rw - ext4 /dev/sdf rw";
  const std::vector<MountEntry> mounts = ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 5u);
  EXPECT_EQ(mounts[0].mount_point, "/");
  EXPECT_EQ(mounts[0].source, "/dev/sda1");
  EXPECT_EQ(mounts[0].major, 8u);
  EXPECT_EQ(mounts[0].minor, 1u);
  EXPECT_EQ(mounts[1].mount_point, "/media/alice/MY STICK");
  EXPECT_EQ(mounts[1].fs_type, "vfat");
  EXPECT_EQ(mounts[1].minor, 17u);
  EXPECT_EQ(mounts[2].major, 0u);
  EXPECT_EQ(mounts[2].fs_type, "proc");
  EXPECT_EQ(mounts[3].root, "/srv/data");
  EXPECT_EQ(mounts[4].mount_point, "/tab\tand\\slash");
}

TEST(PortableInstallDriveList, TruncatedAndOddLinesNeverCrash) {
  // These texts break off or go wrong at different fields. Whether such a line is accepted is left
  // open; an entry that does come back must have an absolute mount point.
  for (const char* text :
       {"", "\n\n", "1", "1 2 3:4 / /x", "1 2 3:4 / /x rw -", "1 2 3:4 / /x rw - t",
        "1 2 : / /x rw - t s", "1 2 3:4 \\ /a\\0 rw - t s", "1 2 3:4 / /a\\"}) {
    SCOPED_TRACE(text);
    for (const MountEntry& mount : ParseMountInfo(text)) {
      EXPECT_FALSE(mount.mount_point.empty());
      EXPECT_EQ(mount.mount_point.front(), '/');
    }
  }
}

TEST(PortableInstallDriveList, OnlyRemovableDrivesUnlessAllAreAsked) {
  // The inner flag marks a drive as removable, the outer one says whether it holds a medium. CARD
  // has no medium and is still listed, since only the inner flag filters.
  testing::FolderDriveSource source({{{"/", "/", false}, true},
                                     {{"/media/a/STICK", "STICK", true}, true},
                                     {{"/srv", "srv", false}, true},
                                     {{"/media/a/CARD", "CARD", true}, false}});
  std::vector<std::string> removable;
  for (const DriveEntry& d : ListDrives(source, false)) removable.push_back(d.mount_point);
  EXPECT_EQ(removable, (std::vector<std::string>{"/media/a/STICK", "/media/a/CARD"}));
  EXPECT_EQ(ListDrives(source, true).size(), 4u);
}

TEST(PortableInstallDriveList, TheChosenDriveElseTheFirstWithAMediumIsSelected) {
  testing::FolderDriveSource source({{{"/media/a/EMPTY", "EMPTY", true}, false},
                                     {{"/media/a/STICK", "STICK", true}, true},
                                     {{"/media/a/CARD", "CARD", true}, true}});
  const std::vector<DriveEntry> drives = ListDrives(source, false);
  struct Case {
    const char* chosen;
    int selected;
  };
  // The list is EMPTY 0, STICK 1, CARD 2. An explicit choice is kept even without a medium, while
  // a drive that is gone or not named falls back to index 1, the first with a medium.
  for (const Case& c : {Case{"/media/a/CARD", 2}, Case{"/media/a/EMPTY", 0},
                        Case{"/media/a/GONE", 1}, Case{"", 1}}) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(ChooseDrive(source, drives, c.chosen), c.selected);
  }
  testing::FolderDriveSource no_medium({{{"/media/a/EMPTY", "EMPTY", true}, false}});
  EXPECT_EQ(ChooseDrive(no_medium, ListDrives(no_medium, false), ""), -1);
}

TEST(PortableInstallDriveList, ExtraDevicesAreListedAsRemovableOnce) {
  ::setenv(kExtraDevicesVariable, "/tmp/pelorin-device-a/:relative::/tmp/pelorin-device-a", 1);
  std::unique_ptr<DriveSource> source = NewSystemDriveSource();
  // Real removable drives of the machine may be listed too, so only this one path is counted. It
  // is given twice, once with a trailing slash, and must come out once.
  int found = 0;
  for (const DriveEntry& d : ListDrives(*source, false)) {
    EXPECT_NE(d.mount_point, "relative");
    if (d.mount_point == "/tmp/pelorin-device-a") {
      ++found;
      EXPECT_TRUE(d.removable);
      EXPECT_EQ(d.display_name, "pelorin-device-a");
    }
  }
  ::unsetenv(kExtraDevicesVariable);
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace pelorin
