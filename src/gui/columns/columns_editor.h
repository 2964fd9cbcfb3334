#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "gui/columns/column_model.h"

namespace pelorin {

namespace gui {
class Button;
class Control;
class Form;
class Label;
class ListView;
class Panel;
}  // namespace gui

// The width of one character of the list font whose column widths are counted in characters
// (its average character width plus its overhang), when the caller knows it.
using TColumnCharWidth = std::optional<int32_t>;

// The columns editor: a check-box list of a column set's columns with "Up", "Down",
// "Properties...", "OK" and "Cancel", working on a copy of the set. The "Setup columns" dialog
// is the editor alone in a window; other dialogs embed it and drop what they do not need.
struct TColumnsEditor {
  ~TColumnsEditor();

  gui::Panel* Panel = nullptr;
  gui::ListView* List = nullptr;
  gui::Label* Label = nullptr;
  gui::Button* UpButton = nullptr;
  gui::Button* DownButton = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::Button* PropertiesButton = nullptr;
  // The working copy; every list entry carries one of its columns.
  std::unique_ptr<TzqColumnsList> Columns;
  // kColumnsCaptionsStored: captions may be edited, and a new caption renames the column.
  uint8_t Flags = 0;
  TColumnCharWidth CharWidth;
  bool Changed = false;
};

// Builds the editor into `parent` (a form, or a panel of a host window) with an empty working
// copy; its panel fills the parent.
std::unique_ptr<TColumnsEditor> BuildColumnsEditor(gui::Control& parent);

// The working copy becomes a copy of `list`, one checked-when-visible entry per column in
// order; the first entry is selected.
void FillColumnsEditor(TColumnsEditor& editor, const TzqColumnsList& list);

// Takes the entries back into the working copy (visibility, caption, order) and, when `list`
// is given, copies the working copy into it, setting its Modified when anything changed.
void ApplyColumnsEditor(TColumnsEditor& editor, TzqColumnsList* list);

void UpdateColumnsEditorButtons(TColumnsEditor& editor);

// "Setup columns" on `list`; true when the user confirmed (the list then holds the result).
[[nodiscard]] bool ShowColumnsDialog(TzqColumnsList& list, uint8_t flags,
                                     TColumnCharWidth char_width, gui::Form* parent);

// "Column properties" of the selected entry.
void ShowColumnProperties(TColumnsEditor& editor);

}  // namespace pelorin
