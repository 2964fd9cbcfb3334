// The wizard's pages: entering them, validating them on the way forward, and the buttons.
#include <algorithm>

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shared_state.h"
#include "gui/services/shell_services.h"
#include "integration/fill_wizard/fill_wizard_texts.h"
#include "integration/fill_wizard/fill_wizard_window.h"
#include "integration/forms/form_data.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Images of the database and folder trees in the shared image list.
constexpr int kFolderImage = 1;
constexpr int kClosedDatabaseImage = 2;
constexpr int kOpenDatabaseImage = 3;

// Without the integration service this is false. EnterCandidatePage uses it to stop the automatic
// step for a request that is not quiet.
bool ShiftOverride() {
  return gui::Services().integration != nullptr &&
         gui::Services().integration->FormCommandShiftHeld();
}

// Searches depth first, the node itself included, and returns the first match.
gui::TreeNode* FindNode(gui::TreeNode* node, intptr_t data) {
  if (node == nullptr) return nullptr;
  if (node->Data() == data) return node;
  for (int i = 0; i < node->ChildCount(); ++i) {
    if (gui::TreeNode* found = FindNode(node->Child(i), data)) return found;
  }
  return nullptr;
}

// Counts the node itself, so 1 means a node without children. The node must not be null.
int CountNodes(const gui::TreeNode* node) {
  int count = 1;
  for (int i = 0; i < node->ChildCount(); ++i) count += CountNodes(node->Child(i));
  return count;
}

bool RecordExpired(TPwdPassword& record, TDateTime now) {
  TPwdFieldsList* fields = record.GetFields();
  const TPwdField* expires = fields != nullptr ? fields->FindByKind(kKindExpires) : nullptr;
  if (expires == nullptr) return false;
  const double value = expires->GetAsDateTime();
  // A value of 0 means no expiry date is set; without this test it would lie before every current
  // date and count as expired.
  return value != 0 && value < now;
}

// Orders two records by one field: numbers and dates by value, other values as texts.
bool RecordLess(TPwdPassword* a, TPwdPassword* b, int32_t field_id) {
  TPwdFieldsList* fields_a = a->GetFields();
  const TPwdField* fa = fields_a != nullptr ? fields_a->FindById(field_id) : nullptr;
  if (fa == nullptr) return false;
  const uint8_t type = fa->DataType();
  // By value 9 comes before 10, while as texts "10" would come before "9". The type is taken from
  // a's field and used for b's as well.
  if (type == kDataTypeDate || type == kDataTypeInteger || type == kDataTypeFloat) {
    const double va = type == kDataTypeInteger ? fa->GetAsInteger() : fa->GetAsFloat();
    TPwdFieldsList* fields_b = b->GetFields();
    const TPwdField* fb = fields_b->FindById(field_id);
    const double vb =
        fb == nullptr ? 0 : (type == kDataTypeInteger ? fb->GetAsInteger() : fb->GetAsFloat());
    return va < vb;
  }
  const std::string ta = fa->GetDisplayText();
  TPwdFieldsList* fields_b = b->GetFields();
  const TPwdField* fb = fields_b->FindById(field_id);
  // A record without the field is compared as an empty text, as it counts as 0 in the numeric
  // branch above.
  return AnsiCompareText(ta, fb != nullptr ? fb->GetDisplayText() : std::string()) < 0;
}

}  // namespace

// Gives the folder a tree node stands for. The expired records node has a marker instead of a
// pointer as its data, so its parent is taken; the marker must never reach the cast below.
TPwdFolder* FillWizardWindow::NodeFolder(const gui::TreeNode* node) const {
  if (node == nullptr) return nullptr;
  if (node->Data() == kExpiredRecordsNode) node = node->Parent();
  if (node == nullptr || node->Data() == 0 || node->Data() == kExpiredRecordsNode) return nullptr;
  return dynamic_cast<TPwdFolder*>(reinterpret_cast<TPwdItem*>(node->Data()));
}

// A row of -1 or past the end gives nullptr, so callers can pass CurrentRow() unchecked.
TPwdPassword* FillWizardWindow::RecordAtRow(int row) const {
  return row >= 0 && row < static_cast<int>(records_.size()) ? records_[row] : nullptr;
}

