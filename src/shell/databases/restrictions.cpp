/*
 * Works out which main window commands are restricted and applies the result. The policies, the
 * admin file and the computer's names are read into plain inputs, a calculation without side
 * effects turns them into flags, and applying stores those flags in one shared instance before it
 * sets the window's state, actions and menu items. Later readers get a reference to that instance,
 * so they see the flags of the latest application.
 */
#include "shell/databases/restrictions.h"

#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "gui/text/text_utils.h"
#include "platform/accounts/accounts.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/policies.h"
#include "platform/settings/settings_store.h"
#include "shell/databases/database_discovery.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_layout_tables.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {

namespace {

constexpr const char* kRestrictionsSection = "Restrictions";
// Main menu items with a restriction of their own.
constexpr int kDatabasesFolderItem = 71;
constexpr int kOptionsSeparatorItem = 77;

TRestrictions& Current() {
  static TRestrictions restrictions;
  return restrictions;
}

}  // namespace

TRestrictions ComputeRestrictions(const TRestrictionInputs& in) {
  TRestrictions r;
  r.RemWizardDisabled = in.policy.DisableRemWizard;
  r.RestoreDisabled = in.policy.DisableRestore;
  r.BackupDisabled = in.policy.DisableBackup;
  r.OptionsEnabled = !in.policy.DisableOptions;
  r.CreateDatabaseEnabled = !in.policy.DisableDBCreate;
  r.DBPropsDisabled = in.policy.DisableDBProps;
  r.AdminDisableOptions = false;
  if (in.admin) {
    // An absent AdminComps is replaced by this computer's own name: for computer "PC1" the list
    // becomes "PC1", which matches and exempts it. An empty value exempts through list.empty(). A
    // list "PC2,PC3" leaves PC1 subject to the admin file's flags, unless its whole host name is
    // listed.
    const std::string& list = in.admin->AdminComps.value_or(in.computer);
    // Named by its short host name or, as an administrator may write it, its whole one.
    const bool exempt = list.empty() || IsInList(list, in.computer, ",") ||
                        (!in.host_name.empty() && IsInList(list, in.host_name, ","));
    // The admin file can only add a restriction: a flag the policy has already set stays set, even
    // on an exempt computer.
    if (!r.RestoreDisabled) r.RestoreDisabled = !exempt && in.admin->DisableRestore;
    if (!r.RemWizardDisabled) r.RemWizardDisabled = !exempt && in.admin->DisableRemWizard;
    // Kept apart from OptionsEnabled, which follows the policy alone, so the admin file does not
    // hide the options command.
    r.AdminDisableOptions = !exempt && in.admin->DisableOptions;
  }
  // Must come after the admin block, since it reads the merged RestoreDisabled: an admin file that
  // forbids restoring hides the databases folder item too.
  r.DatabasesFolderVisible = !r.RestoreDisabled && !in.policy.DisableDBFolder;
  // Hidden only when both are disabled: with restore off and backup on, synchronizing stays
  // visible.
  r.SynchronizeVisible = !(r.RestoreDisabled && r.BackupDisabled);
  return r;
}

TRestrictionInputs ReadRestrictionInputs() {
  TRestrictionInputs in;
  in.policy.DisableRestore = GetPolicyBool("DisableRestore", false);
  in.policy.DisableBackup = GetPolicyBool("DisableBackup", false);
  in.policy.DisableRemWizard = GetPolicyBool("DisableRemWizard", false);
  in.policy.DisableOptions = GetPolicyBool("DisableOptions", false);
  in.policy.DisableDBCreate = GetPolicyBool("DisableDBCreate", false);
  in.policy.DisableDBProps = GetPolicyBool("DisableDBProps", false);
  in.policy.DisableDBFolder = GetPolicyBool("DisableDBFolder", false);
  in.computer = LocalComputerName();
  in.host_name = LocalHostName();
  if (IniFile* ini = AdminIni()) {
    TAppIniFile admin(ini->Path());
    TRestrictionInputs::AdminFile file;
    file.AdminComps = ini->Read(kRestrictionsSection, "AdminComps");
    file.DisableRestore = admin.ReadBool(kRestrictionsSection, "DisableRestore", false);
    file.DisableRemWizard = admin.ReadBool(kRestrictionsSection, "DisableRemWizard", false);
    file.DisableOptions = admin.ReadBool(kRestrictionsSection, "DisableOptions", false);
    in.admin = file;
  }
  return in;
}

void ApplyRestrictions(TMainForm& mf) {
  const TRestrictions r = ComputeRestrictions(ReadRestrictionInputs());
  Current() = r;
  // The action states read the window's own flags.
  mf.State().DisableRestore = r.RestoreDisabled;
  mf.State().DisableBackup = r.BackupDisabled;
  mf.State().DisableRemWizard = r.RemWizardDisabled;
  mf.State().DisableDBProps = r.DBPropsDisabled;
  mf.Ui().actOptions->SetEnabled(r.OptionsEnabled);
  mf.Ui().actOptions->SetVisible(r.OptionsEnabled);
  mf.Ui().actNewDatabase->SetEnabled(r.CreateDatabaseEnabled);
  mf.Ui().actNewDatabase->SetVisible(r.CreateDatabaseEnabled);
  mf.Ui().actInstallWizard->SetVisible(!r.RemWizardDisabled);
  mf.Ui().actQuickInstall->SetVisible(!r.RemWizardDisabled);
  mf.Ui().actRestore->SetVisible(!r.RestoreDisabled);
  mf.Ui().actBackup->SetVisible(!r.BackupDisabled);
  mf.Ui().actSynchronize->SetVisible(r.SynchronizeVisible);
  if (gui::Menu* menu = mf.MenuOf(MenuId::kMain)) {
    menu->SetItemVisible(kDatabasesFolderItem, r.DatabasesFolderVisible);
    menu->SetItemVisible(kOptionsSeparatorItem, r.OptionsEnabled);
  }
}

const TRestrictions& CurrentRestrictions() { return Current(); }

}  // namespace pelorin::shell
