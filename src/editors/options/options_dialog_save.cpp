// OK of the Options dialog: the checks that may refuse it, the questions, the writes in their
// order and what follows them.
#include <algorithm>

#include "editors/options/font_change_confirm_dialog.h"
#include "editors/options/hot_key.h"
#include "editors/options/options_dialog.h"
#include "editors/options/options_services.h"
#include "editors/options/rename_database_files.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/locale_ids.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shared_state.h"
#include "platform/program/app_paths.h"
#include "platform/program/program_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Carries out OK in a fixed order: input is checked and questions are asked before the first
// write, then come settings, folders, autorun, the system hook, browser integration and the
// renaming of database files. Earlier steps prepare later ones, as a rename needs the new template
// in the store first. The values remembered at load decide which steps have work to do. The modal
// result is set near the end, so a refused check or an exception before that leaves the dialog
// without an OK result. It also runs the dialog for callers and reports the outcome.
constexpr uint32_t kBrowserStateMask = 7;

std::string Trimmed(const std::string& text) { return std::string(TrimAscii(text)); }

// Font names are the same in any letter case.
bool FontChanged(const TOptionsDialog& d) {
  return !SameText(d.FontCombo->Text(), d.LoadedFontName);
}

// Steps 1 to 5: true when OK may go on; a refusal writes nothing.
bool CheckInput(TOptionsDialog& d) {
  if (d.FolderList->Count() == 0) {
    SelectOptionsPage(d, OptionsPage::kLocations);
    d.AddFolderButton->SetFocus();
    MsgBox(LoadResString("You must specify at least one folder."), MB_ICONERROR);
    return false;
  }
  if (!d.TemplateFixedByPolicy) {
    // The trimmed text goes back into the box because the later comparison and WriteSettings read
    // it from there.
    d.TemplateEdit->SetText(Trimmed(d.TemplateEdit->Text()));
    // The template must contain '*', so "*.db" passes and "data.db" is refused.
    if (d.TemplateEdit->Text().find('*') == std::string::npos) {
      SelectOptionsPage(d, OptionsPage::kLocations);
      d.TemplateEdit->SetFocus();
      MsgBox(LoadResString("Invalid database file name template."), MB_ICONERROR);
      return false;
    }
  }
  // Three answers: Yes keeps the new template, No restores the loaded one and goes on with the
  // other options, Cancel gives up this OK. No is the default button, as the change affects
  // existing files.
  if (d.TemplateEdit->Text() != d.LoadedTemplate) {
    const int answer = MsgBox(
        FormatText(LoadResString("All database files will be renamed using new database file name "
                                 "template '%s'.\r\rDo you want to change database file name "
                                 "template?"),
                   {d.TemplateEdit->Text()}),
        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDCANCEL) {
      return false;
    }
    if (answer == IDNO) {
      d.TemplateEdit->SetText(d.LoadedTemplate);
    }
  }
  if (d.HookLibraryPresent) {
    for (int i = 0; i < d.HotKeyList->RowCount(); ++i) {
      // Compares each pair of rows once. The row data has no disabled bit, so an unchecked row
      // still collides with a checked one using the same key.
      for (int j = i + 1; j < d.HotKeyList->RowCount(); ++j) {
        const auto key = static_cast<uint32_t>(d.HotKeyList->ItemData(i));
        if (key == static_cast<uint32_t>(d.HotKeyList->ItemData(j))) {
          SelectOptionsPage(d, OptionsPage::kHotKeys);
          d.HotKeyList->SetFocus();
          MsgBox(FormatText(LoadResString("Hot key %s is assigned for more then one action."),
                            {HotKeyToText(key)}),
                 MB_ICONERROR);
          return false;
        }
      }
    }
  }
  if (FontChanged(d)) {
    std::unique_ptr<TFontChangeConfirmDialog> confirm = FontChangeConfirmDialog(d.Form.get());
    confirm->SetSampleFont(d.FontCombo->Text());
    if (confirm->Form->ShowModal() != IDYES) {
      SelectOptionsPage(d, OptionsPage::kGeneral);
      d.FontCombo->SetFocus();
      return false;
    }
  }
  return true;
}