void FillWizardWindow::ShowError(const std::string& text, gui::Control* focus) {
  MsgBox(text, MB_ICONERROR);
  if (focus != nullptr && focus->Visible()) focus->SetFocus();
}

// Posts a message instead of changing the page directly: it is called while ShowPage is still
// entering a page, before CurrentPage and the button caption are final.
void FillWizardWindow::AutoAdvance(int page) {
  wizard_form_->PostMessage(WM_FILLWIZARD_AUTONEXT, page);
}

void FillWizardWindow::ClickNext() {
  if (wizard_.Result != 0) return;
  // The caption decides what the button does, so whoever sets it to kDoneCaption also makes the
  // next click finish the wizard.
  if (next_->Text() == LoadResString(kDoneCaption)) {
    FinishDone();
  } else {
    ShowPage(wizard_.CurrentPage + 1);
  }
}

void FillWizardWindow::ClickBack() {
  // Going back never validates, because ShowPage checks a page only on the way forward.
  if (wizard_.Result == 0 && wizard_.CurrentPage > 0) ShowPage(wizard_.CurrentPage - 1);
}

void FillWizardWindow::ClickCancel() {
  // The first result stands; a later click cannot change it.
  if (wizard_.Result == 0) wizard_.Result = gui::kModalCancel;
}

void FillWizardWindow::FinishDone() {
  if (!ValidatePage(wizard_.CurrentPage)) return;
  // Finishing before page 3 means ShowPage has not refilled the lists for the record just
  // validated. They must be current here, since Chosen() and later StoreFieldBindings read them.
  if (wizard_.CurrentPage != 3) RefillCombos();
  if (wizard_.FillMode) {
    // Filling needs a record to take values from; without one the wizard stays open.
    if (wizard_.Record == nullptr) return;
    ApplyBindingsToForm(Chosen(), *wizard_.Record);
    // The user did not see the bindings in this case, so they are not offered for saving.
    if (wizard_.CurrentPage != 3) save_bindings_->SetChecked(false);
  }
  // Set last, because it ends the message loop in ExecuteFillWizard.
  wizard_.Result = gui::kModalOk;
}

void FillWizardWindow::ShowPage(int page) {
  const int previous = wizard_.CurrentPage;
  bool forward = page > previous;
  // The page being left is checked before anything changes, so a refusal leaves the wizard as it
  // was. The very first call has previous = -1 and nothing to check.
  if (forward && previous >= 0 && !ValidatePage(previous)) return;
  // Entering a page may send the wizard on to another one.
  for (bool settled = false; !settled;) {
    settled = true;
    switch (page) {
      case 0:
        next_->SetText(LoadResString(kNextCaption));
        if (forward) FillDatabaseTree();
        break;
      case 1:
        if (!forward) {
          // An empty list means the search found nothing and page 1 was passed over on the way
          // forward, so Back from page 2 leads straight to page 0.
          if (candidate_list_->RowCount() == 0) {
            wizard_.Record = nullptr;
            page = 0;
            settled = false;
          }
          break;
        }
        // No matches: go on to page 2. EnterCandidatePage has unticked update_matched_ by then, so
        // page 2 does not pass the wizard on to page 3.
        if (!EnterCandidatePage()) {
          page = 2;
          settled = false;
        }
        break;
      case 2:
        next_->SetText(LoadResString(kNextCaption));
        // A matched record already settles folder and record, so this page is skipped both ways: 1
        // to 3 going forward, 3 to 1 going back.
        if (update_matched_->Checked()) {
          page = forward ? 3 : 1;
          settled = false;
          break;
        }
        if (forward) EnterFolderPage();
        break;
      case 3:
        EnterBindingsPage();
        break;
      default:
        return;
    }
  }
  wizard_.CurrentPage = page;
  back_->SetEnabled(page >= 1);
  if (page == 3) {
    // Comes after EnterBindingsPage, which may have found the BindingsForm the lists are
    // preselected from.
    RefillCombos();
  }
  for (const FillWizardFieldCombo& entry : combos_) entry.Combo->SetVisible(page == 3);
  for (int i = 0; i < 4; ++i) pages_[i]->SetVisible(i == page);
  // Needs the new CurrentPage set above. It sets the final button caption, also when coming back
  // from page 3, where the caption was kDoneCaption.
  if (page == 1) UpdateCandidateControls();
  if (page == 2) LayoutPage2();
  {
    // The window goes where the user left it on this page; the bindings page keeps its height.
    gui::Rect& rect = page == 3 ? wizard_.BindingsRect : wizard_.NormalRect;
    const Placing placing(placing_);
    ApplySizeLimits(page);
    wizard_form_->SetBounds(rect);
    // The frame is known once the window shows; the page keeps the bounds it really got.
    if (wizard_form_->Visible()) rect = wizard_form_->Bounds();
  }
  // The prompt wraps at the width the page has now.
  prompts_[page]->FitToText();
  pages_[page]->Relayout();
  if (page == 3 && !combos_.empty() && combos_.front().Combo->Visible() && overlay_->Visible()) {
    // The keyboard goes to the first list, over on the overlay, when the wizard window has it.
    if (wizard_form_->IsActive()) {
      FocusAcrossWindows(*combos_.front().Combo);
    } else {
      combos_.front().Combo->SetFocus();
    }
  }
}

