// The restrictions of an administrator: policies and the admin file's "Restrictions" section
// with its list of exempt computers, each restriction the "or" of both.
#include "shell/databases/restrictions.h"

#include <gtest/gtest.h>

namespace pelorin::shell {
namespace {

using Admin = TRestrictionInputs::AdminFile;

TEST(RestrictionsTest, PoliciesAndTheAdminFileRestrictTogether) {
  // An `admin` without a value means that there is no admin file at all, which differs from a file
  // that lacks the AdminComps entry.
  struct Row {
    const char* what;
    TRestrictionInputs::Policies policy;
    std::optional<Admin> admin;
    TRestrictions expected;
  };
  // Builds a file that disables restoring and varies only its list of computers. No value stands
  // for a missing entry, and an empty string for an entry without names.
  auto restore_admin = [](std::optional<std::string> comps) {
    Admin a;
    a.AdminComps = std::move(comps);
    a.DisableRestore = true;
    return a;
  };
  TRestrictions none;
  TRestrictions restore_off;
  restore_off.RestoreDisabled = true;
  // Disabling restore also hides the databases folder, so both fields belong to the expected
  // result.
  restore_off.DatabasesFolderVisible = false;
  // Starts as a copy of the restore case, so the hidden databases folder is included. Synchronize
  // disappears only when restore and backup are both disabled.
  TRestrictions both_off = restore_off;
  both_off.BackupDisabled = true;
  both_off.SynchronizeVisible = false;
  TRestrictions options_policy;
  options_policy.OptionsEnabled = false;
  TRestrictions admin_options;
  // The file sets a flag of its own and leaves `OptionsEnabled` alone, while the policy above does
  // the opposite.
  admin_options.AdminDisableOptions = true;
  TRestrictions folder_policy;
  folder_policy.DatabasesFolderVisible = false;
  TRestrictions wizard_off;
  wizard_off.RemWizardDisabled = true;
  TRestrictions create_props;
  create_props.CreateDatabaseEnabled = false;
  create_props.DBPropsDisabled = true;

  TRestrictionInputs::Policies no_policy;
  TRestrictionInputs::Policies restore_policy;
  restore_policy.DisableRestore = true;
  TRestrictionInputs::Policies restore_backup;
  restore_backup.DisableRestore = true;
  restore_backup.DisableBackup = true;
  TRestrictionInputs::Policies options;
  options.DisableOptions = true;
  TRestrictionInputs::Policies folder;
  folder.DisableDBFolder = true;
  TRestrictionInputs::Policies create;
  create.DisableDBCreate = true;
  create.DisableDBProps = true;
  Admin options_file;
  options_file.AdminComps = "Other";
  options_file.DisableOptions = true;
  Admin wizard_file;
  // The list names computers that are exempt. "desk-01" is not among them, so the restriction
  // applies to it.
  wizard_file.AdminComps = "other, SOMEWHERE";
  wizard_file.DisableRemWizard = true;

  const Row rows[] = {
      {"nothing", no_policy, std::nullopt, none},
      {"no admin file: the policy only", restore_policy, std::nullopt, restore_off},
      {"admin file without AdminComps exempts every computer", no_policy,
       restore_admin(std::nullopt), none},
      {"AdminComps naming this computer, any case and blanks", no_policy,
       restore_admin(" other ,  DESK-01 "), none},
      {"AdminComps naming others only", no_policy, restore_admin("other,third"), restore_off},
      {"an empty AdminComps restricts nobody", no_policy, restore_admin(""), none},
      {"a policy is never lifted by an exempting file", restore_policy, restore_admin("desk-01"),
       restore_off},
      {"restore and backup: Synchronize hidden", restore_backup, std::nullopt, both_off},
      {"the options policy", options, std::nullopt, options_policy},
      {"the file's DisableOptions leaves the main window's Options", no_policy, options_file,
       admin_options},
      {"the databases folder policy", folder, std::nullopt, folder_policy},
      {"the wizards by the file", no_policy, wizard_file, wizard_off},
      {"create and properties", create, std::nullopt, create_props},
  };
  // Every row is computed for "desk-01". " other ,  DESK-01 " exempts it once blanks and case are
  // ignored, whereas "other,third" does not. The whole result is compared, so a restriction that a
  // row does not expect fails it too.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TRestrictionInputs in;
    in.policy = row.policy;
    in.admin = row.admin;
    in.computer = "desk-01";
    EXPECT_EQ(ComputeRestrictions(in), row.expected);
  }
}

}  // namespace
}  // namespace pelorin::shell
