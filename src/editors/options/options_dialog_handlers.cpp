// The Options dialog's handlers: enabling rules, the folder list, the backup folder, the lazily
// filled language and font lists, the browser check boxes and the hot-key rows.
#include <algorithm>

#include "editors/options/add_folder_dialog.h"
#include "editors/options/hot_key_dialog.h"
#include "editors/options/options_dialog.h"
#include "editors/options/options_services.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/hot_key_edit.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/color.h"
#include "gui/drawing/font_families.h"
#include "gui/forms/form.h"
#include "gui/languages/locale_ids.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shared_state.h"
#include "platform/program/app_paths.h"
#include "platform/program/program_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Keeps the Options dialog's controls consistent with each other and edits its lists before
// anything is stored. The Update functions derive enabled states and advice from the current
// control values, so they must run again after those values change. The folder and hot-key
// functions change the list rows, and folder edits also set DatabasesChanged. The language and
// font lists are filled once, on demand, guarded by flags that the save code relies on. The
// browser boxes carry tags that lead back to their entries in Browsers when OK applies them.
constexpr int kStrongPasswordLength = 8;
constexpr uint32_t kBrowserNeedsAdmin = 16;
constexpr uint32_t kBrowserFilesMissing = 8;
// The low three bits of a browser's state hold the value; bits 8 and 16 are flags beside it. The
// save code has a constant of the same name, and the two must agree.
constexpr uint32_t kBrowserStateMask = 7;

// A number box with its label and spin control, enabled together.
void EnableNumberBox(gui::Edit& edit, TUpDown& spin, gui::Control* label, bool on,
                     gui::Color disabled_colour) {
  edit.SetEnabled(on);
  edit.SetColor(on ? gui::kColorWindow : disabled_colour);
  spin.SetEnabled(on);
  // The label is optional; a caller may pass null for a number box without one.
  if (label != nullptr) {
    label->SetEnabled(on);
  }
}

}  // namespace

void UpdateDefaultExpiration(TOptionsDialog& d) {
  EnableNumberBox(*d.DefExpEdit, *d.DefExpSpin, d.DaysLabel, d.DefExpCheck->Checked(),
                  gui::kColorBtnFace);
}

void UpdateInactivityClose(TOptionsDialog& d) {
  EnableNumberBox(*d.AutoCloseEdit, *d.AutoCloseSpin, d.SecondsLabel, d.AutoCloseCheck->Checked(),
                  gui::kColorBtnFace);
}

void UpdateBackupCount(TOptionsDialog& d) {
  // The parent's colour when off: the page's face colour.
  EnableNumberBox(*d.BackupCountEdit, *d.BackupCountSpin, d.BackupCountLabel,
                  d.BackupCheck->Checked(), gui::kColorBtnFace);
}

// Changes just the enabled state. The check mark of KeepRunningCheck survives while it is
// disabled, and OK still stores it.
void UpdateKeepRunning(TOptionsDialog& d) {
  d.KeepRunningCheck->SetEnabled(d.AutofillNotRunningCheck->Checked());
}

void UpdateFolderButtons(TOptionsDialog& d) {
  const int index = d.FolderList->CurrentIndex();
  // Item data 0 marks a user's folder and 1 one fixed by policy, which can be neither edited nor
  // removed. The index test comes first so that ItemData is not asked about row -1.
  const bool editable = index >= 0 && d.FolderList->ItemData(index) == 0;
  d.EditFolderButton->SetEnabled(editable);
  d.RemoveFolderButton->SetEnabled(editable);
}

// The limit itself counts as strong: position 7 gives the bold dark red warning, position 8 the
// plain advice.
void UpdatePasswordAdvice(TOptionsDialog& d) {
  const bool weak = d.MinPasswordSpin->GetPosition() < kStrongPasswordLength;
  const std::string text =
      weak ? LoadResString(
                 "WARNING: Passwords less than 8 characters in length do not guarantee "
                 "strong database protection!")
           : LoadResString(
                 "Use passwords 8 or more characters in length to protect your "
                 "databases.");
  // The text tells the two states apart, so moving from 9 to 10 changes nothing here and avoids
  // setting the font and colour again.
  if (d.PasswordAdviceLabel->Text() == text) {
    return;
  }
  d.PasswordAdviceLabel->SetText(text);
  gui::FontSpec font = d.Form->Font();
  font.bold = weak;
  d.PasswordAdviceLabel->SetFont(font);
  d.PasswordAdviceLabel->SetTextColor(weak ? gui::Rgb(128, 0, 0) : gui::kColorWindowText);
}