// ---- Page 0: the database ----

void FillWizardWindow::FillDatabaseTree() {
  // Runs only on the way forward, so going back to page 0 keeps the user's selection.
  database_tree_->Clear();
  if (gui::Services().shell == nullptr) return;
  gui::TreeNode* selected = nullptr;
  for (TPwdBase* database : gui::Services().shell->DatabaseList()) {
    gui::TreeNode* node = database_tree_->AddNode(
        nullptr, database->Name(), database->IsOpen() ? kOpenDatabaseImage : kClosedDatabaseImage,
        reinterpret_cast<intptr_t>(database));
    // The first database is selected until the wizard's own turns up: with A, B, C and B current,
    // A is selected first, then B, and C changes nothing.
    if (database == wizard_.Database || selected == nullptr) {
      if (selected == nullptr || database == wizard_.Database) selected = node;
    }
  }
  if (selected != nullptr) database_tree_->Select(selected);
}

bool FillWizardWindow::ValidateDatabasePage() {
  gui::TreeNode* node = database_tree_->Selected();
  auto* database = node != nullptr ? reinterpret_cast<TPwdBase*>(node->Data()) : nullptr;
  if (database == nullptr) {
    ShowError(LoadResString(kSelectDatabase), database_tree_);
    return false;
  }
  // Stored before opening, so it stays set even when opening fails; ExecuteFillWizard therefore
  // also asks IsOpen().
  wizard_.Database = database;
  if (!database->IsOpen()) {
    ShowScene(true);
    if (gui::Services().shell == nullptr ||
        !gui::Services().shell->OpenDatabase(*database, {}, !wizard_.FillMode,
                                             wizard_form_->Caption() + ".\r\n")) {
      return false;
    }
    // The tree is not rebuilt when the user comes back, so the image is changed here.
    node->SetImage(kOpenDatabaseImage);
    node->SetSelectedImage(kOpenDatabaseImage);
  }
  if (!wizard_.FillMode && database->ReadOnly()) {
    const std::string& rights = database->SessionRights();
    // One of the three letters is enough. Rights that are not empty and hold none of them give the
    // missing permission text; empty rights, or rights with one of them, give the read-only text.
    const bool may_write = rights.find_first_of("IUA") != std::string::npos;
    const char* text = !rights.empty() && !may_write ? kNoSavePermission : kDatabaseReadOnly;
    ShowError(FormatText(LoadResString(text), {database->Name()}), database_tree_);
    return false;
  }
  return true;
}

// ---- Page 1: the matching records ----

