// Loading the Options dialog at its first show, and showing its pages.
#include <filesystem>
#include <system_error>

#include "editors/options/hot_key.h"
#include "editors/options/options_dialog.h"
#include "editors/options/options_services.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/controls/tree_view.h"
#include "gui/controls/up_down.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/text/text_utils.h"
#include "platform/accounts/accounts.h"
#include "platform/files/file_exists.h"
#include "platform/program/app_paths.h"
#include "platform/program/program_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/interface_font.h"
#include "platform/settings/policies.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Fills the Options dialog once from the settings, policies, the administrators' file and the
// autorun entry, then builds the page tree and opens the start page. LoadOptions drives it:
// settings come first because they set the policy flags that the folder list depends on, and the
// enabling rules follow once the values are in place. Values and states as loaded are remembered
// in the dialog, so that OK can tell what the user changed. SelectOptionsPage also serves the save
// code, which uses it to show the page of a refused input.
constexpr int kOptionsHelpContext = 100;
constexpr const char kHookLibraryFile[] = "RaDude.dll";
constexpr const char kRestrictionsSection[] = "Restrictions";

// The program's values of these options until settings are applied.
constexpr int32_t kDefaultMinBasePassword = 8;
constexpr int32_t kDefaultBackupCnt = 5;
constexpr bool kDefaultBackupOnSave = true;

// The parent folder without a trailing separator; LoadOptions uses it to look for the hook library
// beside the program.
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// The item index of a stored form-filling answer: 1 yes (first), 0 no (second), 2 ask.
int AnswerIndex(int32_t value) { return value == 2 ? 2 : (value ^ 1); }

// Splits each stored number into a key and a check mark: the kHotKeyDisabled bit clears the mark
// and is removed from the row data. WriteSettings joins them again by row number, so the rows must
// stay in the order of FormCommandWords.
void LoadHotKeyRows(TOptionsDialog& d, SettingsStore& s) {
  d.HotKeyList->ClearItems();
  for (size_t i = 0; i < kFormCommandCount; ++i) {
    const auto value = static_cast<uint32_t>(
        s.ReadInteger(kHotkeysSection, FormCommandWords[i], static_cast<int32_t>(FormHotKeys[i])));
    const uint32_t data = value & ~kHotKeyDisabled;
    const int row = d.HotKeyList->AddItem(HotKeyToText(data), static_cast<intptr_t>(data));
    d.HotKeyList->SetItemText(row, 1, FormCommandActionText(i));
    d.HotKeyList->SetChecked(row, (value & kHotKeyDisabled) == 0);
  }
}

