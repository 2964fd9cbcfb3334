/*
 * Checks that the install options survive a round trip through the application settings, and how
 * the target folder is put together from them. The settings tests share the global AppSettings
 * object, which is released between writing and reading; the folder test works on plain values and
 * needs no settings.
 */
#include "integration/portable_install/install_options.h"

#include <gtest/gtest.h>

#include "platform/settings/settings_store.h"
#include "portable_install_test_support.h"

namespace pelorin {
namespace {

using PortableInstallOptionsTest = testing::OffscreenTest;

TEST_F(PortableInstallOptionsTest, DefaultsWithoutTheSectionAndEveryValueKeptOtherwise) {
  const InstallOptions defaults = ReadInstallOptions(AppSettings());
  EXPECT_FALSE(defaults.show_all_devices);
  EXPECT_EQ(defaults.drive, "");
  EXPECT_EQ(defaults.folder, "Pelorin");
  EXPECT_TRUE(defaults.install_to_folder);
  EXPECT_TRUE(defaults.install_reports);
  EXPECT_TRUE(defaults.install_integration);
  EXPECT_TRUE(defaults.databases.empty());
  EXPECT_FALSE(defaults.set_read_only);
  EXPECT_FALSE(defaults.offline_access);
  EXPECT_TRUE(defaults.sync);

  // Each value differs from its default above, so an option that is not written or not read back
  // shows up as a mismatch.
  InstallOptions o;
  o.show_all_devices = true;
  o.drive = "/media/alice/STICK";
  o.folder = "Portable";
  o.install_to_folder = false;
  o.install_reports = false;
  o.install_integration = false;
  o.databases = {"Home", "Work & play"};
  o.set_read_only = true;
  o.offline_access = true;
  o.sync = false;
  WriteInstallOptions(AppSettings(), o);
  EXPECT_EQ(AppSettings().ReadString("InstWizard", "DataBases", ""), "Home|Work & play");
  // Dropping the settings object makes the read below go through a new one, so the values must
  // have reached the store.
  FreeAppSettings();
  const InstallOptions back = ReadInstallOptions(AppSettings());
  EXPECT_TRUE(back.show_all_devices);
  EXPECT_EQ(back.drive, o.drive);
  EXPECT_EQ(back.folder, o.folder);
  EXPECT_FALSE(back.install_to_folder);
  EXPECT_FALSE(back.install_reports);
  EXPECT_FALSE(back.install_integration);
  EXPECT_EQ(back.databases, o.databases);
  EXPECT_TRUE(back.set_read_only);
  EXPECT_TRUE(back.offline_access);
  EXPECT_FALSE(back.sync);
}

TEST_F(PortableInstallOptionsTest, StoredNamesAreSplitAtBarsAndEmptyOnesDropped) {
  // A bar at either end or two in a row yield empty pieces, which must not become database names.
  AppSettings().WriteString("InstWizard", "DataBases", "|One||Two|");
  EXPECT_EQ(ReadInstallOptions(AppSettings()).databases, (std::vector<std::string>{"One", "Two"}));
}

TEST(PortableInstallTargetFolder, FolderOnTheDriveOrItsRoot) {
  struct Case {
    const char* drive;
    const char* folder;
    bool to_folder;
    const char* target;
  };
  // The target ends in a slash in every case, so file names can be appended directly. Slashes at
  // the joints are merged: "/media/a/STICK/" with "/Pelorin/" gives "/media/a/STICK/Pelorin/".
  // Backslashes in the folder become slashes, and an empty folder means the root even when
  // installing to a folder is on.
  for (const Case& c :
       {Case{"/media/a/STICK", "Pelorin", true, "/media/a/STICK/Pelorin/"},
        Case{"/media/a/STICK/", "/Pelorin/", true, "/media/a/STICK/Pelorin/"},
        Case{"/media/a/STICK", "Apps\\Pelorin", true, "/media/a/STICK/Apps/Pelorin/"},
        Case{"/media/a/STICK", "Pelorin", false, "/media/a/STICK/"},
        Case{"/media/a/STICK", "", true, "/media/a/STICK/"}}) {
    SCOPED_TRACE(std::string(c.drive) + " " + c.folder);
    InstallOptions o;
    o.drive = c.drive;
    o.folder = c.folder;
    o.install_to_folder = c.to_folder;
    EXPECT_EQ(InstallTargetFolder(o), c.target);
  }
}

}  // namespace
}  // namespace pelorin