bool FillWizardWindow::EnterCandidatePage() {
  // False tells ShowPage that there is no record to offer, and it goes on to page 2.
  if (wizard_.Form == nullptr || wizard_.Database == nullptr) return false;
  TPwdPassword* best = SearchCandidates(*wizard_.Form, *wizard_.Database, 80,
                                        kSearchRecursive | kSearchAllInputs, wizard_.Candidates);
  if (wizard_.Candidates.empty()) {
    // Clears what an earlier search, perhaps in another database, left behind, and ticks the
    // option for going on without a match: another record when filling, a new one when storing.
    wizard_.Record = nullptr;
    wizard_.BindingsForm = nullptr;
    wizard_.TargetForm = nullptr;
    candidate_list_->ClearItems();
    update_matched_->SetChecked(false);
    (wizard_.FillMode ? update_other_ : create_new_)->SetChecked(true);
    return false;
  }
  if (const TGuid& preferred_guid = gui::SharedRunState().PreferredItemGuid;
      !preferred_guid.IsNull()) {
    const auto preferred = std::find_if(
        wizard_.Candidates.begin(), wizard_.Candidates.end(),
        [&preferred_guid](const WizardCandidate& c) { return c.record->Guid() == preferred_guid; });
    if (preferred != wizard_.Candidates.end()) {
      // A copy, because assign() must not be given a reference to an element of the vector it
      // overwrites.
      const WizardCandidate only = *preferred;
      wizard_.Candidates.assign(1, only);
    }
  }
  // Must follow the narrowing above, since the rows store indexes into Candidates.
  FillCandidateList();
  prompts_[1]->SetText(
      FormatText(LoadResString(kMatchingRecordsPrompt), {wizard_.Database->Name()}));
  prompts_[1]->FitToText();
  next_->SetText(LoadResString(kNextCaption));
  UpdateCandidateControls();
  const bool quiet = wizard_.Form->Quiet;
  // A window-less step on only for the record of this very page; a complete binding on a page
  // that only nearly matches shows the wizard with the match chosen.
  const bool sure = IsSurePageMatch(*wizard_.Form, best, wizard_.Candidates.front());
  // Steps on unseen only for a single sure match with no Record chosen yet. Coming here again with
  // a Record set, the page stays, so the user can change the choice. Holding Shift also keeps the
  // page, except for a quiet request.
  if (update_matched_->Checked() && (quiet || !ShiftOverride()) && wizard_.Record == nullptr &&
      sure && wizard_.Candidates.size() == 1) {
    wizard_form_->Hide();
    AutoAdvance(1);
  } else if (quiet) {
    // A quiet request may have run without windows up to here; now the user has to decide, so they
    // are shown.
    ShowScene(true);
    ShowWizardWindow();
  }
  return true;
}

void FillWizardWindow::FillCandidateList() {
  candidate_list_->ClearItems();
  // Row 0 unless the wizard's current record is among the candidates.
  int selected = 0;
  for (size_t i = 0; i < wizard_.Candidates.size(); ++i) {
    const WizardCandidate& candidate = wizard_.Candidates[i];
    const std::string description =
        candidate.stored_form != nullptr
            ? CandidateDescription(*candidate.record, *candidate.stored_form)
            : std::string();
    TPwdFolder* folder = candidate.record->GetParent();
    // The row's data is the candidate's index, which ValidateCandidatePage uses to find it again.
    const int row = candidate_list_->AddItem(description, static_cast<intptr_t>(i));
    candidate_list_->SetItemText(row, 1, folder != nullptr ? folder->GetPath() : std::string());
    if (candidate.record == wizard_.Record) selected = row;
  }
  if (candidate_list_->RowCount() > 0) {
    candidate_list_->SetCurrentRow(selected);
    candidate_list_->SetSelected(selected, true);
  }
}

void FillWizardWindow::UpdateCandidateControls() {
  const bool matched = update_matched_->Checked();
  candidate_list_->SetEnabled(matched);
  review_bindings_->SetEnabled(matched);
  // While page 1 is being entered, CurrentPage is still the old page and the panel may be hidden,
  // so the caption can stay unchanged here; ShowPage calls this again after the switch.
  if (wizard_.CurrentPage == 1 || pages_[1]->Visible()) {
    // A matched record without review needs no further page, so the button finishes the wizard.
    next_->SetText(
        LoadResString(matched && !review_bindings_->Checked() ? kDoneCaption : kNextCaption));
  }
}

