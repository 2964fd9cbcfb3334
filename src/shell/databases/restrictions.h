#pragma once

#include <optional>
#include <string>

namespace pelorin::shell {

class TMainForm;

// What an administrator restricts, from the policies and the admin file's "Restrictions"
// section.
struct TRestrictionInputs {
  struct Policies {
    bool DisableRestore = false;
    bool DisableBackup = false;
    bool DisableRemWizard = false;
    bool DisableOptions = false;
    bool DisableDBCreate = false;
    bool DisableDBProps = false;
    bool DisableDBFolder = false;
  } policy;
  // The admin file, when one was found.
  struct AdminFile {
    std::optional<std::string> AdminComps;  // absent key: every computer is exempt
    bool DisableRestore = false;
    bool DisableRemWizard = false;
    bool DisableOptions = false;
  };
  std::optional<AdminFile> admin;
  std::string computer;   // this computer's name: its short host name
  std::string host_name;  // its whole host name, which the list may name it by too
};

// The main window's restriction flags and what they make of its commands.
struct TRestrictions {
  bool RestoreDisabled = false;
  bool BackupDisabled = false;
  bool RemWizardDisabled = false;
  bool DBPropsDisabled = false;
  // The admin file forbids the options on this computer: the database properties hide their
  // "Manage locations...".
  bool AdminDisableOptions = false;
  bool OptionsEnabled = true;          // "Options..." (visible exactly when enabled)
  bool CreateDatabaseEnabled = true;   // "Create new..." (visible exactly when enabled)
  bool DatabasesFolderVisible = true;  // "Go to databases folder"
  bool SynchronizeVisible = true;

  friend bool operator==(const TRestrictions&, const TRestrictions&) = default;
};

// Each restriction is the "or" of the policy and the admin file where both exist; the admin
// file restricts every computer that its "AdminComps" list does not name (by its short or its
// whole host name, in any case). An empty list, as the options dialog stores a blank field,
// restricts nobody, as that dialog tells the user.
TRestrictions ComputeRestrictions(const TRestrictionInputs& inputs);

// The policies, the admin file of the database folders and this computer's name.
TRestrictionInputs ReadRestrictionInputs();

// Recomputes the flags and applies them to the main window's actions and menu items.
void ApplyRestrictions(TMainForm& mf);

// The flags of the last ApplyRestrictions (none restricted before the first); written and read on
// the GUI thread only.
const TRestrictions& CurrentRestrictions();

}  // namespace pelorin::shell
