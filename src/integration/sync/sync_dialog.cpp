/*
 * Lets the user pick a database from a folder and synchronizes the local database with it.
 * SyncDialog builds the window and connects its handlers; Local must be set before the window is
 * shown, because the first show puts its name into the caption and posts the message that loads
 * the stored choice. Typing, browsing and the stored choice all lead to LoadSyncDatabaseList,
 * which fills the list and the Remotes its entries point into. OK stores the choice under the
 * local database's GUID and then synchronizes.
 */
#include "integration/sync/sync_dialog.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "database/file/pwd_base.h"
#include "gui/application/application.h"
#include "gui/application/messages.h"
#include "gui/application/timer.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "integration/sync/synchronize_databases.h"
#include "platform/settings/settings_store.h"
#include "platform/system/guid.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kReloadDelayMs = 1000;

// The database files of a folder, in name order; a folder that cannot be read has none.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // The error-code forms keep a bad folder from throwing; a failure midway ends the loop with the
  // files found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Kept apart from the loop's error, so an entry whose type cannot be read is skipped without
    // ending the listing.
    std::error_code type_error;
    if (it->is_regular_file(type_error)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The database of the file with only its plain part read; nothing when it is no database.
std::unique_ptr<TPwdBase> PlainDatabase(const std::string& file) {
  auto database = std::make_unique<TPwdBase>(TPwdBase::ForFile{});
  try {
    database->SetFileName(file);
    database->LoadFromFile(file);
    if (database->LoadFailed()) return nullptr;
    database->Close();
  } catch (...) {
    return nullptr;
  }
  return database;
}

// Where the folder of a stored "folder,name" value ends. Folder and name may both hold commas:
// the longest part before a comma that is a folder on disk is the folder; when none is (the
// device is not there), the folder ends at the first comma.
size_t FolderEnd(const std::string& stored) {
  // For "/mnt/a,b,Home" this tries "/mnt/a,b" (comma at 8), then "/mnt/a" (comma at 6); when
  // neither is a folder, the result is 6. The test for comma > 0 keeps comma - 1 from wrapping
  // round and starting the search at the end again.
  for (size_t comma = stored.rfind(','); comma != std::string::npos && comma > 0;
       comma = stored.rfind(',', comma - 1)) {
    std::error_code error;
    if (std::filesystem::is_directory(stored.substr(0, comma), error)) return comma;
  }
  return stored.find(',');
}

// The list is disabled while it holds only the "no databases" line, so that line cannot enable OK.
void UpdateOkButton(TSyncDialog& d) {
  d.OkButton->SetEnabled(d.DatabaseList->Enabled() && d.DatabaseList->CurrentIndex() >= 0);
}

// The first equal name wins; without one, the selection made by LoadSyncDatabaseList stays.
void SelectByName(TSyncDialog& d, const std::string& name) {
  for (int i = 0; i < d.DatabaseList->Count(); ++i) {
    if (d.DatabaseList->ItemText(i) == name) {
      d.DatabaseList->SetCurrentIndex(i);
      break;
    }
  }
  UpdateOkButton(d);
}

void BrowseClick(TSyncDialog& d) {
  const std::optional<std::string> folder = gui::ChooseFolder(
      d.Form.get(), LoadResString("Select remote database folder:"), d.FolderEdit->Text());
  if (!folder) return;
  d.FolderEdit->SetText(*folder);
  // Loads at once, and stops the reload timer in case the new text started it, so the folder is
  // not read a second time.
  LoadSyncDatabaseList(d);
}

}  // namespace

TSyncDialog::TSyncDialog() = default;
TSyncDialog::~TSyncDialog() {
  // The list's entries point into Remotes: the form and its controls go first.
  Form.reset();
  Remotes.clear();
}

std::unique_ptr<TSyncDialog> SyncDialog(gui::Form* parent) {
  // The handlers below hold a reference to this heap object, which stays in place when the
  // unique_ptr is returned.
  auto dialog = std::make_unique<TSyncDialog>();
  TSyncDialog& d = *dialog;
  // The %s stays in the caption until OnShow fills in the name of the local database.
  d.Form = gui::NewDialogForm(parent, LoadResString("Synchronize %s"), 497, 292);
  gui::Form& form = *d.Form;
  d.Group = gui::NewGroupBox(form, "");
  d.Group->SetBounds(8, 4, 481, 248);
  d.FolderLabel = gui::NewLabel(*d.Group, LoadResString("Remote database folder:"));
  d.FolderLabel->SetAutoSize(true);
  d.FolderLabel->SetPosition(12, 18);
  d.FolderEdit = gui::NewEdit(*d.Group);
  d.FolderEdit->SetName("FolderEdit");
  d.FolderEdit->SetBounds(12, 36, 368, 21);
  d.FolderEdit->SetColor(gui::kColorWindow);
  d.BrowseButton = gui::NewButton(*d.Group, LoadResString("Browse..."));
  d.BrowseButton->SetBounds(390, 35, 79, 23);
  d.ListLabel =
      gui::NewLabel(*d.Group, LoadResString("Select remote database for synchronization:"));
  d.ListLabel->SetAutoSize(true);
  d.ListLabel->SetPosition(12, 68);
  d.DatabaseList = gui::NewListBox(*d.Group);
  d.DatabaseList->SetName("DatabaseList");
  d.DatabaseList->SetBounds(12, 86, 457, 126);
  d.SyncLocalChanges =
      gui::NewCheckBox(*d.Group, LoadResString("Synchronize local changes to remote database"));
  d.SyncLocalChanges->SetBounds(12, 220, 457, 17);
  d.OkButton = gui::NewButton(form, LoadResString("OK"));
  d.OkButton->SetBounds(326, 260, 75, 23);
  d.OkButton->SetEnabled(false);
  form.SetDefaultButton(d.OkButton);
  d.CancelButton = gui::NewButton(form, LoadResString("Cancel"));
  d.CancelButton->SetBounds(414, 260, 75, 23);
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);
  d.ReloadTimer = gui::NewTimer(form, kReloadDelayMs);
  d.ReloadTimer->SetEnabled(false);

  d.ReloadTimer->OnTimer = [&d](gui::Timer&) { LoadSyncDatabaseList(d); };
  d.FolderEdit->OnChange = [&d](gui::Control&) {
    // Switching the timer off and on restarts the delay, so the folder is read only after 1,000 ms
    // without a change, not at each keystroke.
    d.ReloadTimer->SetEnabled(false);
    d.ReloadTimer->SetEnabled(true);
  };
  d.BrowseButton->OnClick = [&d](gui::Control&) { BrowseClick(d); };
  d.DatabaseList->OnChange = [&d](gui::Control&) { UpdateOkButton(d); };
  d.OkButton->OnClick = [&d](gui::Control&) { SyncDialogOkClick(d); };
  form.OnShow = [&d](gui::Control&) {
    // A later show must neither format the caption again nor load the stored folder over the one
    // the user entered.
    if (d.CaptionDone) return;
    d.CaptionDone = true;
    if (d.Local != nullptr) d.Form->SetCaption(FormatText(d.Form->Caption(), {d.Local->Name()}));
    // Posted, not called, so that the folder is read from the message loop after this handler has
    // returned.
    d.Form->PostMessage(gui::WM_DEFERRED);
  };
  form.OnMessage = [&d](gui::Message& message) {
    if (message.msg != gui::WM_DEFERRED) return false;
    LoadSyncSetting(d);
    return true;
  };
  PrepareDialog(form, true);
  form.SetActiveControl(d.FolderEdit);
  return dialog;
}

