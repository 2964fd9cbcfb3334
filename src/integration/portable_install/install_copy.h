#pragma once

#include <string>
#include <vector>

namespace pelorin {

// One file of the install: where it comes from and its name below the target folder (with
// "/" between subfolders).
struct InstallFile {
  std::string source;
  std::string target;
};

// Copies `source` to `target_folder` + `target_name` (the source's own name when empty): a
// target without write permission gets it first, the copy replaces it whole (a complete copy,
// old or new, is there at every moment), and it takes the source's permission bits. Raises
// pelorin::Exception "Cannot copy file '<source>' into folder '<target folder>'" followed by
// CR and the system's message.
void CopyInstallFile(const std::string& source, const std::string& target_folder,
                     const std::string& target_name = {});

// Copies every file in order, making each subfolder of the target when its first file comes.
void CopyInstallFiles(const std::vector<InstallFile>& files, const std::string& target_folder);

// Takes the write permission from a copied database (the device's read-only attribute).
void SetReadOnlyAttribute(const std::string& path);

}  // namespace pelorin
