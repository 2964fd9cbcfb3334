#pragma once

// What the other folders call of the record window and the editing dialogs, the column lists, the
// password generator and the change-log window, as the shell and the reports call them. Operations
// are added here as their callers are built; each has a body that says the service is missing, so a
// fake needs to override only what its test uses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/form.h"

namespace pelorin {
class TPwdBase;
class TPwdFileAttach;
class TPwdFolder;
class TPwdItem;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::gui {

class Button;
class Control;
class Edit;

// ---- Record window, folder properties, image picker ----

// What the shell sets and reads of the record window; the editors' window object extends it.
struct RecordWindowCommon {
  virtual ~RecordWindowCommon() = default;
  std::unique_ptr<gui::Form> Form;
  // Disabled by the caller when the user may not modify the record.
  gui::Button* OkButton = nullptr;
  // An existing record is edited (false: a new one); set before BuildFieldEditors.
  bool ExistingRecord = false;
  // The caption while the title is empty; set before BuildFieldEditors.
  std::string CaptionBase;
  // The record the window works on; the image picker replaces it when the database was
  // reloaded meanwhile and sets it to nullptr when the record is gone. Read back after the run.
  TPwdPassword* Record = nullptr;
  // The window's own actions (custom images edited) left the database modified, also on Cancel.
  bool IconsChanged = false;
};

// What the shell sets and reads of the "Folder properties" dialog.
struct FolderPropertiesCommon {
  virtual ~FolderPropertiesCommon() = default;
  std::unique_ptr<gui::Form> Form;
  gui::Edit* NameEdit = nullptr;
  // Set by the caller; the image picker replaces it after a reload and sets it to nullptr when
  // the folder is gone. Read back after the run.
  TPwdFolder* Folder = nullptr;
  int32_t IconIndex = 0;
};

// ---- end of the record window block ----

class EditorServices {
 public:
  virtual ~EditorServices() = default;

  // ---- Record window, attachments, folder and file properties, image picker ----
  // Builds the record window over `owner`; it is the current record window until it is freed.
  virtual std::unique_ptr<RecordWindowCommon> BuildRecordWindow(gui::Form* owner);
  // The record window while one exists, else nullptr.
  virtual RecordWindowCommon* CurrentRecordWindow();
  // Lays out one labelled editor per field of the record's folder and prepares the window.
  virtual void BuildFieldEditors(RecordWindowCommon& window, TPwdPassword& record);
  // After the record was found again in a reloaded database: the editors work on its fields.
  virtual void RebindFieldEditors(RecordWindowCommon& window, TPwdPassword& record);
  // validate_only: checks every editor (shows why one is invalid, false); else writes every
  // editor's value (and the icon) into the record, which is in edit or insert state.
  virtual bool StoreFieldValues(RecordWindowCommon& window, TPwdPassword& record,
                                bool validate_only);
  // Full paths, one per line (CR LF): added to the window's pending attachments.
  virtual void AddAttachments(RecordWindowCommon& window, const std::string& file_names);
  // Makes the record's attachments those of the window (nothing when the page was never shown).
  virtual void MergePendingAttachments(RecordWindowCommon& window, TPwdPassword& record);
  // Asks for a folder and writes the attachments (of one database) into it.
  virtual void ExtractAttachments(const std::vector<TPwdFileAttach*>& attachments);
  // The description editor of the record window while it is shown, else nullptr; closing all
  // secondary windows ends it with 1.
  virtual gui::Form* DescriptionEditorWindow();
  // Builds and prepares the "Folder properties" dialog; it is not shown.
  virtual std::unique_ptr<FolderPropertiesCommon> ShowFolderProperties(gui::Form* parent);
  // The image picker under an icon box; see FolderPropertiesCommon for `item`.
  virtual bool PickImage(gui::Control& icon_box, TPwdBase& database, int32_t& icon_number,
                         TPwdItem*& item);
  // ---- end of the record window block ----
};

}  // namespace pelorin::gui
