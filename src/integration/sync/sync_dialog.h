#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class TPwdBase;

namespace gui {
class Button;
class CheckBox;
class Edit;
class Form;
class GroupBox;
class Label;
class ListBox;
class Timer;
}  // namespace gui

// The "Synchronize %s" dialog: a folder holding other copies of the local database, the
// databases found there, and whether the local changes go to the chosen copy too. The caller
// sets Local and runs the form modally; OK synchronises and closes with OK whatever came of it.
struct TSyncDialog {
  std::unique_ptr<gui::Form> Form;
  gui::GroupBox* Group = nullptr;
  gui::Label* FolderLabel = nullptr;
  gui::Edit* FolderEdit = nullptr;
  gui::Button* BrowseButton = nullptr;
  gui::Label* ListLabel = nullptr;
  // Entry i's data is Remotes[i] (a database loaded without password); the single disabled
  // entry "There are no databases in selected folder." when there are none.
  gui::ListBox* DatabaseList = nullptr;
  gui::CheckBox* SyncLocalChanges = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  // Restarted by typing in the folder box; the list is loaded again when it fires.
  gui::Timer* ReloadTimer = nullptr;
  bool CaptionDone = false;
  TPwdBase* Local = nullptr;
  std::vector<std::unique_ptr<TPwdBase>> Remotes;

  TSyncDialog();
  ~TSyncDialog();
  TSyncDialog(const TSyncDialog&) = delete;
  TSyncDialog& operator=(const TSyncDialog&) = delete;
};

// The settings section of the last folder and database chosen per local database (key: the
// local database's GUID in braces; value: folder "," database name).
inline constexpr char kSyncSection[] = "Sync";

// Builds the dialog (not shown) over `parent`.
std::unique_ptr<TSyncDialog> SyncDialog(gui::Form* parent);

// Fills the list with the databases of the folder box's folder and preselects the first one
// named like the local database that is not the local file; OK is enabled only with a
// selection.
void LoadSyncDatabaseList(TSyncDialog& dialog);
// The step after the dialog is shown: the stored folder and database of the local database.
void LoadSyncSetting(TSyncDialog& dialog);
// "OK": stores the choice, synchronises with the selected database and closes with OK.
void SyncDialogOkClick(TSyncDialog& dialog);

}  // namespace pelorin