bool FillWizardWindow::ValidateCandidatePage() {
  if (!update_matched_->Checked()) {
    wizard_.Record = nullptr;
    wizard_.BindingsForm = nullptr;
    wizard_.TargetForm = nullptr;
    // Page 2 then opens at the folder of the first match; a folder chosen earlier is kept.
    if (wizard_.Folder == nullptr && !wizard_.Candidates.empty()) {
      wizard_.Folder = wizard_.Candidates.front().record->GetParent();
    }
    return true;
  }
  const int row = candidate_list_->CurrentRow();
  // The current row can be unselected, so both are tested.
  if (row < 0 || !candidate_list_->Selected(row)) {
    ShowError(LoadResString(kSelectRecord), candidate_list_);
    return false;
  }
  const size_t index = static_cast<size_t>(candidate_list_->ItemData(row));
  if (index >= wizard_.Candidates.size()) return false;
  const WizardCandidate& candidate = wizard_.Candidates[index];
  // The same stored form serves for preselecting the lists and as the one to write back to.
  wizard_.BindingsForm = candidate.stored_form;
  wizard_.TargetForm = candidate.stored_form;
  wizard_.Record = candidate.record;
  wizard_.Folder = candidate.record->GetParent();
  // Without review the wizard would finish here, and a binding to a field the record no longer has
  // would go unnoticed. Ticking the review box turns the button to Next, so the following click
  // leads to page 3.
  if (!review_bindings_->Checked() && candidate.stored_form != nullptr) {
    TPwdFieldsList* fields = candidate.record->GetFields();
    for (const TAutoFillField& binding : candidate.stored_form->Bindings) {
      if (fields == nullptr || fields->FindById(binding.FieldId) == nullptr) {
        ShowError(LoadResString(kBindingsMissing), nullptr);
        review_bindings_->SetChecked(true);
        UpdateCandidateControls();
        return false;
      }
    }
  }
  // Reads the Record and Folder set above, so it has to come last.
  return CheckRights();
}

// ---- Page 2: the folder and the record ----

void FillWizardWindow::EnterFolderPage() {
  // The tree comes first, because ShowFolderRecords lists the folder of its selected node.
  FillFolderTree();
  // When storing, the choice made on page 1 between another record and a new one carries over.
  if (!wizard_.FillMode) update_existing_->SetChecked(update_other_->Checked());
  LayoutPage2();
  ShowFolderRecords();
  // With only the root in the tree and no record to pick, the page offers no choice and the wizard
  // steps on.
  if (!update_existing_->Checked() && folder_tree_->TopCount() == 1 &&
      CountNodes(folder_tree_->Top(0)) == 1) {
    AutoAdvance(2);
  }
}

void FillWizardWindow::FillFolderTree() {
  folder_tree_->Clear();
  if (wizard_.Database == nullptr) return;
  // The pointer is converted to TPwdItem* before it becomes a number, because NodeFolder casts it
  // back to that type and FindNode compares the plain numbers.
  gui::TreeNode* root =
      folder_tree_->AddNode(nullptr, wizard_.Database->Name(), kOpenDatabaseImage,
                            reinterpret_cast<intptr_t>(static_cast<TPwdItem*>(wizard_.Database)));
  if (gui::ShellServices* shell = gui::Services().shell) {
    shell->AddFolderNodes(*folder_tree_, *root, true, shell->ExpandFoldersSetting());
  }
  root->SetExpanded(true);
  gui::TreeNode* selected =
      wizard_.Folder != nullptr
          ? FindNode(root, reinterpret_cast<intptr_t>(static_cast<TPwdItem*>(wizard_.Folder)))
          : nullptr;
  // A folder that has no node in the tree falls back to the root.
  folder_tree_->Select(selected != nullptr ? selected : root);
  (void)kFolderImage;
}

