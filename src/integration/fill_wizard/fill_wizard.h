#pragma once

// The form-filling wizard: it chooses the database, folder and record for a web form and which
// record field belongs to which input. Two windows: an overlay that covers the browser's page
// area with a washed-out picture of it and puts one drop-down list over each input, and a small
// wizard window with four pages (database, matching records, folder and record, field
// bindings). When the form matches one record well enough it runs without showing anything.
//
// The request code uses it like this:
//   auto host = CreateFillWizardHost(parent);
//   host->Wizard().FillMode = ...; host->Wizard().Form = &form;
//   PrepareFillWizard(host->Wizard());
//   if (!ConfirmFormAction(host->Wizard())) ... stop
//   if (ExecuteFillWizard(host->Wizard()) != 1) ... stop
//   ... reads Folder, Record, TargetForm, AskAnyway, SaveFieldBindingsChecked(), FieldCombos()
//   StoreFieldBindings(host->Wizard(), stored_form);
//   DestroyFillWizardHost(host);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/drawing/geometry.h"
#include "gui/drawing/image.h"
#include "integration/fill_wizard/wizard_matcher.h"

namespace pelorin {
class TFormData;
class TEditFieldInfo;
class TPwdBase;
class TPwdFolder;
class TPwdPassword;
struct TAutoFillFieldsList;
class TzqColumnsList;
}  // namespace pelorin

namespace pelorin::gui {
class ComboBox;
class Form;
}  // namespace pelorin::gui

namespace pelorin {

class FillWizardWindow;

// One drop-down list of the overlay: the input it belongs to and the list. Item 0 is
// "< Do not fill >" (filling) or "< Ignore field >" (storing); every other item's data is a
// field id and, when storing, its text the field's name.
struct FillWizardFieldCombo {
  TEditFieldInfo* Input = nullptr;
  gui::ComboBox* Combo = nullptr;
  // The selected item (-1 none, 0 the first item).
  int SelectedIndex() const;
  // The selected item's field id; nothing is bound when the first item is selected.
  bool HasField() const { return SelectedIndex() > 0; }
  int32_t SelectedFieldId() const;
  std::string SelectedText() const;
};

// The wizard's state for one request. One exists at a time (CurrentFillWizard).
class FillWizard {
 public:
  FillWizard();
  FillWizard(const FillWizard&) = delete;
  FillWizard& operator=(const FillWizard&) = delete;
  ~FillWizard();

  bool FillMode = true;          // filling (true) or storing (false)
  TFormData* Form = nullptr;     // the request's form, the caller's
  TPwdBase* Database = nullptr;  // the current choices
  TPwdFolder* Folder = nullptr;
  TPwdPassword* Record = nullptr;               // nullptr: a new record (storing)
  TAutoFillFieldsList* BindingsForm = nullptr;  // preselects the drop-down lists
  // The stored form StoreFieldBindings writes; the caller adds a new one to the record when it
  // is not one of the record's forms.
  TAutoFillFieldsList* TargetForm = nullptr;
  int CurrentPage = -1;        // 0 to 3; -1 before the first page
  bool SkipRequest = false;    // nothing to fill, or nothing changed: no window at all
  bool ValuesChanged = false;  // automatic storing: a matching record's values differ
  bool DatabasePreselected = false;
  bool AutoMode = false;   // switched on by a match, not by the browser side
  bool AskAnyway = false;  // ask the ask-once question even in automatic mode
  bool SeveralDatabases = false;
  TPwdPassword* LastBindingsRecord = nullptr;
  gui::Image Snapshot;                      // the tinted picture of the page area
  gui::Rect NormalRect;                     // window bounds on pages 0 to 2
  gui::Rect BindingsRect;                   // and on page 3
  std::vector<WizardCandidate> Candidates;  // of the last search
  int Result = 0;                           // 0 while the wizard runs, 1 "Done", 2 "Cancel"
  std::unique_ptr<TzqColumnsList> Columns;  // record list of page 2

  // The state of "Save field bindings" (filling only).
  bool SaveFieldBindingsChecked() const;
  // The overlay's drop-down lists in input order.
  const std::vector<FillWizardFieldCombo>& FieldCombos() const;

  // The two windows; nullptr before the host built them.
  FillWizardWindow* Window() const { return window_; }
  gui::Form* Overlay() const;
  gui::Form* WizardForm() const;

 private:
  friend class FillWizardWindow;
  friend class FillWizardHost;
  FillWizardWindow* window_ = nullptr;
};

// The wizard's two windows and the keyboard hook, made per request.
class FillWizardHost {
 public:
  explicit FillWizardHost(gui::Form* parent);
  FillWizardHost(const FillWizardHost&) = delete;
  FillWizardHost& operator=(const FillWizardHost&) = delete;
  ~FillWizardHost();

  FillWizard& Wizard() { return *wizard_; }
  gui::Form& Overlay() const;
  gui::Form& WizardForm() const;

 private:
  std::unique_ptr<FillWizard> wizard_;
  std::unique_ptr<FillWizardWindow> window_;
};

// Builds the hidden overlay and wizard window and sets CurrentFillWizard.
std::unique_ptr<FillWizardHost> CreateFillWizardHost(gui::Form* parent);
// After the caller set FillMode and Form: counts the inputs, preselects the database, takes the
// picture of the page area and builds the drop-down lists.
void PrepareFillWizard(FillWizard& wizard);
// False ends the request (nothing to fill, or the user said no).
[[nodiscard]] bool ConfirmFormAction(FillWizard& wizard);
// 1 finished with "Done", 2 cancelled.
[[nodiscard]] int ExecuteFillWizard(FillWizard& wizard);
// Writes the page address and the chosen bindings into `stored_form`.
void StoreFieldBindings(FillWizard& wizard, TAutoFillFieldsList& stored_form);
// Clears CurrentFillWizard, hides and frees both windows. `host` becomes empty.
void DestroyFillWizardHost(std::unique_ptr<FillWizardHost>& host);

// The ask-once question kinds and their settings "AutoFormFill", "AutoFormUpdate",
// "AutoFormSave": 2 ask, 1 yes without asking, 0 no without asking.
enum class AskOnceKind { kFill, kUpdate, kSave };
// The answer to `question` ("%s" is the product name), asked or as stored.
[[nodiscard]] bool AskOnce(AskOnceKind kind, const std::string& question);

}  // namespace pelorin
