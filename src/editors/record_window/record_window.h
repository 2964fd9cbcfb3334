#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editors/attachments/files_page_host.h"

namespace pelorin {

class TDateTimePicker;
class TPwdField;
class TPwdPassword;
class TUpDown;

namespace gui {
class Control;
class ImageComboBox;
}  // namespace gui

// Help topics of the window.
inline constexpr int kHelpNewRecord = 471;
inline constexpr int kHelpExistingRecord = 472;
// The masked text of a stored password the user has not revealed.
inline constexpr const char kMaskedPassword[] = "******";

// One built editor of the record window. The index of the entry is the tag of each of its
// controls, so that a handler finds its entry from the control that raised the event.
struct TFieldEditorRec {
  gui::Control* Editor = nullptr;
  // The square button of a password or URL field, "Edit..." of a multi-line field, the days
  // edit of the expiry field.
  gui::Control* Companion = nullptr;
  // The "Show %s" check box of a password field.
  gui::Control* Extra = nullptr;
  // The spin control of a number field or of the expiry days.
  TUpDown* Spin = nullptr;
  // Re-bound by FieldId when the record object is replaced.
  TPwdField* Field = nullptr;
  int32_t FieldId = 0;
  // Password fields: the value as stored, read once at build time, kept protected (in the
  // process's memory cipher) and made clear only to reveal it or to store it.
  std::string StoredValue;
  // The page that holds the editor.
  int32_t Page = 0;
  // What the editor showed for the stored value when it was built (EditorShownState; none for a
  // password, whose masked text decides instead): an editor that still shows it keeps the
  // stored value as it is, so that no value changes by being shown and read back.
  std::optional<std::string> Shown;
};

// The state an editor shows, as text that tells two states apart: the text of an edit, the
// choice of a list, the date (or none) of a picker, the check of a check box.
std::string EditorShownState(const TFieldEditorRec& entry, uint8_t data_type);

// The record window: the editors of one record on one page per section, the icon box and the
// "Files" page with the record's attachments. It never writes the record while it is open.
struct RecordWindow : FilesPageHost {
  gui::Button* CancelButton = nullptr;
  bool FirstShown = false;
  bool ExpiryUpdating = false;
  gui::Control* TitleEditor = nullptr;
  gui::ImageComboBox* IconCombo = nullptr;
  TDateTimePicker* ExpiryPicker = nullptr;
  std::string TitleFieldName;
  bool SinglePage = false;
  std::vector<TFieldEditorRec> Editors;
  // Each section page's first control to focus (nullptr: none).
  std::vector<gui::Control*> PageFocus;
  int32_t IconIndex = 0;
  // While a drag of files is over the form, Escape does not cancel it.
  gui::Button* SavedCancelButton = nullptr;

  RecordWindow() = default;
  ~RecordWindow() override;
  RecordWindow(const RecordWindow&) = delete;
  RecordWindow& operator=(const RecordWindow&) = delete;

  // The entry whose field has this id, or nullptr.
  TFieldEditorRec* EditorOf(int32_t field_id);
};

// The one record window while it exists (nullptr otherwise).
RecordWindow* CurrentRecordWindow();

// Builds the window over `parent` (nullptr: the application): caption "New record", the OK
// and Cancel buttons, the page control; not shown. It is the current window until freed.
std::unique_ptr<RecordWindow> BuildRecordWindow(gui::Form* parent);
// Lays out the pages and editors of the record's fields, the Files page, the final sizes and
// prepares the dialog. The caller sets ExistingRecord and CaptionBase first.
void BuildFieldEditors(RecordWindow& window, TPwdPassword& record);
// Every entry works on the fields of `record` (found by field id) from now on.
void RebindFieldEditors(RecordWindow& window, TPwdPassword& record);
// validate_only: checks every editor and returns false at the first invalid one, after showing
// why (its page selected, it focused); otherwise writes the icon and the value of every editor
// that changed into the record (in edit or insert state) and returns true. Without the checks
// (the program ended the window) a value that would not pass them is not written: the field
// keeps its stored value and its name joins the window's KeptValues.
[[nodiscard]] bool StoreFieldValues(RecordWindow& window, TPwdPassword& record, bool validate_only);

// Handlers, callable as the user would trigger them.
void RecordWindowOkClick(RecordWindow& window);
void ShowPasswordClick(RecordWindow& window, TFieldEditorRec& entry);
void GeneratePasswordClick(RecordWindow& window, TFieldEditorRec& entry);
void GoToAddressClick(RecordWindow& window, TFieldEditorRec& entry);
void EditMultilineClick(RecordWindow& window, TFieldEditorRec& entry);
// The Float spin: the edit's number (0 when it does not parse) plus delta.
void StepFloatEditor(TFieldEditorRec& entry, int delta);
// The first show: icon box heights, page focus or the title from the first pending file, and
// the file drop target.
void RecordWindowFirstShow(RecordWindow& window);
// The page change: the page's first editor gets the focus, or the Files page is filled.
void RecordPageChanged(RecordWindow& window);
// The message-2024 work: the image picker for the icon box, then the record re-bound or the
// window closed.
void RecordWindowPickIcon(RecordWindow& window);

}  // namespace pelorin