void LoadSyncDatabaseList(TSyncDialog& d) {
  BusyScope busy;
  d.ReloadTimer->SetEnabled(false);
  // Cleared before Remotes, because the entries hold plain pointers to the databases freed there.
  d.DatabaseList->Clear();
  d.Remotes.clear();
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
  // Read after the pending messages were handled, so edits still in the queue count.
  const std::string folder = d.FolderEdit->Text();
  if (!folder.empty()) {
    for (const std::string& file : FilesOf(folder)) {
      std::unique_ptr<TPwdBase> database = PlainDatabase(file);
      if (database == nullptr) continue;
      // The entry borrows the pointer and Remotes takes ownership next; moving the unique_ptr
      // leaves the database at the same address.
      d.DatabaseList->Add(database->Name(), reinterpret_cast<intptr_t>(database.get()));
      d.Remotes.push_back(std::move(database));
    }
  }
  if (d.Remotes.empty()) {
    d.DatabaseList->Add(LoadResString("There are no databases in selected folder."));
    d.DatabaseList->SetEnabled(false);
  } else {
    d.DatabaseList->SetEnabled(true);
    // Preselects the first database named like the local one, ignoring case, unless it is the
    // local file itself: for a local "Work", a "work" in another file is chosen. The index in
    // Remotes serves as the row number, so both must be filled in the same order.
    for (size_t i = 0; i < d.Remotes.size() && d.Local != nullptr; ++i) {
      const TPwdBase& remote = *d.Remotes[i];
      if (AnsiSameText(remote.Name(), d.Local->Name()) &&
          !SameDatabaseFile(remote.FileName(), d.Local->FileName())) {
        d.DatabaseList->SetCurrentIndex(static_cast<int>(i));
        break;
      }
    }
  }
  UpdateOkButton(d);
}

void LoadSyncSetting(TSyncDialog& d) {
  if (d.Local == nullptr) return;
  std::string stored;
  {
    SettingsGroup settings(false);
    if (settings)
      stored = AppSettings().ReadString(kSyncSection, GuidToString(d.Local->Guid()), "");
  }
  const size_t comma = FolderEnd(stored);
  // For "/mnt/a,Work" the folder is "/mnt/a" and the name "Work". Without a comma the position is
  // npos, so the whole text becomes the folder and no name is looked for; with nothing stored, the
  // folder is empty and the list shows no databases.
  d.FolderEdit->SetText(stored.substr(0, comma));
  LoadSyncDatabaseList(d);
  // Comes after the load, so a stored name that is found replaces the preselection by the local
  // name.
  if (comma != std::string::npos) SelectByName(d, stored.substr(comma + 1));
}

void SyncDialogOkClick(TSyncDialog& d) {
  const int index = d.DatabaseList->CurrentIndex();
  // The "no databases" line was added without a database, so its item data must not be used as a
  // pointer.
  if (d.Local == nullptr || !d.DatabaseList->Enabled() || index < 0) return;
  auto* remote = reinterpret_cast<TPwdBase*>(d.DatabaseList->ItemData(index));
  {
    SettingsGroup settings(true);
    if (settings) {
      // Written before synchronizing, so the choice is remembered even when that fails.
      // LoadSyncSetting splits this "folder,name" text again.
      AppSettings().WriteString(kSyncSection, GuidToString(d.Local->Guid()),
                                d.FolderEdit->Text() + "," + d.DatabaseList->ItemText(index));
    }
  }
  const SyncDirection direction =
      d.SyncLocalChanges->Checked() ? SyncDirection::kBothWays : SyncDirection::kLocalOnly;
  // The result is not used: once the call returns, the dialog closes with OK whatever the outcome.
  static_cast<void>(SynchronizeDatabases(*d.Local, *remote, direction, SyncReport::kShow));
  d.Form->SetModalResult(gui::kModalOk);
}

}  // namespace pelorin
