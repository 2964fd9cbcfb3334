#pragma once

// What the other folders call of the record window and the editing dialogs, the column lists, the
// password generator and the change-log window, as the shell and the reports call them. Operations
// are added here as their callers are built; each has a body that says the service is missing, so a
// fake needs to override only what its test uses.

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/exception.h"

namespace pelorin {
class TPwdItem;
}

namespace pelorin::gui {

class Form;

class EditorServices {
 public:
  virtual ~EditorServices() = default;

  // ---- Options dialog and hot keys ----
  // What the Options dialog hands back to the options command of the main window.
  struct OptionsOutcome {
    int modal_result = 0;            // 1 OK, 2 Cancel
    bool databases_changed = false;  // the folder list was edited; act on it only after OK
  };
  // Builds the Options dialog over `parent`, opens it at `start_page` (1 the Locations page,
  // other values the General page), runs it modally and frees it.
  virtual OptionsOutcome ShowOptionsDialog(Form* parent, int start_page) {
    (void)parent;
    (void)start_page;
    throw Exception("The Options dialog is not available.");
  }
  // One stored hot key of the browser-side commands: its command word ("SaveForm", "FillForm",
  // "GenPwd", "OpenVornak") and its value (a Windows virtual-key code in bits 0-15, modifier
  // bits 0x100000 Shift, 0x200000 Ctrl, 0x400000 Alt, 0x800000 Windows key, 0x4000000 off).
  struct FormHotKey {
    std::string command;
    uint32_t value = 0;
  };
  // The hot keys as the settings hold them, in command order; none without the editors.
  virtual std::vector<FormHotKey> StoredFormHotKeys() { return {}; }
  // The display text of a hot-key value ("Ctrl+Alt+S"); empty without the editors.
  virtual std::string HotKeyToText(uint32_t hot_key) {
    (void)hot_key;
    return {};
  }
  // ---- end of options dialog and hot keys ----

  // ---- Database properties, users and permissions ----
  // Runs the permissions dialog for `item` (a folder or record; `name` fills the caption) and
  // applies the change inside the lock of the item's own database. True only when the lock was
  // taken and the change applied: the database is then left locked, and the caller re-finds the
  // item by GUID, saves the database when it is modified and unlocks it. False after Cancel, a
  // read-only dialog, a refused lock or an error (already shown); nothing is locked then.
  virtual bool EditPermissions(TPwdItem& item, const std::string& name, bool read_only) {
    (void)item;
    (void)name;
    (void)read_only;
    throw Exception("The permissions dialog is not available.");
  }
  // ---- end of database properties, users and permissions ----
};

}  // namespace pelorin::gui
