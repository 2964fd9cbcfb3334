/*
 * Moves the files of the listed databases to names made from the template in force.
 * RenameDatabaseFiles closes the databases, then takes them one by one: it passes over those
 * without a file or held elsewhere, gets a new name in the same folder and renames on disk.
 */
#include "editors/options/rename_database_files.h"

#include <cstdio>
#include <filesystem>

#include "database/file/lock_file.h"
#include "database/file/pwd_base.h"
#include "editors/options/options_services.h"
#include "platform/files/file_share.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/policies.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

std::string DbFileNameTemplate() {
  PolicyValue policy;
  if (ReadPolicy("DbFileNameTemplate", PolicyKind::Text, policy)) {
    return policy.text;
  }
  SettingsGroup group(false);
  return AppSettings().ReadString("", "DbFileNameTemplate", kDefaultDbFileNameTemplate);
}

bool DatabaseHeldByOthers(const std::string& file_name) {
  return SharedFile::WouldConflict(file_name, FileAccess::ReadWrite, FileShare::DenyWrite) ||
         TDatabaseLockFile::IsHeldByOthers(file_name + kLockFileSuffix);
}

void RenameDatabaseFiles() {
  gui::ShellServices& shell = OptionsShell();
  shell.CloseAllDatabases();
  const std::vector<TPwdBase*> databases = shell.DatabaseList();
  const std::string name_template = DbFileNameTemplate();
  // Looks at the objects themselves, so names given earlier in the loop below count as taken too.
  auto listed = [&databases](const std::string& path) {
    for (const TPwdBase* db : databases) {
      if (SameText(db->FileName(), path)) {
        return true;
      }
    }
    return false;
  };
  for (TPwdBase* db : databases) {
    const std::string old_name = db->FileName();
    // The empty name is tested first, so no lock path is made from the suffix alone.
    if (old_name.empty() || DatabaseHeldByOthers(old_name)) {
      continue;
    }
    try {
      const std::string folder = std::filesystem::path(old_name).parent_path().string();
      const std::string new_name = NewDatabaseFileName(folder, name_template, listed);
      // The object takes the new name only after the rename succeeded; otherwise it still names
      // the file on disk.
      if (std::rename(old_name.c_str(), new_name.c_str()) == 0) {
        db->SetFileName(new_name);
      }
    } catch (const Exception&) {
      // No free name under the template: this database keeps its name.
    }
  }
}

}  // namespace pelorin
