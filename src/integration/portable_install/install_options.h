#pragma once

#include <string>
#include <vector>

namespace pelorin {

class SettingsStore;

// What the install copies and where: the settings section "InstWizard", read when the wizard
// is built and written after an install that completed.
struct InstallOptions {
  bool show_all_devices = false;
  std::string drive;  // mount point of the chosen drive; empty when none
  std::string folder = "Pelorin";
  bool install_to_folder = true;
  bool install_reports = true;
  bool install_integration = true;
  // Names of the chosen databases (stored joined by "|").
  std::vector<std::string> databases;
  bool set_read_only = false;
  bool offline_access = false;
  bool sync = true;
};

inline constexpr char kInstallOptionsSection[] = "InstWizard";

InstallOptions ReadInstallOptions(SettingsStore& store);
void WriteInstallOptions(SettingsStore& store, const InstallOptions& options);

// The folder the files go to: the folder on the drive, or the drive's root.
std::string InstallTargetFolder(const InstallOptions& options);

}  // namespace pelorin