// Item index 0 (yes) is stored as 1, 1 (no) as 0, 2 (ask) as 2.
int32_t AnswerValue(int index) { return index == 2 ? 2 : (index ^ 1); }

// Text that is not a number counts as 0, which RunSteps takes as "no backups".
int32_t NumberOf(const std::string& text) { return ParseDecimalInt32(text).value_or(0); }

// Step 8. False when the store cannot be written: then nothing is.
bool WriteSettings(TOptionsDialog& d) {
  SettingsGroup group(true);
  if (!group) {
    return false;
  }
  SettingsStore& s = AppSettings();
  const std::string o;
  s.WriteBool(o, "TrayIconVisible", d.TrayIconCheck->Checked());
  s.WriteBool(o, "HideToTray", d.HideToTrayCheck->Checked());
  s.WriteBool(o, "DefExpTimeEnabled", d.DefExpCheck->Checked());
  s.WriteString(o, "DefExpTime", d.DefExpEdit->Text());
  s.WriteBool(o, "AutoClose", d.AutoCloseCheck->Checked());
  s.WriteBool(o, "CloseDbsOnMinimize", d.CloseOnMinimizeCheck->Checked());
  s.WriteInteger(o, "AutoCloseTimeSec", d.AutoCloseSpin->GetPosition());
  s.WriteInteger(o, "MinBasePassword", d.MinPasswordSpin->GetPosition());
  // A disabled box means the policy decides; storing its mark would replace the user's own
  // setting.
  if (d.BackupCheck->Enabled()) {
    s.WriteBool(o, "BackupOnSave", d.BackupCheck->Checked());
  }
  // An empty box stores 0 here, and the next load shows it as 1, with backups switched off by
  // RunSteps.
  s.WriteInteger(o, "BackupCnt", NumberOf(d.BackupCountEdit->Text()));
  if (d.BrowseBackupButton->Enabled()) {
    s.WriteString(o, "BackupPath", CollapseAppPath(d.BackupFolderEdit->Text()));
  }
  s.WriteBool(o, "DefShowPassword", d.DefShowPasswordCheck->Checked());
  s.WriteBool(o, "CloseToTray", d.CloseToTrayCheck->Checked());
  s.WriteBool(o, "StartMinimized", d.StartMinimizedCheck->Checked());
  s.WriteBool(o, "ExpandFolders", d.ExpandFoldersCheck->Checked());
  if (!d.TemplateFixedByPolicy) {
    s.WriteString(o, "DbFileNameTemplate", d.TemplateEdit->Text());
  }
  s.WriteBool(o, "ClipboardMonitorWarning", d.ClipboardWarningCheck->Checked());
  s.WriteBool(o, "DisableStartupGraphics", !d.StartupGraphicsCheck->Checked());
  s.WriteBool(o, "AlternateColors", d.AlternateColorsCheck->Checked());
  s.WriteBool(o, "RememberLastDbUser", d.RememberUserCheck->Checked());
  s.WriteBool(o, "Dragndrop", d.DragDropCheck->Checked());
  s.WriteInteger(o, "UiScaling", d.ScalingSpin->GetPosition());
  s.WriteString(o, "UiFont", d.FontCombo->Text());
  s.WriteInteger(o, "DblClickAction", d.DblClickCombo->CurrentIndex());
  if (d.HookLibraryPresent) {
    // Bounded by both counts, as the row number indexes FormCommandWords.
    for (int i = 0; i < d.HotKeyList->RowCount() && i < static_cast<int>(kFormCommandCount); ++i) {
      uint32_t value = static_cast<uint32_t>(d.HotKeyList->ItemData(i));
      if (!d.HotKeyList->Checked(i)) {
        // Puts the check mark back into the number, undoing the split made by LoadHotKeyRows.
        value |= kHotKeyDisabled;
      }
      s.WriteInteger(kHotkeysSection, FormCommandWords[static_cast<size_t>(i)],
                     static_cast<int32_t>(value));
    }
    s.WriteInteger(o, "AutoFormFill", AnswerValue(d.AutoFillCombo->CurrentIndex()));
    s.WriteInteger(o, "AutoFormSave", AnswerValue(d.AutoSaveCombo->CurrentIndex()));
    s.WriteInteger(o, "AutoFormUpdate", AnswerValue(d.AutoUpdateCombo->CurrentIndex()));
    s.WriteBool(o, "AutofillNotRunning", d.AutofillNotRunningCheck->Checked());
    s.WriteBool(o, "KeepRunning", d.KeepRunningCheck->Checked());
  }
  // If the language list was never opened, the stored language is left alone.
  if (d.LanguagesLoaded && d.LanguageCombo->CurrentIndex() >= 0) {
    const auto module =
        static_cast<size_t>(d.LanguageCombo->ItemData(d.LanguageCombo->CurrentIndex()));
    // The item data is an index into LanguageModules, not a combo position, and is checked against
    // the list before use.
    if (module < d.LanguageModules.Count()) {
      s.WriteString(o, "Language", LanguageExtFromLCID(d.LanguageModules.GetItem(module).LangId));
    }
  }
  return true;
}