void FillWizardWindow::ShowFolderRecords() {
  records_.clear();
  gui::TreeNode* node = folder_tree_->Selected();
  TPwdFolder* folder = NodeFolder(node);
  if (folder != nullptr && update_existing_->Checked()) {
    // This node lists expired records of the whole database, not only those of its parent folder.
    if (node->Data() == kExpiredRecordsNode) {
      // Read once, so that all records are measured against the same moment.
      const TDateTime now = Now();
      TPwdBase* database = folder->GetBase();
      TPwdItemsList& all = database->AllRecords();
      for (int32_t i = 0; i < all.Count(); ++i) {
        auto* record = dynamic_cast<TPwdPassword*>(all.GetItem(i));
        if (record != nullptr && record->HasRight("", false) && RecordExpired(*record, now)) {
          records_.push_back(record);
        }
      }
    } else {
      TPwdItemsList& items = *folder->GetItems();
      for (int32_t i = 0; i < items.Count(); ++i) {
        auto* record = dynamic_cast<TPwdPassword*>(items.GetItem(i));
        if (record != nullptr && record->HasRight("", false)) records_.push_back(record);
      }
    }
    if (!wizard_.Columns) wizard_.Columns = std::make_unique<TzqColumnsList>();
    wizard_.Columns->SyncWithFields(*folder, false);
    wizard_.Columns->BuildListViewColumns(*record_list_);
    int32_t sort = folder->GetSortColumn();
    // -1 means the folder has no sort column; the first visible column is used then, and without
    // one the records keep their order.
    if (sort == -1) {
      const TPwdField* first = folder->GetFields()->GetVisibleColumn(0);
      sort = first != nullptr ? first->Id() : -1;
    }
    if (sort != -1) {
      const bool descending = folder->GetSortDescending();
      // Equal records keep their order. Descending swaps the arguments instead of negating the
      // result, since negation would make two equal records each less than the other, which the
      // sort does not allow.
      std::stable_sort(records_.begin(), records_.end(), [&](TPwdPassword* a, TPwdPassword* b) {
        return descending ? RecordLess(b, a, sort) : RecordLess(a, b, sort);
      });
    }
  }
  record_list_->ClearSelection();
  record_list_->SetRowCount(static_cast<int>(records_.size()));
  // The wizard's record is selected if it is listed, else the first row; an empty list selects
  // nothing.
  int row = -1;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i] == wizard_.Record) row = static_cast<int>(i);
  }
  if (row < 0 && !records_.empty()) row = 0;
  if (row >= 0) {
    record_list_->SetCurrentRow(row);
    record_list_->SetSelected(row, true);
  }
  record_list_->Invalidate();
}

void FillWizardWindow::SortRecordList(int column) {
  TPwdFolder* folder = NodeFolder(folder_tree_->Selected());
  const TzqColumn* col = wizard_.Columns ? wizard_.Columns->GetViewColumn(column) : nullptr;
  if (folder == nullptr || col == nullptr) return;
  // The record the user chose stays chosen in its new row.
  const int current = record_list_->CurrentRow();
  TPwdPassword* chosen =
      current >= 0 && record_list_->Selected(current) ? RecordAtRow(current) : nullptr;
  // A click on the current sort column reverses the direction; another column is sorted in the
  // direction already set. Both are kept on the folder, where ShowFolderRecords reads them.
  if (folder->GetSortColumn() == col->Id) {
    folder->SetSortDescending(!folder->GetSortDescending());
  } else {
    folder->SetSortColumn(col->Id);
  }
  ShowFolderRecords();
  // ShowFolderRecords selects the wizard's record or row 0, which need not be the row the user had
  // picked, so that record is looked up and selected again.
  const auto at = std::find(records_.begin(), records_.end(), chosen);
  if (chosen == nullptr || at == records_.end()) return;
  const int row = static_cast<int>(at - records_.begin());
  record_list_->ClearSelection();
  record_list_->SetCurrentRow(row);
  record_list_->SetSelected(row, true);
  record_list_->EnsureVisible(row);
}