// Reads the stored values into the controls, with policies overriding some of them. Besides the
// values it leaves marks for saving: a disabled BackupCheck or BrowseBackupButton tells
// WriteSettings not to store what a policy supplied.
void LoadSettings(TOptionsDialog& d) {
  SettingsGroup group(false);
  SettingsStore& s = AppSettings();
  const std::string o;  // the default section
  d.TrayIconCheck->SetChecked(s.ReadBool(o, "TrayIconVisible", true));
  d.HideToTrayCheck->SetChecked(s.ReadBool(o, "HideToTray", true));
  d.DefExpCheck->SetChecked(s.ReadBool(o, "DefExpTimeEnabled", false));
  d.DefExpEdit->SetText(s.ReadString(o, "DefExpTime", "90"));
  d.AutoCloseCheck->SetChecked(s.ReadBool(o, "AutoClose", true));
  d.CloseOnMinimizeCheck->SetChecked(s.ReadBool(o, "CloseDbsOnMinimize", false));
  d.ClipboardWarningCheck->SetChecked(s.ReadBool(o, "ClipboardMonitorWarning", true));
  // The setting is stored as "disable" while the box says "show", so the value is inverted here
  // and again on saving.
  d.StartupGraphicsCheck->SetChecked(!s.ReadBool(o, "DisableStartupGraphics", false));
  d.AlternateColorsCheck->SetChecked(s.ReadBool(o, "AlternateColors", true));
  d.RememberUserCheck->SetChecked(s.ReadBool(o, "RememberLastDbUser", true));
  d.DragDropCheck->SetChecked(s.ReadBool(o, "Dragndrop", true));
  const int32_t minutes = s.ReadInteger(o, "AutoCloseTime", 5);
  // The older setting counts in minutes and serves as the default for the one in seconds. With
  // neither stored, 5 * 60 gives 300 seconds; a stored 2 minutes gives 120.
  d.AutoCloseSpin->SetPosition(s.ReadInteger(o, "AutoCloseTimeSec", minutes * 60));
  d.MinPasswordSpin->SetPosition(s.ReadInteger(o, "MinBasePassword", kDefaultMinBasePassword));

  // -1 stands for "no policy". Policy value 0 ticks the box, other values clear it, and in both
  // cases the user can't change it.
  const int32_t no_backup = GetPolicyInt("DisableAutoBackup", -1);
  if (no_backup != -1) {
    d.BackupCheck->SetChecked(no_backup == 0);
    d.BackupCheck->SetEnabled(false);
  } else {
    d.BackupCheck->SetChecked(s.ReadBool(o, "BackupOnSave", kDefaultBackupOnSave));
  }
  // At least 1 is shown, even if 0 was stored when the user had emptied the box.
  d.BackupCountEdit->SetText(
      std::to_string(std::max(1, s.ReadInteger(o, "BackupCnt", kDefaultBackupCnt))));
  PolicyValue backup_folder;
  if (ReadPolicy("AutoBackupFolder", PolicyKind::Text, backup_folder)) {
    d.BackupFolderEdit->SetText(backup_folder.text);
    SetEditReadOnly(*d.BackupFolderEdit, true, true);
    d.BrowseBackupButton->SetEnabled(false);
  } else {
    // Shown in expanded form; WriteSettings passes the text through CollapseAppPath before storing
    // it.
    d.BackupFolderEdit->SetText(
        ExpandAppPath(s.ReadString(o, "BackupPath", OptionsShell().BackupFolder())));
  }
  d.DefShowPasswordCheck->SetChecked(s.ReadBool(o, "DefShowPassword", false));
  d.CloseToTrayCheck->SetChecked(s.ReadBool(o, "CloseToTray", false));
  d.StartMinimizedCheck->SetChecked(s.ReadBool(o, "StartMinimized", false));
  d.ExpandFoldersCheck->SetChecked(s.ReadBool(o, "ExpandFolders", true));

  PolicyValue template_policy;
  // The flag makes CheckInput skip its test of the template and keeps WriteSettings from storing
  // the policy's text as the user's own.
  d.TemplateFixedByPolicy = ReadPolicy("DbFileNameTemplate", PolicyKind::Text, template_policy);
  if (d.TemplateFixedByPolicy) {
    d.TemplateEdit->SetText(template_policy.text);
    d.TemplateEdit->Hide();
    d.TemplateLabel->Hide();
  } else {
    d.TemplateEdit->SetText(s.ReadString(o, "DbFileNameTemplate", kDefaultDbFileNameTemplate));
  }
  d.UserLocationsDisabled = GetPolicyBool("DisableUserLocations", false);
  // The flag must be set before LoadFolders, which uses it to leave out the user's folders, and it
  // later stops WriteFolders from replacing them.
  if (d.UserLocationsDisabled) {
    d.AddFolderButton->SetEnabled(false);
    d.RestoreDefaultsButton->Hide();
    d.FolderList->SetColor(gui::kColorBtnFace);
    SetEditReadOnly(*d.TemplateEdit, true, true);
  }

  d.ScalingSpin->SetPosition(s.ReadInteger(o, "UiScaling", 100));
  const std::string font = s.ReadString(o, "UiFont", InterfaceFontRunState().UiFontName);
  d.FontCombo->Clear();
  // The combo gets just the configured font for now; FillFontList replaces it with the installed
  // ones when the list is needed.
  d.FontCombo->SetCurrentIndex(d.FontCombo->Add(font));
  const int32_t action = s.ReadInteger(o, "DblClickAction", 0);
  // An action other than 0 or 1 selects nothing instead of an item that does not exist.
  d.DblClickCombo->SetCurrentIndex(action == 0 || action == 1 ? action : -1);

  LoadHotKeyRows(d, s);
  d.AutoFillCombo->SetCurrentIndex(AnswerIndex(s.ReadInteger(o, "AutoFormFill", 2)));
  d.AutoSaveCombo->SetCurrentIndex(AnswerIndex(s.ReadInteger(o, "AutoFormSave", 2)));
  d.AutoUpdateCombo->SetCurrentIndex(AnswerIndex(s.ReadInteger(o, "AutoFormUpdate", 2)));
  d.AutofillNotRunningCheck->SetChecked(s.ReadBool(o, "AutofillNotRunning", true));
  d.KeepRunningCheck->SetChecked(s.ReadBool(o, "KeepRunning", true));
  // Must follow the loading of AutofillNotRunningCheck, whose mark decides whether
  // KeepRunningCheck is enabled.
  UpdateKeepRunning(d);

  // Read back from the control, as saving compares with GetPosition again. Comparing with the
  // stored number could report a change if the control had adjusted it.
  d.LoadedScaling = d.ScalingSpin->GetPosition();
  d.LoadedFontName = font;
  // Taken after policy and default have been applied, so the rename question depends on what the
  // box showed at load.
  d.LoadedTemplate = d.TemplateEdit->Text();
}

