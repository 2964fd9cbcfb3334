#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editors/changes_log/changes_log_filter_values.h"

namespace pelorin {

class TDateTimePicker;
class TPwdBase;

namespace gui {
class Button;
class ComboBox;
class Edit;
class Form;
}  // namespace gui

// The "Filter" dialog of a change-log window: made once per window and kept hidden between
// uses, so that the last filter stays in force for every reload.
struct TChangesLogFilter {
  ~TChangesLogFilter();

  std::unique_ptr<gui::Form> Form;
  TDateTimePicker* DateFromBox = nullptr;
  TDateTimePicker* DateToBox = nullptr;
  gui::ComboBox* UserBox = nullptr;
  gui::ComboBox* ActionBox = nullptr;
  gui::Edit* ComputerEdit = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* ClearButton = nullptr;
  gui::Button* CancelButton = nullptr;

  TChangesLogFilterValues Values;
  // The database the lists were last filled for, and the GUIDs and action values behind their
  // lines (line 0 is the empty "any" line).
  const TPwdBase* ListsDatabase = nullptr;
  std::vector<TGuid> UserGuids;
  std::vector<uint8_t> ActionValues;
  bool Shown = false;
};

std::unique_ptr<TChangesLogFilter> BuildChangesLogFilter(gui::Form* parent);

// Refills the user and action lists when the database is not the one they were filled for: an
// empty line, then every user and group; an empty line, then "Insert", "Update", "Delete" and,
// for a database that logs to the action-log server, each server action that has a name.
void FillChangesLogFilterLists(TChangesLogFilter& filter, const TPwdBase& database,
                               const std::vector<std::string>& action_names);

// Puts the stored values into the controls (the computer box keeps what it holds).
void ShowChangesLogFilterValues(TChangesLogFilter& filter);

// OK: the controls' state becomes the stored values.
void ApplyChangesLogFilter(TChangesLogFilter& filter);

// "Clear": no dates, the empty lines, an empty computer box; the dialog stays open.
void ClearChangesLogFilterControls(TChangesLogFilter& filter);

}  // namespace pelorin