// Step 9: the user's folders of the list replace those of the program's list and are stored.
void WriteFolders(TOptionsDialog& d) {
  // The dialog did not show the user's folders in this case, so rebuilding from its rows would
  // lose them.
  if (d.UserLocationsDisabled) {
    return;
  }
  std::vector<DatabaseFolder>& folders = DatabaseFolders();
  std::erase_if(folders, [](const DatabaseFolder& f) { return !f.fixed_by_policy; });
  for (int i = 0; i < d.FolderList->Count(); ++i) {
    // Rows fixed by policy are still in the program's list; adding them again would duplicate them
    // as user's folders.
    if (d.FolderList->ItemData(i) != 0) {
      continue;
    }
    std::string path = ExpandAppPath(d.FolderList->ItemText(i));
    // A lone "/" is kept, since removing it would leave an empty path.
    if (path.size() > 1 && path.back() == '/') {
      path.pop_back();
    }
    folders.push_back({path, false});
  }
  SaveDatabaseFolders();
}

// Steps 12 to 15: the wanted state of each browser and the integration in the new language.
void ApplyIntegration(TOptionsDialog& d) {
  const bool language_changed = d.LanguageChanged();
  std::vector<gui::IntegrationServices::Browser> wanted = d.Browsers;
  for (gui::CheckBox* box : d.BrowserChecks) {
    const intptr_t tag = box->Tag();
    if (tag <= 0 || static_cast<size_t>(tag) > wanted.size()) {
      continue;
    }
    gui::IntegrationServices::Browser& browser = wanted[static_cast<size_t>(tag - 1)];
    const auto state = static_cast<uint32_t>(box->State());
    const bool keep = state == 1 && language_changed;
    // A box still in its detected state is passed as 2, any other with its own state. Detected 1
    // and still ticked gives 2, but gives 1 if the language changed, so the integration is applied
    // again in the new language. Detected 1 and cleared gives 0.
    browser.state = !keep && state == (browser.state & kBrowserStateMask) ? 2 : state;
  }
  uint32_t previous_language = 0;
  std::unique_ptr<TKLocUtils>& languages = gui::SharedRunState().LanguageManager;
  auto switch_to = [&languages](uint32_t lang_id) {
    if (languages == nullptr) {
      return;
    }
    // The native language comes from the program's own resources; the others are loaded by their
    // extension.
    if (lang_id == languages->NativeLanguageId()) {
      languages->UseExecutableResources();
    } else {
      languages->SwitchLanguageByExt(LanguageExtFromLCID(lang_id));
    }
  };
  if (language_changed && languages != nullptr) {
    // Must be read before the switch, as it is what both the normal path and the exception path
    // return to.
    previous_language = languages->CurrentLanguageInfo().LangId;
    const auto module =
        static_cast<size_t>(d.LanguageCombo->ItemData(d.LanguageCombo->CurrentIndex()));
    switch_to(d.LanguageModules.GetItem(module).LangId);
  }
  try {
    if (d.HookLibraryPresent) {
      OptionsIntegration().ApplyBrowserIntegration(wanted, false);
    }
  } catch (...) {
    // Without this a failed integration would leave the running program in the new language. The
    // exception then goes on to SaveOptions.
    if (language_changed) {
      switch_to(previous_language);
    }
    throw;
  }
  // The new language takes effect at the next start.
  if (language_changed) {
    switch_to(previous_language);
  }
}