// Serves both adding and editing. When adding, the selection is irrelevant; when editing, the
// selected row supplies the starting path and receives the result.
void EditDatabaseFolder(TOptionsDialog& d, bool editing) {
  std::unique_ptr<TAddFolderDialog> folder = AddFolderDialog(d.Form.get());
  const int selected = d.FolderList->CurrentIndex();
  if (editing) {
    if (selected < 0) {
      return;
    }
    folder->Form->SetCaption(LoadResString("Edit folder"));
    folder->SetPath(d.FolderList->ItemText(selected));
  }
  if (folder->Form->ShowModal() != gui::kModalOk) {
    return;
  }
  std::string path = folder->Path();
  // One trailing separator is dropped before the comparison, so "D:\Data\" and "D:\Data" count as
  // the same folder.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
    path.pop_back();
  }
  // A path already listed, in any letter case, is selected instead of being added twice. The row
  // being edited takes part too, so confirming an unchanged path ends here and leaves
  // DatabasesChanged alone.
  for (int i = 0; i < d.FolderList->Count(); ++i) {
    if (SameText(d.FolderList->ItemText(i), path)) {
      d.FolderList->SetCurrentIndex(i);
      UpdateFolderButtons(d);
      return;
    }
  }
  int index = selected;
  if (editing) {
    d.FolderList->SetItemText(selected, path);
  } else {
    // Data 0 makes the new row a user's folder, which WriteFolders will store.
    index = d.FolderList->Add(path, 0);
  }
  d.FolderList->SetCurrentIndex(index);
  UpdateFolderButtons(d);
  d.DatabasesChanged = true;
}