// The administrators' file restricts this computer when it names other computers only.
bool OptionsRestricted(bool& disable_options) {
  disable_options = false;
  const std::string file = OptionsShell().AdminIniFile();
  if (file.empty() || !FileExists(file)) {
    return false;
  }
  TAppIniFile admin(file);
  const std::string computers = admin.ReadString(kRestrictionsSection, "AdminComps", "");
  disable_options = admin.ReadBool(kRestrictionsSection, "DisableOptions", false);
  // This computer is named by its short host name or by its whole one.
  return !computers.empty() && !IsInList(computers, LocalAccountDomain(), ",") &&
         !IsInList(computers, LocalHostName(), ",");
}

// Sets the two autorun boxes from the entry's command line. Without an entry they keep the state
// they have.
void LoadAutorun(TOptionsDialog& d) {
  const std::optional<std::string> entry = OptionsIntegration().AutorunEntry();
  if (!entry) {
    return;
  }
  std::string value = *entry;
  // Quotes are removed so the path can be compared as a prefix: "C:\P\app.exe" /check becomes
  // C:\P\app.exe /check, leaving " /check" as the rest.
  std::erase(value, '"');
  if (!value.empty()) {
    const std::string program = ProgramPath();
    if (value.size() >= program.size() && SameText(value.substr(0, program.size()), program)) {
      const std::string rest = value.substr(program.size());
      d.NotifyCheck->SetChecked(rest.find("/check") != std::string::npos);
      d.HookAutorunCheck->SetChecked(rest.find("/hook") != std::string::npos);
    } else {
      // The entry starts something other than this program, so both boxes show the undetermined
      // state. As long as the user leaves them, OK does not rewrite the entry.
      d.NotifyCheck->SetState(2);
      d.HookAutorunCheck->SetState(2);
    }
  }
  // With the program file absent the box can't be switched on, but a box that is already on or
  // undetermined stays usable.
  d.NotifyCheck->SetEnabled(d.NotifyCheck->State() != 0 || FileExists(ProgramPath()));
}

void LoadFolders(TOptionsDialog& d) {
  d.FolderList->Clear();
  const std::vector<DatabaseFolder>& folders = DatabaseFolders();
  for (const DatabaseFolder& folder : folders) {
    // Stopping at the first user's folder relies on the policy folders standing at the front of
    // the list. The test of front() below relies on the same order.
    if (d.UserLocationsDisabled && !folder.fixed_by_policy) {
      break;
    }
    d.FolderList->Add(folder.path, folder.fixed_by_policy ? 1 : 0);
  }
  if (!folders.empty() && folders.front().fixed_by_policy) {
    SetEditReadOnly(*d.TemplateEdit, true, true);
  }
}

