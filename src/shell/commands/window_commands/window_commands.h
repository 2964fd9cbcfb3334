#pragma once

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;
struct MainFormHandlers;

// "Permissions...": the permissions of the tree's folder (tree focused) or of the list's
// selected records (the others take over the first one's). The database, which the dialog leaves
// locked after its OK, is unlocked exactly once whenever the dialog said so.
void PermissionsCommand(TMainForm& mf, TreeWorkspace& workspace);
// "Change user password...": the session's user checks the current password in the dialog and
// the new digest is stored under the database's lock.
void ChangePasswordCommand(TMainForm& mf, TreeWorkspace& workspace);
// "Why this database is Read Only?": the reason, for an open read-only database only.
void ReadOnlyReasonCommand(TMainForm& mf);

// "Refresh list": folders once found slow are searched again, and the tree is filled anew.
void RefreshListCommand(TMainForm& mf);
// "Export to file..." (right "P") and "Import from file..." over the report services.
void ExportCommand(TMainForm& mf);
void ImportCommand(TMainForm& mf);
// "Small buttons" / "Large buttons".
void SetToolbarSizeCommand(TMainForm& mf, bool large);
// "Install to removable device Wizard..." / "Quick install to removable device...".
void InstallWizardCommand(TMainForm& mf, bool quick);
// "Go to databases folder": the current database's folder (or the first database folder) in
// the desktop's file manager.
void ExploreDatabasesCommand(TMainForm& mf);
// "Home page" and the advert's link: the product pages in the web browser.
void HomePageCommand(TMainForm& mf);
void ServerEditionPageCommand(TMainForm& mf);
// "Help topics": the help's contents.
void HelpTopicsCommand(TMainForm& mf);

// The start-up panel's links (the command by the link's caption) and their underline on hover.
void StartupLinkClick(TMainForm& mf, int link);
void StartupLinkHover(TMainForm& mf, int link, bool inside);
// The 60-second check of the hook library: a dead hook is started again.
void HookWatchdogTick(TMainForm& mf);

// Puts the commands and events above into the table, wrapping what is there.
void InstallWindowCommandHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
