#pragma once

// The wizard's two windows: the overlay over the browser's page area (its background the tinted
// picture, one drop-down list per input) and the wizard window with its four pages and the
// buttons "Back", "Next"/"Done" and "Cancel". The pages and their rules live here; the public
// functions of fill_wizard.h drive them.

#include <memory>
#include <string>
#include <vector>

#include "gui/application/application.h"
#include "integration/fill_wizard/field_choices.h"
#include "integration/fill_wizard/fill_wizard.h"

namespace pelorin::gui {
class Button;
class CheckBox;
class Control;
class Form;
class Label;
class ListView;
class PaintBox;
class Panel;
class RadioButton;
class TreeNode;
class TreeView;
}  // namespace pelorin::gui

namespace pelorin {

class TPwdFieldsList;

// The message the wizard posts to itself to pass a page without the user (automatic mode);
// wparam: the page it passes.
inline constexpr uint32_t WM_FILLWIZARD_AUTONEXT = 0x0400 + 0x105;

// Node data of the folder tree's expired-records entry.
inline constexpr intptr_t kExpiredRecordsNode = 1;

class FillWizardWindow {
 public:
  FillWizardWindow(FillWizard& wizard, gui::Form* parent);
  FillWizardWindow(const FillWizardWindow&) = delete;
  FillWizardWindow& operator=(const FillWizardWindow&) = delete;
  ~FillWizardWindow();

  gui::Form& Overlay() const { return *overlay_; }
  gui::Form& WizardForm() const { return *wizard_form_; }
  std::vector<FillWizardFieldCombo>& Combos() { return combos_; }
  bool SaveFieldBindingsChecked() const;

  // The controls a test or the request code looks at.
  gui::Button& BackButton() const { return *back_; }
  gui::Button& NextButton() const { return *next_; }
  gui::Button& CancelButton() const { return *cancel_; }
  gui::TreeView& DatabaseTree() const { return *database_tree_; }
  gui::ListView& CandidateList() const { return *candidate_list_; }
  gui::RadioButton& UpdateMatched() const { return *update_matched_; }
  gui::CheckBox& ReviewBindings() const { return *review_bindings_; }
  gui::RadioButton& UpdateOther() const { return *update_other_; }
  gui::RadioButton& CreateNew() const { return *create_new_; }
  gui::TreeView& FolderTree() const { return *folder_tree_; }
  gui::CheckBox& UpdateExisting() const { return *update_existing_; }
  gui::ListView& RecordList() const { return *record_list_; }
  gui::CheckBox& SaveBindings() const { return *save_bindings_; }
  gui::Label& Prompt(int page) const { return *prompts_[page]; }
  gui::Control& Page(int page) const;

  // The mode's captions and prompts, the sizes from the settings and the window's place.
  void SetModeTexts();
  void PlaceWindows();
  // Builds the drop-down lists (once per request) and fills them for the current choice.
  void BuildCombos();
  void RefillCombos();
  // Puts the program's windows away, brings it forward and shows the overlay; with `activate`
  // the overlay takes the activation.
  void ShowScene(bool activate);
  // Moves to page `page` (forward validates the current page first).
  void ShowPage(int page);
  // The buttons as the user clicks them.
  void ClickNext();
  void ClickBack();
  void ClickCancel();
  // The wizard window shown and made the target of the foreground hand-over.
  void ShowWizardWindow();

  // The choices of the drop-down lists.
  std::vector<ChosenBinding> Chosen() const;
  // The folder or the record of a tree node / list row.
  TPwdFolder* NodeFolder(const gui::TreeNode* node) const;
  TPwdPassword* RecordAtRow(int row) const;

  // Saves the window sizes and the chosen database, closes what the wizard opened.
  void Closing(int result);

 private:
  void BuildOverlay();
  void BuildWizardForm();
  void BuildPage0(gui::Control& page);
  void BuildPage1(gui::Control& page);
  void BuildPage2(gui::Control& page);
  void BuildPage3(gui::Control& page);
  void LayoutPage2();
  // The open lists' item height, preview column and width for the fields offered.
  void LayOutComboItems(const std::vector<FieldChoice>& choices);
  // The wizard window's least and largest client sizes on `page`.
  void ApplySizeLimits(int page);
  // A move or resize of the wizard window by the user: the rectangle of the page shown.
  void KeepPageRect(gui::Form& form);
  // Where Tab (or Shift+Tab) moves the focus from `from`; nullptr: the ordinary order.
  gui::Control* TabTarget(const gui::Control& from, bool backward) const;
  // Moves the keyboard to `control`, activating its window first.
  void FocusAcrossWindows(gui::Control& control);
  void InstallKeyboardHook();
  bool HandleKey(gui::Message& message);

  // Page entries and validation.
  bool ValidatePage(int page);
  bool ValidateDatabasePage();
  bool ValidateCandidatePage();
  bool ValidateFolderPage();
  bool CheckRights();
  // False when the page is passed (no candidates).
  bool EnterCandidatePage();
  void EnterFolderPage();
  void EnterBindingsPage();
  void UpdateCandidateControls();
  void FillDatabaseTree();
  void FillCandidateList();
  void FillFolderTree();
  void ShowFolderRecords();
  void SortRecordList(int column);
  void FinishDone();
  void ShowError(const std::string& text, gui::Control* focus);
  // Posts itself a click on "Next" for `page`, the page being entered.
  void AutoAdvance(int page);
  TPwdFieldsList* ComboFields() const;

  FillWizard& wizard_;
  std::unique_ptr<gui::Form> overlay_;
  std::unique_ptr<gui::Form> wizard_form_;
  gui::PaintBox* background_ = nullptr;
  std::vector<FillWizardFieldCombo> combos_;
  bool combos_built_ = false;
  std::vector<FieldChoice> offered_;  // the fields the lists offer now, after the first item
  gui::Control* pages_[4] = {};
  gui::Label* prompts_[4] = {};
  gui::Panel* buttons_panel_ = nullptr;
  gui::Button* back_ = nullptr;
  gui::Button* next_ = nullptr;
  gui::Button* cancel_ = nullptr;
  gui::TreeView* database_tree_ = nullptr;
  gui::RadioButton* update_matched_ = nullptr;
  gui::ListView* candidate_list_ = nullptr;
  gui::CheckBox* review_bindings_ = nullptr;
  gui::RadioButton* update_other_ = nullptr;
  gui::RadioButton* create_new_ = nullptr;
  gui::TreeView* folder_tree_ = nullptr;
  gui::CheckBox* update_existing_ = nullptr;
  gui::ListView* record_list_ = nullptr;
  gui::CheckBox* save_bindings_ = nullptr;
  TPwdBase* record_list_database_ = nullptr;
  std::vector<TPwdPassword*> records_;  // rows of the record list
  gui::Application::MessageHook previous_hook_;
  bool hook_installed_ = false;
  bool closed_ = false;
  gui::Size normal_client_;         // the wizard window's client on pages 0 to 2
  int bindings_client_height_ = 0;  // the bindings page's fixed client height
  // Set while the wizard itself places its window: those moves are not the user's.
  bool placing_ = false;
  class Placing {
   public:
    explicit Placing(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Placing() { flag_ = before_; }
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;

   private:
    bool& flag_;
    bool before_;
  };
};

}  // namespace pelorin