void AddTreeNodes(TOptionsDialog& d, bool restricted, bool disable_options) {
  // Nodes are added in call order, which is the order the user sees. A page left out keeps its
  // panel but has a null Node, a case SelectOptionsPage handles.
  auto add = [&d](OptionsPage page) {
    TOptionsPage& p = d.Page(page);
    p.Node = d.Tree->AddNode(nullptr, p.Title);
  };
  add(OptionsPage::kGeneral);
  add(OptionsPage::kAppearance);
  add(OptionsPage::kSecurity);
  // The pages of the hot keys, the browser menus and the form-filling answers are loaded and
  // written only when the hook library is there; they get their nodes then, so that the user can
  // reach what OK writes.
  if (d.HookLibraryPresent) {
    add(OptionsPage::kHotKeys);
    add(OptionsPage::kBrowserMenus);
    add(OptionsPage::kFormFilling);
  }
  // Being restricted is not enough: the administrators' file must also ask for the options to be
  // disabled. Each page can be hidden by its own policy as well.
  const bool admin_hides = restricted && disable_options;
  if (!admin_hides && !GetPolicyBool("HideLocationsPage", false)) {
    add(OptionsPage::kLocations);
  }
  if (!admin_hides && !GetPolicyBool("HideBackupPage", false)) {
    add(OptionsPage::kBackup);
  }
}

}  // namespace

// Before the list is filled the combo holds nothing comparable, so the language counts as
// unchanged. Afterwards both sides are combo positions.
bool TOptionsDialog::LanguageChanged() const {
  return LanguagesLoaded && LanguageCombo->CurrentIndex() != LanguageIndexAtLoad;
}

void LoadOptions(TOptionsDialog& d) {
  if (d.LoadedOnce) {
    return;
  }
  // Set before the work, so showing the dialog again does not overwrite what the user has entered.
  d.LoadedOnce = true;
  d.HookLibraryPresent =
      FileExists((std::filesystem::path(FolderOf(ProgramPath())) / kHookLibraryFile).string());
  LoadSettings(d);
  bool disable_options = false;
  const bool restricted = OptionsRestricted(disable_options);
  LoadAutorun(d);
  LoadFolders(d);
  UpdateFolderButtons(d);
  UpdateDefaultExpiration(d);
  UpdateInactivityClose(d);
  UpdatePasswordAdvice(d);
  UpdateBackupCount(d);
  // Has to come after LoadAutorun; an earlier copy would make RunSteps see a change and rewrite
  // the autorun entry on every OK.
  d.NotifyStateAtLoad = d.NotifyCheck->State();
  d.HookStateAtLoad = d.HookAutorunCheck->State();
  AddTreeNodes(d, restricted, disable_options);
  SelectOptionsPage(d, d.StartPage == 1 ? OptionsPage::kLocations : OptionsPage::kGeneral);
  d.Tree->SetFocus();
}

// Shows the chosen panel before hiding the others, so the form is not left without a page in
// between. Page values double as indexes into Pages.
void SelectOptionsPage(TOptionsDialog& d, OptionsPage page) {
  const int index = static_cast<int>(page);
  TOptionsPage& p = d.Pages[index];
  p.Panel->Show();
  d.Form->SetHelpContext(p.HelpContext != 0 ? p.HelpContext : kOptionsHelpContext);
  // The tree follows without running its selection handler again.
  d.CurrentPage = index;
  // A page without a tree node clears the selection and the title, so neither keeps naming the
  // previous page.
  if (p.Node == nullptr) {
    d.Tree->Select(nullptr);
    d.TitleText.clear();
  } else {
    d.Tree->Select(p.Node);
    gui::TreeNode* parent = p.Node->Parent();
    // A nested node is titled with its parent, as in "Parent :: Child"; a top-level node with its
    // own text.
    d.TitleText = parent != nullptr ? parent->Text() + " :: " + p.Node->Text() : p.Node->Text();
  }
  d.TitleBand->Invalidate();
  for (int i = 0; i < kOptionsPageCount; ++i) {
    if (i != index) {
      d.Pages[i].Panel->Hide();
    }
  }
}

// Returns the raw stored numbers, with the disabled bit still in them, unlike the dialog's rows. A
// command with nothing stored yields its built-in key.
std::vector<gui::EditorServices::FormHotKey> StoredFormHotKeys() {
  std::vector<gui::EditorServices::FormHotKey> out;
  SettingsGroup group(false);
  for (size_t i = 0; i < kFormCommandCount; ++i) {
    out.push_back({FormCommandWords[i], static_cast<uint32_t>(AppSettings().ReadInteger(
                                            kHotkeysSection, FormCommandWords[i],
                                            static_cast<int32_t>(FormHotKeys[i])))});
  }
  return out;
}

}  // namespace pelorin
