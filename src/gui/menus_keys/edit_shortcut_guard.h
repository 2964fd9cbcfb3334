#pragma once

namespace pelorin::gui {

// Keeps the keys that edit fields need from the accelerators of the menus: while an edit field
// has the focus (a single- or multi-line edit, a tree's label editor, a spin box or an editable
// combo box, read-only ones included), Delete, Backspace, F2 and the clipboard and undo keys
// (Ctrl+C/V/X/Z/Y/A, Shift+Del, Shift+Ins, Ctrl+Ins) go to the field and no shortcut runs.
// Installed once for the application; further calls do nothing.
void InstallEditShortcutGuard();

// True when a key with these modifiers is one the guard keeps for edit fields.
bool IsEditKey(int virtual_key, bool control, bool shift, bool alt);

}  // namespace pelorin::gui