// Once BeginBusy has run, an exception skips EndBusy; SaveOptions makes up for that with
// ResetBusy.
void RunSteps(TOptionsDialog& d) {
  if (!CheckInput(d)) {
    return;
  }
  // These three take effect after a restart. The test stands after CheckInput, so the user is not
  // told to restart for input that is then refused.
  if (d.LanguageChanged() || FontChanged(d) || d.ScalingSpin->GetPosition() != d.LoadedScaling) {
    MsgBox(LoadResString("You should restart application to apply changes."), MB_ICONWARNING);
  }
  BeginBusy();
  // An empty number box switches its option off, and this has to happen before WriteSettings reads
  // the check boxes.
  if (Trimmed(d.DefExpEdit->Text()).empty()) {
    d.DefExpCheck->SetChecked(false);
  }
  if (Trimmed(d.AutoCloseEdit->Text()).empty()) {
    d.AutoCloseCheck->SetChecked(false);
  }
  if (NumberOf(d.BackupCountEdit->Text()) == 0) {
    d.BackupCheck->SetChecked(false);
  }
  const bool written = WriteSettings(d);
  if (!written) {
    // Without the new template in the store a rename would number the files under the old
    // one; the user hears that nothing was kept instead of finding it out later.
    MsgBox(LoadResString("The options cannot be saved: the settings cannot be written."),
           MB_ICONWARNING);
  }
  WriteFolders(d);
  // The entry is rewritten only after a change, so one belonging to another program stays as it is
  // while the boxes are undetermined.
  if (d.NotifyCheck->State() != d.NotifyStateAtLoad ||
      d.HookAutorunCheck->State() != d.HookStateAtLoad) {
    OptionsIntegration().SetAutorun(d.HookAutorunCheck->State(), d.NotifyCheck->State(), false);
  }
  // A result of 0 means failure. The user is told, but the remaining steps still run.
  if (d.HookLibraryPresent && OptionsIntegration().CallHookLibrary(true, "", ProgramPath()) == 0) {
    MsgBox(LoadResString("Unable to install system hook."), MB_ICONWARNING);
  }
  ApplyIntegration(d);
  // After a No to the rename question the box equals LoadedTemplate again, so nothing is renamed.
  if (written && d.TemplateEdit->Text() != d.LoadedTemplate) {
    RenameDatabaseFiles();
  }
  // Follows the writes and the rename, so the program takes over the settings in their final
  // state.
  OptionsShell().ApplySettings();
  d.Form->SetModalResult(gui::kModalOk);
  EndBusy();
}

}  // namespace

// The outer guard of OK: no exception gets past it from RunSteps. Steps completed before the
// exception are not undone.
void SaveOptions(TOptionsDialog& d) {
  try {
    RunSteps(d);
  } catch (...) {
    ResetBusy();
    ShowError("");
  }
}

// Creates the dialog under the busy cursor, runs it modally and returns its result.
gui::EditorServices::OptionsOutcome RunOptionsDialog(gui::Form* parent, int start_page) {
  BeginBusy();
  std::unique_ptr<TOptionsDialog> d;
  try {
    d = ShowOptionsDialog(parent);
  } catch (...) {
    // Balances BeginBusy if creation fails, so the busy cursor does not stay on for the caller.
    EndBusy();
    throw;
  }
  // Set before ShowModal, because LoadOptions reads it at the first show: 1 opens the locations
  // page, other values the general one.
  d->StartPage = static_cast<uint8_t>(start_page);
  EndBusy();
  gui::EditorServices::OptionsOutcome outcome;
  outcome.modal_result = d->Form->ShowModal();
  // Reported whatever button closed the dialog, so a caller has to look at modal_result as well.
  outcome.databases_changed = d->DatabasesChanged;
  return outcome;
}

}  // namespace pelorin