bool FillWizardWindow::ValidateFolderPage() {
  gui::TreeNode* node = folder_tree_->Selected();
  if (update_existing_->Checked()) {
    const int row = record_list_->CurrentRow();
    TPwdPassword* record = record_list_->Selected(row) ? RecordAtRow(row) : nullptr;
    if (record == nullptr) {
      ShowError(LoadResString(kSelectRecord), record_list_);
      return false;
    }
    // A bindings form of some other record no longer fits the new choice. Setting it to nullptr
    // makes EnterBindingsPage search for one again.
    if (record != wizard_.Record && wizard_.BindingsForm != nullptr &&
        wizard_.BindingsForm->GetRecord() != record) {
      wizard_.BindingsForm = nullptr;
    }
    wizard_.Record = record;
  } else {
    wizard_.Record = nullptr;
  }
  // If the node gives no folder, the folder chosen before stays.
  if (TPwdFolder* folder = NodeFolder(node)) wizard_.Folder = folder;
  return CheckRights();
}

// Filling asks for "F" on the record, updating for "U" on the record, and storing a new record for
// "I" on the folder. Filling without a record passes here; FinishDone stops it.
bool FillWizardWindow::CheckRights() {
  std::string refusal;
  if (wizard_.Record != nullptr) {
    if (wizard_.FillMode && !wizard_.Record->HasRight("F", true)) {
      refusal = LoadResString(kNoFillPermission);
    } else if (!wizard_.FillMode && !wizard_.Record->HasRight("U", true)) {
      refusal = LoadResString(kNoUpdatePermission);
    }
  } else if (!wizard_.FillMode &&
             (wizard_.Folder == nullptr || !wizard_.Folder->HasRight("I", true))) {
    refusal = FormatText(LoadResString(kNoFolderPermission),
                         {wizard_.Folder != nullptr ? wizard_.Folder->Name() : std::string()});
  }
  if (refusal.empty()) return true;
  // The windows may still be hidden in a quiet run, so they are shown before the error.
  ShowScene(true);
  ShowWizardWindow();
  ShowError(refusal, nullptr);
  return false;
}

// ---- Page 3: the field bindings ----

void FillWizardWindow::EnterBindingsPage() {
  next_->SetText(LoadResString(kDoneCaption));
  if (wizard_.FillMode) {
    const bool may_update = wizard_.Record != nullptr && wizard_.Record->HasRight("U", true);
    save_bindings_->SetEnabled(may_update);
    if (!may_update) {
      save_bindings_->SetChecked(false);
    } else if (wizard_.Record != wizard_.LastBindingsRecord) {
      // Ticked only when the record differs from the one last seen here, so a tick the user
      // removed stays removed when he goes back and returns with the same record.
      save_bindings_->SetChecked(true);
    }
    wizard_.LastBindingsRecord = wizard_.Record;
  }
  if (wizard_.BindingsForm == nullptr && wizard_.Folder != nullptr && wizard_.Form != nullptr) {
    // A separate list, because the rows of page 1 index wizard_.Candidates, which must stay as it
    // is.
    std::vector<WizardCandidate> found;
    SearchCandidates(*wizard_.Form, *wizard_.Folder, 0, kSearchSameFields | kSearchAllInputs,
                     found);
    // Nothing in the chosen folder: search again, with subfolders, from the folder that owns the
    // field list.
    if (found.empty()) {
      TPwdFieldsList* fields = wizard_.Folder->GetFields();
      TPwdFolder* owner = fields != nullptr ? fields->OwnerFolder() : nullptr;
      if (owner != nullptr) {
        SearchCandidates(*wizard_.Form, *owner, 0, kSearchRecursive | kSearchSameFields, found);
      }
    }
    // Only BindingsForm is set: the form found may belong to another record and serves to
    // preselect the lists, while TargetForm stays unchanged.
    if (!found.empty()) wizard_.BindingsForm = found.front().stored_form;
  }
}

bool FillWizardWindow::ValidatePage(int page) {
  switch (page) {
    case 0:
      return ValidateDatabasePage();
    case 1:
      return ValidateCandidatePage();
    case 2:
      return ValidateFolderPage();
    default:
      // Page 3 has nothing to check, since a list left on its first item is a valid choice.
      return true;
  }
}

}  // namespace pelorin
