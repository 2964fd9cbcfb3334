// Loading the Options dialog: settings, policies, the administrators' file, the autorun entry
// and the folder list, each turned into the state of the controls and of the page tree.
#include <gtest/gtest.h>

#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/tree_view.h"
#include "gui/controls/up_down.h"
#include "options_test_support.h"
#include "platform/accounts/accounts.h"
#include "platform/program/program_paths.h"
#include "platform/text_time/text.h"

namespace pelorin {
namespace {

using testing::OptionsDialogTest;

// Reads the captions of the top-level nodes in tree order, so comparing the result with a list
// checks both which pages have a node and how they are sorted. A page whose node is left out
// simply does not appear here.
std::vector<std::string> TreeTitles(const TOptionsDialog& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.Tree->TopCount(); ++i) out.push_back(d.Tree->Top(i)->Text());
  return out;
}

// The tree without the hook library beside the program. With the library there, three more nodes
// stand between Security and Locations, so this list does not fit that case.
const std::vector<std::string> kAllNodes = {"General", "Appearance", "Security", "Locations",
                                            "Backup"};
// What remains when the administrators' file disables options for this computer: Locations and
// Backup go, the other three stay in the same order.
const std::vector<std::string> kNoAdminNodes = {"General", "Appearance", "Security"};

// One row of the loading table: setup runs before the dialog is opened and check looks at the
// controls afterwards. Settings written later than setup would come after the load and prove
// nothing.
struct LoadCase {
  const char* name;
  // Prepares settings, policies, files and fakes.
  std::function<void(OptionsDialogTest&)> setup;
  std::function<void(TOptionsDialog&)> check;
};

// Opens up the fixture's helpers to the table rows. Their lambdas are not members of the fixture,
// so they need public names for Ini, Policy, the paths and the fakes. The rows receive the base
// type and cast it to this class, which holds because the test running them passes its own
// LoadOptionsTest object.
class LoadOptionsTest : public OptionsDialogTest {
 public:
  using OptionsDialogTest::Ini;
  using OptionsDialogTest::Policy;
  std::string Root() const { return root_; }
  std::string Program() const { return program_; }
  testing::FakeShell& Shell() { return shell; }
  testing::FakeIntegration& Integration() { return integration; }
  // Replaces the whole shared folder list rather than adding to it. The flag of an entry is true
  // for a policy folder and false for one of the user's own.
  void Folders(std::vector<DatabaseFolder> folders) { DatabaseFolders() = std::move(folders); }
  // Writes the administrators' file and points the fake shell at it. Both steps belong together:
  // the table test clears just the path between rows, so a file from an earlier row stays on disk
  // without being named any more.
  void AdminIni(const std::string& content) {
    WriteFile(root_ + "/RJV.ini", content);
    shell.admin_ini = root_ + "/RJV.ini";
  }
};

// The table of loading cases. The lambdas capture nothing and do their work when called, so
// building the table touches no settings, and values such as this computer's name are computed in
// setup.
std::vector<LoadCase> Cases() {
  return {
      {"nothing stored shows the defaults", [](OptionsDialogTest&) {},
       [](TOptionsDialog& d) {
         EXPECT_TRUE(d.TrayIconCheck->Checked());
         EXPECT_TRUE(d.HideToTrayCheck->Checked());
         EXPECT_FALSE(d.CloseToTrayCheck->Checked());
         EXPECT_TRUE(d.StartupGraphicsCheck->Checked());
         EXPECT_TRUE(d.AlternateColorsCheck->Checked());
         EXPECT_TRUE(d.RememberUserCheck->Checked());
         EXPECT_TRUE(d.ClipboardWarningCheck->Checked());
         EXPECT_FALSE(d.DefExpCheck->Checked());
         EXPECT_EQ(d.DefExpEdit->Text(), "90");
         // The box for the default expiry is off, so its edit is greyed out although it already
         // shows 90. The auto-close pair below is the opposite: box on, edit enabled.
         EXPECT_FALSE(d.DefExpEdit->Enabled());
         EXPECT_TRUE(d.AutoCloseCheck->Checked());
         EXPECT_TRUE(d.AutoCloseEdit->Enabled());
         EXPECT_EQ(d.AutoCloseSpin->GetPosition(), 300);
         EXPECT_EQ(d.MinPasswordSpin->GetPosition(), 8);
         EXPECT_TRUE(d.BackupCheck->Checked());
         EXPECT_TRUE(d.BackupCheck->Enabled());
         EXPECT_EQ(d.BackupCountEdit->Text(), "5");
         EXPECT_EQ(d.TemplateEdit->Text(), "RJV*.dat");
         EXPECT_EQ(d.LoadedTemplate, "RJV*.dat");
         EXPECT_EQ(d.ScalingSpin->GetPosition(), 100);
         EXPECT_EQ(d.DblClickCombo->CurrentIndex(), 0);
         // The lists do not use the stored number as index: the next case stores 1 and gets index
         // 0, the entry \"Yes\", and stores 0 and gets index 1. Index 2 is \"Ask\", the choice
         // when nothing is stored.
         EXPECT_EQ(d.AutoFillCombo->CurrentIndex(), 2);
         EXPECT_EQ(d.AutoFillCombo->Text(), "Ask");
         EXPECT_EQ(d.AutoSaveCombo->ItemText(0), "Yes");
         EXPECT_TRUE(d.KeepRunningCheck->Enabled());
         EXPECT_EQ(d.HotKeyList->RowCount(), 4);
         EXPECT_EQ(d.HotKeyList->CellText(0, 0), "Ctrl+Alt+S");
         EXPECT_EQ(d.HotKeyList->CellText(3, 1), "Open Pelorin");
         EXPECT_TRUE(d.HotKeyList->Checked(0));
         EXPECT_EQ(TreeTitles(d), kAllNodes);
         EXPECT_EQ(d.NotifyCheck->State(), 0);
         // The library file is absent here, which is why the tree above has five nodes and not
         // eight.
         EXPECT_FALSE(d.HookLibraryPresent);
       }},
      {"stored values, with the corrections of the loader",
       [](OptionsDialogTest& t) {
         // Several values here do not reach the controls unchanged: a backup count of 0 becomes 1,
         // an auto-close time of 2 becomes 120, and DisableStartupGraphics=1 clears a box that has
         // the opposite sense. The hot keys are stored as decimal numbers.
         static_cast<LoadOptionsTest&>(t).Ini(
             "[Options]\nBackupCnt=0\nDisableStartupGraphics=1\nAutoCloseTime=2\n"
             "DblClickAction=5\nAutoFormFill=1\nAutoFormSave=0\nDefExpTimeEnabled=1\n"
             "DefExpTime=30\nAutofillNotRunning=0\nRememberLastDbUser=0\nMinBasePassword=6\n"
             "[Hotkeys]\nSaveForm=73400403\nGenPwd=1048688\n");
       },
       [](TOptionsDialog& d) {
         EXPECT_EQ(d.BackupCountEdit->Text(), "1");
         EXPECT_FALSE(d.StartupGraphicsCheck->Checked());
         EXPECT_EQ(d.AutoCloseSpin->GetPosition(), 120);
         // The stored action 5 matches no entry, so the list is left without a selection instead
         // of falling back to the first one.
         EXPECT_EQ(d.DblClickCombo->CurrentIndex(), -1);
         EXPECT_EQ(d.AutoFillCombo->CurrentIndex(), 0);
         EXPECT_EQ(d.AutoSaveCombo->CurrentIndex(), 1);
         EXPECT_TRUE(d.DefExpCheck->Checked());
         EXPECT_TRUE(d.DefExpEdit->Enabled());
         EXPECT_EQ(d.DefExpEdit->Text(), "30");
         EXPECT_FALSE(d.KeepRunningCheck->Enabled());
         EXPECT_FALSE(d.RememberUserCheck->Checked());
         // A minimum length of 6 is under 8, the length at which the advice stops being a bold
         // warning.
         EXPECT_EQ(d.PasswordAdviceLabel->Font().bold, true);
         // 0x4600053: Ctrl+Alt+S switched off; the row keeps the key without the off bit.
         EXPECT_FALSE(d.HotKeyList->Checked(0));
         EXPECT_EQ(d.HotKeyList->ItemData(0), 0x600053);
         EXPECT_EQ(d.HotKeyList->CellText(0, 0), "Ctrl+Alt+S");
         // 1048688 is 0x100070: the Shift bit 0x100000 plus key code 0x70, which is F1.
         EXPECT_EQ(d.HotKeyList->CellText(2, 0), "Shift+F1");
       }},
      {"backup policy 0 checks the disabled box",
       [](OptionsDialogTest& t) {
         // The user's own setting says no backup and the policy says the reverse, so a checked box
         // proves that the policy wins.
         static_cast<LoadOptionsTest&>(t).Ini("[Options]\nBackupOnSave=0\n");
         LoadOptionsTest::Policy(RegValue::Integer("DisableAutoBackup", 0));
       },
       [](TOptionsDialog& d) {
         EXPECT_TRUE(d.BackupCheck->Checked());
         EXPECT_FALSE(d.BackupCheck->Enabled());
       }},
      {"backup policy other than 0 clears the disabled box",
       [](OptionsDialogTest&) {
         // The value is 3 rather than 1 to show that the policy is not compared with 1 alone.
         LoadOptionsTest::Policy(RegValue::Integer("DisableAutoBackup", 3));
       },
       [](TOptionsDialog& d) {
         EXPECT_FALSE(d.BackupCheck->Checked());
         EXPECT_FALSE(d.BackupCheck->Enabled());
         // The backup count follows its box: with backups cleared by policy there is no number to
         // edit.
         EXPECT_FALSE(d.BackupCountEdit->Enabled());
       }},
      {"backup folder policy shows its folder read-only",
       [](OptionsDialogTest& t) {
         // A folder of the user's is stored as well, so the check can tell that the policy folder
         // replaces it.
         static_cast<LoadOptionsTest&>(t).Ini("[Options]\nBackupPath=/mine\n");
         LoadOptionsTest::Policy(RegValue::String("AutoBackupFolder", "/srv/backups"));
       },
       [](TOptionsDialog& d) {
         EXPECT_EQ(d.BackupFolderEdit->Text(), "/srv/backups");
         EXPECT_TRUE(d.BackupFolderEdit->ReadOnly());
         EXPECT_FALSE(d.BrowseBackupButton->Enabled());
       }},
      {"template policy hides the template",
       [](OptionsDialogTest& t) {
         static_cast<LoadOptionsTest&>(t).Ini("[Options]\nDbFileNameTemplate=Mine*.dat\n");
         LoadOptionsTest::Policy(RegValue::String("DbFileNameTemplate", "Corp*.dat"));
       },
       [](TOptionsDialog& d) {
         // The policy template is still loaded into the edit and into LoadedTemplate; hiding
         // concerns just the edit and its label.
         EXPECT_EQ(d.TemplateEdit->Text(), "Corp*.dat");
         EXPECT_EQ(d.LoadedTemplate, "Corp*.dat");
         EXPECT_FALSE(d.TemplateEdit->Visible());
         EXPECT_FALSE(d.TemplateLabel->Visible());
       }},
      {"user locations off: only the leading policy folders",
       [](OptionsDialogTest& t) {
         static_cast<LoadOptionsTest&>(t).Folders(
             {{"/policy/one", true}, {"/home/mine", false}, {"/policy/two", true}});
         LoadOptionsTest::Policy(RegValue::Integer("DisableUserLocations", 1));
       },
       [](TOptionsDialog& d) {
         // Three folders go in and one comes out. \"/policy/two\" is a policy folder too, but it
         // stands after \"/home/mine\", and the list ends at the first folder that is not from a
         // policy.
         ASSERT_EQ(d.FolderList->Count(), 1);
         EXPECT_EQ(d.FolderList->ItemText(0), "/policy/one");
         EXPECT_FALSE(d.AddFolderButton->Enabled());
         EXPECT_FALSE(d.RestoreDefaultsButton->Visible());
         EXPECT_TRUE(d.TemplateEdit->ReadOnly());
         EXPECT_FALSE(d.EditFolderButton->Enabled());
       }},
      {"a policy folder first makes the template read-only",
       [](OptionsDialogTest& t) {
         static_cast<LoadOptionsTest&>(t).Folders({{"/policy/one", true}, {"/home/mine", false}});
       },
       [](TOptionsDialog& d) {
         ASSERT_EQ(d.FolderList->Count(), 2);
         // The item data carries the policy flag, 1 for a policy folder and 0 for the user's.
         // Editing and removing folders depend on it.
         EXPECT_EQ(d.FolderList->ItemData(0), 1);
         EXPECT_EQ(d.FolderList->ItemData(1), 0);
         EXPECT_TRUE(d.TemplateEdit->ReadOnly());
         // A policy folder in front locks the template but not the list: adding folders is barred
         // by DisableUserLocations, which is not set here.
         EXPECT_TRUE(d.AddFolderButton->Enabled());
       }},
      {"blank computer list restricts nobody",
       [](OptionsDialogTest& t) {
         // DisableOptions=1 is present, so it is the empty computer list alone that keeps the
         // pages.
         static_cast<LoadOptionsTest&>(t).AdminIni(
             "[Restrictions]\nAdminComps=\nDisableOptions=1\n");
       },
       [](TOptionsDialog& d) { EXPECT_EQ(TreeTitles(d), kAllNodes); }},
      {"this computer in the list in other case is not restricted",
       [](OptionsDialogTest& t) {
         // The name is taken from the running machine and put in upper case, so the match has to
         // ignore case. It also follows a comma and a space, so the blank must not count as part
         // of the name.
         static_cast<LoadOptionsTest&>(t).AdminIni("[Restrictions]\nAdminComps=other, " +
                                                   AnsiUpperCase(LocalAccountDomain()) +
                                                   "\nDisableOptions=1\n");
       },
       [](TOptionsDialog& d) { EXPECT_EQ(TreeTitles(d), kAllNodes); }},
      {"this computer's whole host name in the list is not restricted",
       [](OptionsDialogTest& t) {
         static_cast<LoadOptionsTest&>(t).AdminIni("[Restrictions]\nAdminComps=other, " +
                                                   AnsiUpperCase(LocalHostName()) +
                                                   "\nDisableOptions=1\n");
       },
       [](TOptionsDialog& d) { EXPECT_EQ(TreeTitles(d), kAllNodes); }},
      {"another computer's list with options disabled hides both pages",
       [](OptionsDialogTest& t) {
         static_cast<LoadOptionsTest&>(t).AdminIni(
             "[Restrictions]\nAdminComps=other1,other2\nDisableOptions=1\n");
       },
       [](TOptionsDialog& d) { EXPECT_EQ(TreeTitles(d), kNoAdminNodes); }},
      {"another computer's list without options disabled hides nothing",
       [](OptionsDialogTest& t) {
         // The counterpart of the case before: this computer is not in the list, but without
         // DisableOptions that has no effect on the tree.
         static_cast<LoadOptionsTest&>(t).AdminIni("[Restrictions]\nAdminComps=other1\n");
       },
       [](TOptionsDialog& d) { EXPECT_EQ(TreeTitles(d), kAllNodes); }},
      {"hide policies take one page each",
       [](OptionsDialogTest&) { LoadOptionsTest::Policy(RegValue::Integer("HideBackupPage", 1)); },
       [](TOptionsDialog& d) {
         EXPECT_EQ(TreeTitles(d),
                   (std::vector<std::string>{"General", "Appearance", "Security", "Locations"}));
       }},
      {"autorun of this program with both switches",
       [](OptionsDialogTest& t) {
         // The entry has the form of a command line, with the program path in quotes and the
         // switches after it. The path must be this program's for the switches to count as its
         // own.
         static_cast<LoadOptionsTest&>(t).Integration().autorun =
             "\"" + ProgramPath() + "\" /hook /check";
       },
       [](TOptionsDialog& d) {
         EXPECT_EQ(d.NotifyCheck->State(), 1);
         EXPECT_EQ(d.HookAutorunCheck->State(), 1);
         EXPECT_TRUE(d.NotifyCheck->Enabled());
         // The state found at load is kept apart from the box, so it survives later clicks.
         EXPECT_EQ(d.NotifyStateAtLoad, 1);
       }},
      {"autorun of another program shows both boxes indeterminate",
       [](OptionsDialogTest& t) {
         // The entry does contain /check, yet the box is not checked: the path belongs to another
         // program, so the state is 2 instead of 1.
         static_cast<LoadOptionsTest&>(t).Integration().autorun = "\"/opt/other/pelorin\" /check";
       },
       [](TOptionsDialog& d) {
         EXPECT_EQ(d.NotifyCheck->State(), 2);
         EXPECT_EQ(d.HookAutorunCheck->State(), 2);
         EXPECT_EQ(d.HookStateAtLoad, 2);
       }},
      {"no autorun entry, no program file: the notify box is off",
       [](OptionsDialogTest& t) { static_cast<LoadOptionsTest&>(t).Integration().autorun = ""; },
       [](TOptionsDialog& d) {
         EXPECT_EQ(d.NotifyCheck->State(), 0);
         EXPECT_FALSE(d.NotifyCheck->Enabled());
       }},
      {"no autorun entry beside an existing program file: the notify box is on",
       [](OptionsDialogTest& t) {
         auto& lt = static_cast<LoadOptionsTest&>(t);
         lt.Integration().autorun = "";
         // An empty file is enough, since the case turns on the program file existing and not on
         // its content.
         LoadOptionsTest::WriteFile(ProgramPath(), "");
       },
       [](TOptionsDialog& d) {
         EXPECT_EQ(d.NotifyCheck->State(), 0);
         EXPECT_TRUE(d.NotifyCheck->Enabled());
       }},
      {"the hook library beside the program is noticed and its pages get their nodes",
       [](OptionsDialogTest& t) {
         // The file has no content, so its presence under this name is what counts.
         LoadOptionsTest::WriteFile(static_cast<LoadOptionsTest&>(t).Program() + "/RaDude.dll", "");
       },
       [](TOptionsDialog& d) {
         EXPECT_TRUE(d.HookLibraryPresent);
         EXPECT_EQ(TreeTitles(d), (std::vector<std::string>{
                                      "General", "Appearance", "Security", "Hot keys",
                                      "Browser menus", "Form filling", "Locations", "Backup"}));
       }},
  };
}

// Runs the rows in one fixture. The order inside the loop matters: clear what the previous row
// left, apply the row's setup, open a new dialog, then check it.
TEST_F(LoadOptionsTest, ControlsFollowSettingsPoliciesAndFiles) {
  for (const LoadCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty store, no policies and the default folder.
    Ini("");
    // Policies outlive a row unless the key is deleted. A HideBackupPage left behind, for example,
    // would take the Backup node from the rows that follow.
    registry::DeleteKey(RegistryRoot::CurrentUser, kUserPolicyKey);
    shell.admin_ini.clear();
    integration.autorun.reset();
    Folders({{data_ + "/Bases", false}});
    // Removing a file that does not exist is no error, so this also works for the first row and
    // for rows that never created it.
    std::filesystem::remove(program_ + "/RaDude.dll");
    std::filesystem::remove(ProgramPath());
    c.setup(*this);
    auto d = Open();
    c.check(*d);
  }
}

// Checks that the start page, the selected node, the title and the help context agree, both after
// opening and after a pick in the tree.
TEST_F(LoadOptionsTest, StartPageAndASecondShow) {
  auto d = Open(1);
  EXPECT_EQ(d->CurrentPage, static_cast<int>(OptionsPage::kLocations));
  EXPECT_TRUE(d->Page(OptionsPage::kLocations).Panel->Visible());
  EXPECT_FALSE(d->Page(OptionsPage::kGeneral).Panel->Visible());
  EXPECT_EQ(d->Tree->Selected(), d->Page(OptionsPage::kLocations).Node);
  EXPECT_EQ(d->TitleText, "Locations");
  EXPECT_EQ(d->Form->HelpContext(), 107);

  // A second show keeps what the user changed.
  d->TrayIconCheck->SetChecked(false);
  d->Form->Hide();
  d->Form->Show();
  // The tray box is on by default, so a reload at the second show would have checked it again.
  EXPECT_FALSE(d->TrayIconCheck->Checked());

  // The tree shows the page of the node the user picks.
  d->Tree->Select(d->Page(OptionsPage::kSecurity).Node);
  EXPECT_EQ(d->CurrentPage, static_cast<int>(OptionsPage::kSecurity));
  EXPECT_EQ(d->TitleText, "Security");
  EXPECT_EQ(d->Form->HelpContext(), 103);
}

// The start page is shown even when a policy has taken its node. The tree then has nothing to
// select, and the title stays empty.
TEST_F(LoadOptionsTest, LocationsWithoutNodeIsShownWithoutSelectionOrTitle) {
  Policy(RegValue::Integer("HideLocationsPage", 1));
  auto d = Open(1);
  EXPECT_EQ(d->Page(OptionsPage::kLocations).Node, nullptr);
  EXPECT_TRUE(d->Page(OptionsPage::kLocations).Panel->Visible());
  EXPECT_EQ(d->Tree->Selected(), nullptr);
  EXPECT_EQ(d->TitleText, "");
}

TEST_F(LoadOptionsTest, BrowserBoxesFollowTheDetectedStates) {
  // The numbers are detected states: 1 gives a checked box and 2 an indeterminate one, while 8 and
  // 16 are flags that disable the box. The last entry combines 16 with 1, and its caption gains
  // \"(*)\", explained by the note label.
  integration.browsers = {
      {"Internet Explorer", 1}, {"Firefox 3.0", 2}, {"Mozilla 1.7", 8}, {"SeaMonkey 2.0", 16 | 1}};
  auto d = Open();
  ASSERT_EQ(d->BrowserChecks.size(), 4u);
  EXPECT_EQ(d->BrowserChecks[0]->State(), 1);
  EXPECT_EQ(d->BrowserChecks[1]->State(), 2);
  EXPECT_FALSE(d->BrowserChecks[2]->Enabled());  // files missing and not integrated
  EXPECT_EQ(d->BrowserChecks[3]->Text(), "SeaMonkey 2.0 (*)");
  EXPECT_FALSE(d->BrowserChecks[3]->Enabled());
  EXPECT_TRUE(d->AdminNoteLabel->Visible());
  EXPECT_GT(d->BrowserChecks[1]->Top(), d->BrowserChecks[0]->Top());
  // The tag is one more than the index here: the box at index 2 has tag 3.
  EXPECT_EQ(d->BrowserChecks[2]->Tag(), 3);
}

TEST_F(LoadOptionsTest, NoBrowserHidesTheBoxAndSaysSo) {
  auto d = Open();
  // With no browser found the first box still exists and is merely hidden, so front() is valid
  // here.
  EXPECT_FALSE(d->BrowserChecks.front()->Visible());
  EXPECT_EQ(d->BrowsersLabel->Text(), "No supported browsers were found at this computer.");
}

}  // namespace
}  // namespace pelorin