// Checks the row's data itself, not relying on the button being disabled, so a folder fixed by
// policy stays. The last folder may be removed here; CheckInput refuses an empty list on OK.
void RemoveDatabaseFolder(TOptionsDialog& d) {
  const int index = d.FolderList->CurrentIndex();
  if (index < 0 || d.FolderList->ItemData(index) != 0) {
    return;
  }
  if (MsgBox(FormatText(LoadResString("Do you want to remove folder '%s' from the list ?"),
                        {d.FolderList->ItemText(index)}),
             MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  d.FolderList->Delete(index);
  // Selects the row that moved up, or the new last one. With three rows, deleting row 2 gives
  // min(2, 1) = 1; deleting the sole row gives -1, no selection.
  d.FolderList->SetCurrentIndex(std::min(index, d.FolderList->Count() - 1));
  UpdateFolderButtons(d);
  d.DatabasesChanged = true;
}

void RestoreDefaultDatabaseFolder(TOptionsDialog& d) {
  if (MsgBox(LoadResString("Do you want to restore default databases location ?"),
             MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // Runs from the end because each deletion shifts the later rows down; going upwards would skip
  // the row after a deleted one. Rows fixed by policy are kept.
  for (int i = d.FolderList->Count() - 1; i >= 0; --i) {
    if (d.FolderList->ItemData(i) == 0) {
      d.FolderList->Delete(i);
    }
  }
  d.FolderList->Add(DefaultDatabasesFolder(), 0);
  UpdateFolderButtons(d);
  d.DatabasesChanged = true;
  // Nothing is renamed yet. If this text differs from LoadedTemplate, CheckInput asks about
  // renaming when the user presses OK.
  d.TemplateEdit->SetText(kDefaultDbFileNameTemplate);
}

void BrowseBackupFolder(TOptionsDialog& d) {
  const std::string start = ExpandAppPath(d.BackupFolderEdit->Text());
  // An empty box has no folder to prepare, and the chooser is then opened with an empty start
  // path.
  if (!start.empty()) {
    ForcePrivateFolder(start);
  }
  if (auto chosen = gui::ChooseFolder(
          d.Form.get(), LoadResString("Choose folder where backup files will be stored:"), start)) {
    d.BackupFolderEdit->SetText(*chosen);
  }
}

void FillLanguageList(TOptionsDialog& d) {
  if (d.LanguagesLoaded) {
    return;
  }
  BusyScope busy;
  d.LanguagesLoaded = true;
  d.LanguageCombo->Clear();
  const gui::SharedState& shared = gui::SharedRunState();
  // The running language is just the fallback. A stored choice wins, because a language picked
  // earlier may still be waiting for the next start.
  std::string current = LanguageExtFromLCID(shared.CurrentLanguage.LangId);
  if (SettingsGroup group(false); group) {
    current = AppSettings().ReadString("", "Language", current);
  }
  d.LanguageIndexAtLoad = -1;
  if (shared.LanguageManager != nullptr &&
      shared.LanguageManager->EnumLanguageDLLs(&d.LanguageModules)) {
    for (size_t i = 0; i < d.LanguageModules.Count(); ++i) {
      const TDLLInfoItem& module = d.LanguageModules.GetItem(i);
      // Leaves out the program's own file and modules whose Value differs from that of this
      // executable.
      if (SameText(module.FileName, ProgramPath()) || module.Value != shared.ExeLanguageValue) {
        continue;
      }
      std::string name = module.Name;
      // The current language is shown by its native name, or by its plain name if the native one
      // is empty. The others keep their plain names.
      if (SameText(LanguageExtFromLCID(module.LangId), current)) {
        const std::string native = Utf16ToUtf8(module.WideName);
        name = native.empty() ? module.Name : native;
        d.LanguageIndexAtLoad = static_cast<int32_t>(i);
      }
      // The item data keeps the module index, since skipped modules and the combo's own order can
      // make positions differ from it.
      d.LanguageCombo->Add(name, static_cast<intptr_t>(i));
    }
  }
  d.LanguageCombo->SetCurrentIndex(-1);
  int position = -1;
  for (int i = 0; i < d.LanguageCombo->Count(); ++i) {
    if (d.LanguageCombo->ItemData(i) == d.LanguageIndexAtLoad) {
      position = i;
      break;
    }
  }
  d.LanguageCombo->SetCurrentIndex(position);
  // From here the field holds a combo position instead of a module index, as LanguageChanged
  // compares it with CurrentIndex. If module 4 sits at position 2, it changes from 4 to 2; with no
  // match it stays -1.
  d.LanguageIndexAtLoad = position;
}

void FillFontList(TOptionsDialog& d) {
  if (d.FontsLoaded) {
    return;
  }
  BusyScope busy;
  // Drops the single item LoadSettings put in; the search below selects that font again in the
  // full list.
  d.FontCombo->Clear();
  std::vector<std::string> added;
  for (const std::string& family : gui::InstalledFontFamilies()) {
    // On Windows a leading '@' marks the vertical-writing variant of a font, which is no use for
    // the interface.
    if (family.empty() || family.front() == '@') {
      continue;
    }
    if (std::any_of(added.begin(), added.end(),
                    [&](const std::string& a) { return SameText(a, family); })) {
      continue;
    }
    added.push_back(family);
    d.FontCombo->Add(family);
  }
  d.FontsLoaded = true;
  int position = -1;
  for (int i = 0; i < d.FontCombo->Count(); ++i) {
    if (SameText(d.FontCombo->ItemText(i), d.LoadedFontName)) {
      position = i;
      break;
    }
  }
  // A configured font that is not installed stays in the list: looking at the list must not
  // turn into a change of the font.
  if (position < 0 && !d.LoadedFontName.empty()) {
    position = d.FontCombo->Add(d.LoadedFontName);
  }
  d.FontCombo->SetCurrentIndex(position);
}

// Reuses the first check box for the first browser and clones its font and size for the others.
// BrowserChecks must already hold that box. Later boxes are appended, so this is to run once per
// dialog.
void FillBrowserList(TOptionsDialog& d) {
  d.Browsers = OptionsIntegration().DetectBrowsers();
  gui::CheckBox* first = d.BrowserChecks.front();
  if (d.Browsers.empty()) {
    first->Hide();
    d.BrowsersLabel->SetText(LoadResString("No supported browsers were found at this computer."));
    return;
  }
  bool needs_admin = false;
  // One and a half box heights from top to top: a height of 20 gives a step of 30.
  const int step = first->Height() + first->Height() / 2;
  for (size_t i = 0; i < d.Browsers.size(); ++i) {
    const gui::IntegrationServices::Browser& browser = d.Browsers[i];
    gui::CheckBox* box = first;
    if (i > 0) {
      gui::CheckBox* previous = d.BrowserChecks.back();
      box = gui::NewCheckBox(*first->Parent(), "");
      box->SetFont(first->Font());
      box->SetBounds(first->Left(), previous->Top() + step, first->Width(), first->Height());
      d.BrowserChecks.push_back(box);
    }
    const bool admin = (browser.state & kBrowserNeedsAdmin) != 0;
    needs_admin = needs_admin || admin;
    box->SetText(browser.name + (admin ? " (*)" : ""));
    const uint32_t state = browser.state & kBrowserStateMask;
    box->SetState(state == 2 ? 2 : (state == 1 ? 1 : 0));
    // Missing files block a browser only while its state is 0. State 8 disables the box, but 9 (8
    // + 1) leaves it enabled so the user can still switch it off.
    box->SetEnabled(!admin && !((browser.state & kBrowserFilesMissing) != 0 && state == 0));
    // One-based, so that ApplyIntegration can treat 0 as a box without a browser and use tag - 1
    // as the index.
    box->SetTag(static_cast<intptr_t>(i + 1));
  }
  if (needs_admin) {
    d.AdminNoteLabel->SetText(
        FormatText(LoadResString("* You need to run %s as Administrator to modify this option."),
                   {"Pelorin"}));
    d.AdminNoteLabel->Show();
  }
}

void EditHotKeyRow(TOptionsDialog& d) {
  const int row = d.HotKeyList->CurrentRow();
  if (row < 0) {
    return;
  }
  std::unique_ptr<THotKeyDialog> dialog = HotKeyDialog(d.Form.get());
  dialog->PromptLabel->SetText(HotKeyPrompt(d.HotKeyList->CellText(row, 1)));
  // The capture starts from the row's key, which carries no disabled bit; that state lives in the
  // row's check mark and is untouched here.
  dialog->Capture.HotKey = static_cast<uint32_t>(d.HotKeyList->ItemData(row));
  if (dialog->Form->ShowModal() == gui::kModalOk) {
    // The key value and its text are replaced together. The value is what CheckInput compares and
    // WriteSettings stores; the text is for display.
    d.HotKeyList->SetItemData(row, static_cast<intptr_t>(dialog->Capture.HotKey));
    d.HotKeyList->SetItemText(row, 0, dialog->KeyEdit->Text());
  }
}

}  // namespace pelorin
