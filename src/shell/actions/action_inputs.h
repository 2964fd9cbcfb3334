#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

// What the selected tree node stands for.
enum class NodeKind : uint8_t {
  kNone,      // nothing is selected
  kDatabase,  // a database's own node (a node without a parent)
  kFolder,    // a folder of an open database
  kMarker,    // a node that stands for no item (the expired records)
};

// Which of the two views has the keyboard focus.
enum class FocusedView : uint8_t { kOther, kTree, kList };

inline constexpr int kFieldCopyActions = 9;

// Everything the action states depend on, read from the window, the databases and the shell in
// one go: the states are then a function of this alone (see ComputeActionStates). The rights
// are the logged-on user's on the object named, false where that object does not exist.
struct ActionInputs {
  // The current database (the database of the selected tree node).
  struct Database {
    bool exists = false;
    bool open = false;
    bool read_only = false;
    bool load_failed = false;  // the file was found unreadable
    bool modified = false;
    bool concurrent_write = false;  // shared: saves itself after each change
    bool undo_available = false;
    bool several_users = false;
    bool first_user_enabled = false;
    bool session_is_first_user = false;
    bool windows_logon = false;  // logged on as a Windows account (a login name is set)
    bool right_admin = false;    // "A"
    bool right_print = false;    // "P"
  } db;

  NodeKind node = NodeKind::kNone;
  // Rights on the selected tree item (the database or folder of a node that is not a marker).
  struct Item {
    bool insert = false;  // "I"
    bool modify = false;  // "U"
    bool remove = false;  // "D"
    bool admin = false;   // "A"
  } item;

  // The record list: the number of selected rows and the record of the first one.
  int selected_rows = 0;
  struct Record {
    bool exists = false;
    bool remove = false;     // "D"
    bool view = false;       // "V"
    bool extract = false;    // "S"
    bool has_files = false;  // it has attachments
  } record;

  // The field-copy actions in their order: how many lead the list visible (the rest is left
  // out), and for each whether its field is a password field of the selected record.
  int visible_copy_fields = 0;
  std::array<bool, kFieldCopyActions> copy_field_is_password{};

  FocusedView focus = FocusedView::kOther;
  bool editing_label = false;  // a tree label is being edited in place
  bool item_clipboard_filled = false;

  // Over every known database.
  bool any_database_open = false;
  bool any_database_to_save = false;  // modified, writable and not shared

  // Administrative restrictions.
  bool disable_restore = false;
  bool disable_backup = false;
  bool disable_removable_wizard = false;
  bool disable_database_properties = false;

  // The program is ending, and the caller runs in the outermost message loop (not inside a
  // dialog or another nested loop).
  bool closing = false;
  bool outermost_loop = false;

  // The commands that have a body, and whether the field copy has one: an action without stays
  // disabled.
  std::bitset<kCommandCount> has_command;
  bool copy_field_has_handler = false;
};

}  // namespace pelorin::shell
