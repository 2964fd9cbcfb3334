/*
 * Runs the fill wizard's two windows: a borderless overlay that shows a picture of the page with
 * drop-down lists over its inputs, and a sizeable window with four pages of choices. Both work on
 * the state in the FillWizard object, such as the current page, record, folder and stored
 * bindings. The constructor builds the overlay, then the wizard window as its child, then hooks
 * the keyboard for both. SetModeTexts has to precede PlaceWindows, which measures a prompt, and
 * BuildCombos has to precede RefillCombos, which fills the lists it made. Closing saves the sizes
 * and drops the request's data.
 */
#include "integration/fill_wizard/fill_wizard_window.h"

#include <algorithm>
#include <cmath>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/combo_box_drop_width.h"
#include "gui/controls/combo_box_dropped_down.h"
#include "gui/controls/combo_box_field_color.h"
#include "gui/controls/combo_box_item_columns.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/controls/tree_view.h"
#include "gui/desktop/screen.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/forms/form_activation.h"
#include "gui/forms/form_frame_watch.h"
#include "gui/forms/form_size_limits.h"
#include "gui/menus_keys/keyboard_state.h"
#include "gui/menus_keys/keys.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shared_state.h"
#include "gui/services/shell_services.h"
#include "integration/fill_wizard/drop_down_layout.h"
#include "integration/fill_wizard/field_choices.h"
#include "integration/fill_wizard/fill_wizard_texts.h"
#include "integration/fill_wizard/wizard_placement.h"
#include "integration/forms/form_data.h"
#include "platform/settings/interface_font.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// The row is the button with a margin above and below: 25 + 2 * 8 = 41 pixels before scaling.
constexpr int kButtonRowHeight = kButtonHeight + 2 * kMargin;
constexpr int kComboHeight = 21;
constexpr int kBindingsPageWidth = 300;
constexpr int kDefaultWidth = 500;
constexpr int kDefaultHeight = 260;
constexpr int kMinimumWidth = 300;
constexpr int kInflate = 16;

// The window is laid out at 96 dpi; these give its sizes at the interface scale (before the
// interface font has been applied the scales count as 1.0), rounded as the dialog preparation
// rounds the controls it scales.
int ScaledBy(int pixels, double scale) {
  // Halves round away from zero: 22 pixels at a scale of 1.25 are 27.5 and give 28, while 25
  // pixels are 31.25 and give 31.
  return static_cast<int>(std::lround(pixels * (scale > 0 ? scale : 1.0)));
}
int ScaledX(int pixels) { return ScaledBy(pixels, InterfaceFontRunState().UiScaleX); }
int ScaledY(int pixels) { return ScaledBy(pixels, InterfaceFontRunState().UiScaleY); }

// The name of the user a "modified by" value names (its value is the user's GUID).
std::string ModifiedByName(TPwdPassword& record, const TPwdField& field) {
  // The field's raw bytes are read straight into the GUID. A record without a database, a failed
  // read, a null GUID and a user no longer found all give an empty name.
  TGuid guid;
  TPwdBase* database = record.GetBase();
  if (database == nullptr || !field.ReadValue(guid.bytes.data(), guid.bytes.size()) ||
      guid.IsNull()) {
    return {};
  }
  const TPwdBaseUser* user = database->Users().FindByGuid(guid);
  return user != nullptr ? user->Name() : std::string();
}

// Screen rectangle of the page. Without a form or a window handle a 10 by 10 square at the origin
// takes its place, so callers still get a rectangle with an area.
gui::Rect PageArea(const TFormData* form) {
  if (form != nullptr && form->Window != 0) {
    const TFormRect& r = form->ScreenRect;
    return gui::Rect{r.Left, r.Top, r.Right, r.Bottom};
  }
  return gui::Rect{0, 0, 10, 10};
}

}  // namespace

// The overlay is created in the initializer list because the wizard window takes it as its parent.
// The hook comes last, when both windows its key handling compares against exist.
FillWizardWindow::FillWizardWindow(FillWizard& wizard, gui::Form* parent)
    : wizard_(wizard), overlay_(gui::NewForm(parent, " ")) {
  BuildOverlay();
  BuildWizardForm();
  InstallKeyboardHook();
}

FillWizardWindow::~FillWizardWindow() {
  // The installed hook captures this object, so the former hook has to be back before the object
  // goes.
  if (hook_installed_ && gui::Application::Current() != nullptr) {
    gui::Application::Current()->SetMessageHook(std::move(previous_hook_));
  }
  if (wizard_form_) wizard_form_->Hide();
  overlay_->Hide();
  // The entries point to lists that belong to the overlay, so they are dropped before it. The
  // wizard window is the overlay's child and is destroyed ahead of it.
  combos_.clear();
  wizard_form_.reset();
  overlay_.reset();
}

gui::Control& FillWizardWindow::Page(int page) const { return *pages_[page]; }

// The check box is hidden when data is being stored, so its state counts only in fill mode.
bool FillWizardWindow::SaveFieldBindingsChecked() const {
  return wizard_.FillMode && save_bindings_->Checked();
}

void FillWizardWindow::BuildOverlay() {
  overlay_->SetBorderStyle(gui::BorderStyle::kNone);
  overlay_->SetStayOnTop(true);
  overlay_->SetClientSize(380, 254);
  background_ = gui::NewPaintBox(*overlay_);
  background_->SetAlign(gui::Align::kClient);
  background_->OnPaint = [this](gui::PaintBox& box, gui::Canvas& canvas) {
    // Without a picture, as after Closing has released it, the area is painted in the button face
    // color.
    if (wizard_.Snapshot.IsNull()) {
      canvas.FillRect(gui::Rect::FromBounds(0, 0, box.Width(), box.Height()),
                      gui::ResolveColor(gui::kColorBtnFace));
      return;
    }
    canvas.DrawImage(0, 0, wizard_.Snapshot);
  };
  // The overlay only shows the page: on pages 0 to 2 a click on it hands the activation back
  // to the wizard window.
  background_->OnMouseDown = [this](gui::Control&, const gui::MouseEvent&) {
    if (wizard_.CurrentPage >= 0 && wizard_.CurrentPage < 3 && wizard_form_->Visible()) {
      wizard_form_->BringToFront();
    }
  };
  // On pages 0 to 2 the overlay only shows the page: it hands the activation back to the
  // wizard window.
  gui::WatchFormFrame(*overlay_, {nullptr, [this](gui::Form&) {
                                    // Page 3 is left out because its drop-down lists are on the
                                    // overlay and need the activation. The pointer is tested as
                                    // well: the overlay exists before the wizard window is built
                                    // and outlives it in the destructor.
                                    if (wizard_.CurrentPage >= 0 && wizard_.CurrentPage < 3 &&
                                        wizard_form_ && wizard_form_->Visible()) {
                                      wizard_form_->BringToFront();
                                    }
                                  }});
  overlay_->OnCloseQuery = [this](gui::Form&, bool& allow) {
    // The window never closes by itself: the close is refused and handled as a click on "Cancel",
    // so both ways end the request along the same path.
    allow = false;
    ClickCancel();
  };
}

void FillWizardWindow::BuildWizardForm() {
  if (gui::Services().shell != nullptr && gui::Services().shell->DatabaseList().empty()) {
    gui::Services().shell->RefreshDatabases();
  }
  wizard_form_ = gui::NewForm(overlay_.get(), " ");
  gui::Form& form = *wizard_form_;
  form.SetBorderStyle(gui::BorderStyle::kSizeable);
  form.SetMinimizeBox(false);
  form.SetMaximizeBox(false);
  // The default dialog font, which the preparation below turns into the interface font.
  form.SetFont(gui::FontSpec{"", 14});
  form.SetClientSize(kDefaultWidth, kDefaultHeight);

  // Aligned controls keep the height they are given when the dialog is prepared: their heights
  // are set at the interface scale here.
  buttons_panel_ = gui::NewPanel(form);
  buttons_panel_->SetAlign(gui::Align::kBottom);
  buttons_panel_->SetHeight(ScaledY(kButtonRowHeight));
  back_ = gui::NewButton(*buttons_panel_, kBackCaption);
  next_ = gui::NewButton(*buttons_panel_, kNextCaption);
  cancel_ = gui::NewButton(*buttons_panel_, kCancelCaption);
  // Places the buttons from the right edge leftwards. At a scale of 1 and a panel width of 500,
  // "Cancel" starts at 417, "Next" at 334 after a margin, and "Back" at 259, directly against
  // "Next".
  buttons_panel_->OnResize = [this](gui::Control& panel) {
    const int top = ScaledY(kMargin);
    const int margin = ScaledX(kMargin);
    const int width = ScaledX(kButtonWidth);
    const int height = ScaledY(kButtonHeight);
    int left = panel.Width() - margin - width;
    cancel_->SetBounds(left, top, width, height);
    left -= margin + width;
    next_->SetBounds(left, top, width, height);
    left -= width;
    back_->SetBounds(left, top, width, height);
  };
  back_->OnClick = [this](gui::Control&) { ClickBack(); };
  next_->OnClick = [this](gui::Control&) { ClickNext(); };
  cancel_->OnClick = [this](gui::Control&) { ClickCancel(); };
  back_->SetEnabled(false);
  form.SetDefaultButton(next_);

  // The four pages fill the same area, so they start hidden and one at a time is meant to be
  // shown. The prompts stay empty until SetModeTexts knows the mode.
  for (int i = 0; i < 4; ++i) {
    gui::Panel* page = gui::NewPanel(form);
    page->SetAlign(gui::Align::kClient);
    // Pages fill the window, which the preparation leaves alone: the margin is scaled here.
    page->SetMargin(ScaledY(kMargin));
    page->Hide();
    pages_[i] = page;
    prompts_[i] = gui::NewWordWrapLabel(*page, "");
    prompts_[i]->SetAlign(gui::Align::kTop);
  }
  BuildPage0(*pages_[0]);
  BuildPage1(*pages_[1]);
  BuildPage2(*pages_[2]);
  BuildPage3(*pages_[3]);

  form.OnCloseQuery = [this](gui::Form&, bool& allow) {
    allow = false;
    ClickCancel();
  };
  form.OnEscape = [this](gui::Form&) {
    ClickCancel();
    return true;
  };
  // Moving or sizing the window updates the rectangle of the page shown, so that the window
  // comes back there when the user returns to the page.
  gui::WatchFormFrame(form, {[this](gui::Form& moved) { KeepPageRect(moved); }, nullptr});
  form.OnMessage = [this](gui::Message& message) {
    // A message for a page already left is still reported as handled, so it goes no further.
    if (message.msg != WM_FILLWIZARD_AUTONEXT) return false;
    // Only for the page it was posted on: a user who went on meanwhile is not sent further.
    if (message.wparam == wizard_.CurrentPage) ClickNext();
    return true;
  };
  // The interface font and scale on every control; the window's own size and place are set
  // from the settings when a request shows it.
  PrepareDialog(form, true);
  // The least width is in pixels at every scale.
  form.SetMinSize({kMinimumWidth, 0});
}

void FillWizardWindow::BuildPage0(gui::Control& page) {
  database_tree_ = gui::NewTreeView(page);
  database_tree_->SetAlign(gui::Align::kClient);
  // A double click means "Next" here, so it must not also open or close the node.
  database_tree_->SetExpandOnDoubleClick(false);
  if (gui::Services().shell != nullptr)
    database_tree_->SetImages(gui::Services().shell->AppImages());
  database_tree_->OnDoubleClick = [this](gui::Control&) { ClickNext(); };
}

void FillWizardWindow::BuildPage1(gui::Control& page) {
  // From top to bottom the page reads: prompt, matched record, candidate list, review check box,
  // other record, new record. The list takes whatever height the others leave.
  update_matched_ = gui::NewRadioButton(page, kUpdateMatchedCaption);
  update_matched_->SetAlign(gui::Align::kTop);
  update_matched_->SetHeight(ScaledY(24));
  // Bottom controls are stacked from the bottom edge up in creation order.
  create_new_ = gui::NewRadioButton(page, kCreateNewCaption);
  create_new_->SetAlign(gui::Align::kBottom);
  create_new_->SetHeight(ScaledY(22));
  update_other_ = gui::NewRadioButton(page, kUpdateOtherCaption);
  update_other_->SetAlign(gui::Align::kBottom);
  update_other_->SetHeight(ScaledY(22));
  review_bindings_ = gui::NewCheckBox(page, kReviewBindingsCaption);
  review_bindings_->SetAlign(gui::Align::kBottom);
  review_bindings_->SetHeight(ScaledY(24));
  candidate_list_ = gui::NewListView(page, gui::ListViewStyle::kReport, false, false);
  candidate_list_->SetAlign(gui::Align::kClient);
  // A list filling its page is left alone by the preparation: its columns are scaled here.
  candidate_list_->AddColumn(kDescriptionColumn, ScaledX(200));
  candidate_list_->AddColumn(kFolderColumn, ScaledX(200));
  candidate_list_->OnDoubleClick = [this](gui::Control&) { ClickNext(); };
  // Checked before the click handlers are attached, so UpdateCandidateControls cannot run from
  // here while the page is still being built.
  update_matched_->SetChecked(true);
  for (gui::Control* control : std::initializer_list<gui::Control*>{
           update_matched_, update_other_, create_new_, review_bindings_}) {
    control->OnClick = [this](gui::Control&) { UpdateCandidateControls(); };
  }
}

void FillWizardWindow::BuildPage2(gui::Control& page) {
  // The tree, check box and record list get no alignment: LayoutPage2 sets their bounds, because
  // the split depends on whether the record list is in use.
  folder_tree_ = gui::NewTreeView(page);
  folder_tree_->SetExpandOnDoubleClick(false);
  if (gui::Services().shell != nullptr) folder_tree_->SetImages(gui::Services().shell->AppImages());
  folder_tree_->OnSelectionChange = [this](gui::TreeView&) {
    // The records are shown before the drop-down lists are refilled, since those draw their fields
    // from the current record or folder.
    ShowFolderRecords();
    RefillCombos();
  };
  folder_tree_->OnDoubleClick = [this](gui::Control&) {
    // While the record list is in use a folder alone is not a complete choice, so only a double
    // click on a record goes on.
    if (!update_existing_->Checked()) ClickNext();
  };
  update_existing_ = gui::NewCheckBox(page, kUpdateExistingCaption);
  update_existing_->OnClick = [this](gui::Control&) {
    LayoutPage2();
    ShowFolderRecords();
  };
  record_list_ = gui::NewListView(page, gui::ListViewStyle::kReport, true, false);
  if (gui::Services().shell != nullptr) {
    record_list_->SetSmallImages(gui::Services().shell->AppImages());
  }
  // The list holds no texts of its own and asks for each cell when it needs it. A row without a
  // record, or a record without the column's field, shows as an empty cell. A "modified by" value
  // holds a GUID and is turned into the user's name.
  record_list_->OnGetText = [this](gui::ListView&, int row, int column) -> std::string {
    TPwdPassword* record = RecordAtRow(row);
    if (record == nullptr || !wizard_.Columns) return {};
    const TzqColumn* col = wizard_.Columns->GetViewColumn(column);
    TPwdFieldsList* fields = record->GetFields();
    const TPwdField* field =
        col != nullptr && fields != nullptr ? fields->FindById(col->Id) : nullptr;
    if (field == nullptr) return {};
    if (field->Kind() == kKindModifiedBy) return ModifiedByName(*record, *field);
    return ShownValue(*field);
  };
  record_list_->OnColumnClick = [this](gui::ListView&, int column) { SortRecordList(column); };
  record_list_->OnSelectionChange = [this](gui::ListView&) { RefillCombos(); };
  record_list_->OnDoubleClick = [this](gui::Control&) { ClickNext(); };
  record_list_->OnFindItem = [this](gui::ListView&, const std::string& text, int start) {
    // Searches the titles in the order of records_, from the start row to the end. A negative
    // start counts as row 0, and the search does not wrap around: with no match below the start it
    // returns -1.
    for (int row = std::max(start, 0); row < static_cast<int>(records_.size()); ++row) {
      TPwdFieldsList* fields = records_[row]->GetFields();
      TPwdField* title = fields != nullptr ? fields->GetTitleField() : nullptr;
      if (title != nullptr && StartsWithText(title->GetDisplayText(), text)) return row;
    }
    return -1;
  };
  page.OnResize = [this](gui::Control&) { LayoutPage2(); };
}

void FillWizardWindow::LayoutPage2() {
  gui::Control& page = *pages_[2];
  // Inside the page's margin, which the prompt above keeps too.
  const int margin = page.Margin();
  const int top = prompts_[2]->Bounds().bottom + ScaledY(4);
  const int width = page.ClientSize().width - 2 * margin;
  const int bottom = page.ClientSize().height - margin;
  const bool with_list = update_existing_->Checked();
  const int check_height = update_existing_->Visible() ? ScaledY(24) : 0;
  // Without the record list the tree takes all the height but the check box row. At a scale of 1,
  // with top 40 and bottom 250, the tree is 186 high and the check box starts at 226.
  if (!with_list) {
    folder_tree_->SetBounds(margin, top, width, std::max(0, bottom - top - check_height));
    update_existing_->SetBounds(margin, bottom - check_height, width, check_height);
    record_list_->Hide();
    return;
  }
  // The tree gets a third of the height, but at least 40 scaled pixels. With top 40 and bottom 250
  // at a scale of 1 it is 70 high, the check box starts at 110, and the list starts at 134 with
  // 116 pixels left. With the check box hidden the list starts at 110.
  const int tree_height = std::max(ScaledY(40), (bottom - top) / 3);
  folder_tree_->SetBounds(margin, top, width, tree_height);
  update_existing_->SetBounds(margin, top + tree_height, width, check_height);
  const int list_top = top + tree_height + check_height;
  record_list_->SetBounds(margin, list_top, width, std::max(0, bottom - list_top));
  record_list_->Show();
}

void FillWizardWindow::BuildPage3(gui::Control& page) {
  save_bindings_ = gui::NewCheckBox(page, kSaveBindingsCaption);
  save_bindings_->SetAlign(gui::Align::kTop);
  save_bindings_->SetHeight(ScaledY(24));
}

// Gives both windows' texts for the current mode. It has to run before PlaceWindows, which derives
// the height of the bindings page from the prompt set here.
void FillWizardWindow::SetModeTexts() {
  const bool fill = wizard_.FillMode;
  wizard_form_->SetCaption(
      FormatText(LoadResString(fill ? kFillingCaption : kSavingCaption), {kProductName}));
  prompts_[0]->SetText(FormatText(
      LoadResString(fill ? kChooseDatabaseToFill : kChooseDatabaseToStore), {kProductName}));
  update_matched_->SetText(LoadResString(fill ? kFillUsingCaption : kUpdateMatchedCaption));
  update_other_->SetText(LoadResString(fill ? kChooseOtherCaption : kUpdateOtherCaption));
  prompts_[2]->SetText(LoadResString(fill ? kChooseRecordToFill : kChooseFolderToStore));
  prompts_[3]->SetText(fill ? LoadResString(kChooseFieldsToFill)
                            : FormatText(LoadResString(kChooseFieldsToStore), {kProductName}));
  if (fill) {
    create_new_->Hide();
    // Filling needs an existing record, so the box is checked for good and hidden: LayoutPage2
    // reads the check to show the record list, and the user cannot clear it.
    update_existing_->SetChecked(true);
    update_existing_->Hide();
  }
  save_bindings_->SetVisible(fill);
  // New texts can wrap to a different number of lines. LayoutPage2 starts its controls below the
  // prompt's bottom edge, so the labels have to be fitted again.
  for (gui::Label* prompt : prompts_) prompt->FitToText();
}

// Covers the page with the overlay, then works out two rectangles for the wizard window: one for
// the ordinary pages and one for the bindings page, which should leave the inputs in view. Both
// are stored in the wizard, and the ordinary one is applied at once.
void FillWizardWindow::PlaceWindows() {
  const gui::Rect area = PageArea(wizard_.Form);
  overlay_->SetBounds(area);
  // The wizard window's size from the settings, its client at least 300 wide and 260 high.
  int width = ScaledX(kDefaultWidth);
  int height = ScaledY(kDefaultHeight);
  {
    SettingsGroup group(false);
    if (group) {
      width = AppSettings().ReadInteger("", kWidthSetting, width);
      height = AppSettings().ReadInteger("", kHeightSetting, height);
    }
  }
  // Guards against stored values that are too small: at a scale of 1 a saved height of 200 becomes
  // 260.
  width = std::max(width, kMinimumWidth);
  height = std::max(height, ScaledY(kDefaultHeight));
  // The height so far is the page area alone. The button row comes on top: 260 + 41 = 301 pixels
  // of client height at a scale of 1.
  const int button_row = buttons_panel_->Height();
  wizard_form_->SetClientSize(width, height + button_row);
  // Remembered already here, so Closing has a size to save even if the user never moves or sizes
  // the window.
  normal_client_ = wizard_form_->ClientSize();
  const gui::Rect frame = wizard_form_->Bounds();
  // What borders and caption add to the client area. The placement works with outer rectangles,
  // while the size limits are given for the client area.
  const int frame_dx = frame.Width() - wizard_form_->ClientSize().width;
  const int frame_dy = frame.Height() - wizard_form_->ClientSize().height;
  // The bindings page is as high as its prompt, wrapped at the page's width, and its check box.
  // (Measured out of the page's layout, which would give it the page's width.)
  gui::Label& prompt = *prompts_[3];
  prompt.SetAlign(gui::Align::kNone);
  prompt.SetWidth(ScaledX(kBindingsPageWidth));
  prompt.FitToText();
  const int prompt_height = prompt.Height();
  prompt.SetAlign(gui::Align::kTop);
  const int page_margin = pages_[3]->Margin();
  // With a prompt 40 high at a scale of 1, filling gives 40 + 24 + 16 + 41 + 8 = 129. Storing has
  // no check box and gives 105.
  const int bindings_height = prompt_height + (wizard_.FillMode ? save_bindings_->Height() : 0) +
                              2 * page_margin + button_row + ScaledY(8);
  const gui::Size bindings{ScaledX(kBindingsPageWidth) + 2 * page_margin + frame_dx,
                           bindings_height + frame_dy};

  // The union of the inputs, inflated, on the screen.
  gui::Rect inputs{area.left, area.top, area.left, area.top};
  bool any = false;
  if (wizard_.Form != nullptr) {
    for (int32_t i = 0; i < wizard_.Form->Count(); ++i) {
      const TFormRect& r = wizard_.Form->GetItem(i).Rect;
      // The inputs' rectangles are relative to the page, and adding its corner turns them into
      // screen coordinates. With the page at 100, an input at 20 starts at 120.
      const gui::Rect rect{area.left + r.Left, area.top + r.Top, area.left + r.Right,
                           area.top + r.Bottom};
      if (!any) {
        inputs = rect;
        any = true;
      } else {
        inputs = {std::min(inputs.left, rect.left), std::min(inputs.top, rect.top),
                  std::max(inputs.right, rect.right), std::max(inputs.bottom, rect.bottom)};
      }
    }
  }
  // A form without inputs leaves an empty rectangle at the page's corner, which this turns into a
  // square of 32 pixels.
  inputs = {inputs.left - kInflate, inputs.top - kInflate, inputs.right + kInflate,
            inputs.bottom + kInflate};
  // The work area is taken at the page's center, so with several monitors the wizard is placed on
  // the one showing the middle of the page.
  const gui::Rect work = gui::WorkAreaAt(area.Center());
  const WizardPlacement placement =
      PlaceFillWizard(work, inputs, {frame.Width(), frame.Height()}, bindings);
  wizard_.NormalRect = placement.normal;
  wizard_.BindingsRect = placement.bindings;
  // The placement can return a lower rectangle than was asked for, and the page's fixed height
  // follows it. With 129 wanted, a rectangle 120 high and a frame of 39, the client height is 81.
  bindings_client_height_ =
      std::max(0, std::min(bindings_height, wizard_.BindingsRect.Height() - frame_dy));
  // KeepPageRect ignores frame changes while placing_ is set. Otherwise the limits and bounds
  // applied here would be taken for the user's own and overwrite the stored rectangles.
  const Placing placing(placing_);
  ApplySizeLimits(wizard_.CurrentPage);
  wizard_form_->SetBounds(wizard_.NormalRect);
}

void FillWizardWindow::ApplySizeLimits(int page) {
  // Never narrower than the least page area nor lower than the bindings page; the bindings
  // page keeps its height.
  const gui::Size least{kMinimumWidth, bindings_client_height_};
  // On page 3 the least and the greatest height are equal, so only the width can be changed there.
  const gui::Size most{gui::kNoSizeLimit, page == 3 ? bindings_client_height_ : gui::kNoSizeLimit};
  gui::SetFormClientSizeLimits(*wizard_form_, least, most);
}

void FillWizardWindow::KeepPageRect(gui::Form& form) {
  // Only a change made while a page is shown counts. The size of the bindings page never reaches
  // normal_client_, which is what Closing saves.
  if (placing_ || wizard_.CurrentPage < 0 || !form.Visible()) return;
  if (wizard_.CurrentPage == 3) {
    wizard_.BindingsRect = form.Bounds();
  } else {
    wizard_.NormalRect = form.Bounds();
    normal_client_ = form.ClientSize();
  }
}

TPwdFieldsList* FillWizardWindow::ComboFields() const {
  // A chosen record goes before the folder, whose fields serve when there is no record yet. With
  // neither the result is null, and the lists then offer only their first item.
  if (wizard_.Record != nullptr) return wizard_.Record->GetFields();
  return wizard_.Folder != nullptr ? wizard_.Folder->GetFields() : nullptr;
}

void FillWizardWindow::BuildCombos() {
  // The lists are built once, and further calls do nothing. A call without a form leaves the flag
  // clear, so a later call can still build them.
  if (combos_built_ || wizard_.Form == nullptr) return;
  combos_built_ = true;
  for (int32_t i = 0; i < wizard_.Form->Count(); ++i) {
    TEditFieldInfo& input = wizard_.Form->GetItem(i);
    // Skipped inputs get no list only when filling. When storing, each input gets one.
    if (wizard_.FillMode && input.Skip) continue;
    gui::ComboBox* combo = gui::NewComboBox(*overlay_, false);
    const TFormRect& r = input.Rect;
    // The overlay covers the page's rectangle, so page coordinates serve unchanged. A narrow input
    // still gets a usable list: one 25 pixels wide gets a list of 40.
    combo->SetBounds(r.Left, r.Top, std::max(r.Right - r.Left, 40), kComboHeight);
    gui::SetComboFieldColor(*combo, gui::kColorInfoBk);
    gui::TrackComboListEnter(*combo);
    // The tag is the input's index in the form plus one, not the position in combos_. If the
    // second of three inputs is skipped, the tags are 1 and 3.
    combo->SetTag(i + 1);
    combo->Hide();
    // The entry keeps the address of the form's own item, so the form and its items must stay
    // where they are while the lists are in use.
    combos_.push_back({&input, combo});
  }
}

void FillWizardWindow::RefillCombos() {
  // A record that came without bindings is searched for the stored form that best fits this one. A
  // match is kept in the wizard, so later refills do not search again; without one the
  // preselection has to do without bindings.
  if (wizard_.Record != nullptr && wizard_.BindingsForm == nullptr && wizard_.Form != nullptr) {
    WizardCandidate candidate;
    candidate.record = wizard_.Record;
    if (SearchBestStoredForm(*wizard_.Form, 0, candidate)) {
      wizard_.BindingsForm = candidate.stored_form;
    }
  }
  TPwdFieldsList* fields = ComboFields();
  std::vector<FieldChoice> choices;
  if (fields != nullptr) {
    choices = OfferedFields(*fields, wizard_.FillMode && wizard_.Record != nullptr);
  }
  const char* first = wizard_.FillMode ? kDoNotFill : kIgnoreField;
  for (FillWizardFieldCombo& entry : combos_) {
    // The name chosen before (an item's text may hold ": " in the name itself).
    std::string previous;
    // Item 0 is the "no field" choice, so item 3 stands for offered_[2]. At this point offered_
    // still describes the old items, and the name has to be read before the list is cleared.
    const int before = entry.Combo->CurrentIndex();
    if (before > 0 && before - 1 < static_cast<int>(offered_.size())) {
      previous = offered_[before - 1].name;
    }
    entry.Combo->Clear();
    entry.Combo->Add(LoadResString(first), 0);
    for (const FieldChoice& choice : choices) {
      entry.Combo->Add(choice.ItemText(wizard_.FillMode), choice.field_id);
    }
    entry.Combo->SetCurrentIndex(
        PreselectedChoice(choices, *entry.Input, wizard_.BindingsForm, previous));
  }
  // Replaced only after the loop, because each list looks up its former choice in the old offer.
  offered_ = choices;
  LayOutComboItems(choices);
}

void FillWizardWindow::LayOutComboItems(const std::vector<FieldChoice>& choices) {
  if (combos_.empty()) return;
  // The lists hold the same items, so the first one is measured on behalf of them all.
  const gui::ComboBox& sample = *combos_.front().Combo;
  const DropDownLayout layout =
      MeasureDropDown(sample.ItemText(0), choices, wizard_.FillMode,
                      [&sample](const std::string& text) { return sample.TextExtent(text).width; });
  const gui::ComboItemLayout items{DropDownItemHeight(InterfaceFontRunState().UiScaleY),
                                   kDropDownMargin, layout.second_column};
  for (FillWizardFieldCombo& entry : combos_) {
    gui::SetComboItemLayout(*entry.Combo, items);
    gui::SetComboDropDownWidth(*entry.Combo, layout.width);
    if (!wizard_.FillMode) continue;
    // The open list shows the name and the preview in two columns; the item's text stays
    // "name: preview".
    for (size_t i = 0; i < choices.size(); ++i) {
      // Item 0 has no preview and keeps its plain text, hence the shift by one.
      gui::SetComboItemColumns(*entry.Combo, static_cast<int>(i) + 1, choices[i].name,
                               choices[i].preview);
    }
  }
}

std::vector<ChosenBinding> FillWizardWindow::Chosen() const {
  std::vector<ChosenBinding> chosen;
  for (const FillWizardFieldCombo& entry : combos_) {
    // Lists left on "no field" are included too, marked by HasField, so the result has one entry
    // per list in the same order.
    chosen.push_back({entry.Input, entry.HasField(), entry.SelectedFieldId()});
  }
  return chosen;
}

void FillWizardWindow::ShowScene(bool activate) {
  if (gui::Services().shell != nullptr) {
    gui::Services().shell->HideAllForms();
    gui::Services().shell->ActivateAppHandshake(true);
  }
  if (activate) {
    overlay_->Show();
  } else {
    overlay_->ShowInactive();
  }
}

void FillWizardWindow::ShowWizardWindow() {
  wizard_form_->Show();
  wizard_form_->BringToFront();
}

void FillWizardWindow::InstallKeyboardHook() {
  gui::Application* app = gui::Application::Current();
  if (app == nullptr) return;
  hook_installed_ = true;
  // The wizard looks at a message first and passes what it does not handle to the former hook, if
  // there was one. Without an application nothing is installed, and the destructor then has
  // nothing to put back.
  previous_hook_ = app->SetMessageHook([this](gui::Message& message) {
    if (HandleKey(message)) return true;
    return previous_hook_ && previous_hook_(message);
  });
}

bool FillWizardWindow::HandleKey(gui::Message& message) {
  // Only key presses aimed at a control in one of the two windows are considered. Returning true
  // consumes the key, so the control itself does not act on it as well.
  if (message.msg != gui::WM_KEYDOWN || message.target == nullptr) return false;
  gui::Form* form = message.target->ParentForm();
  if (form != wizard_form_.get() && form != overlay_.get()) return false;
  switch (message.wparam) {
    case gui::key::kReturn:
      // An open drop-down list takes Enter for its choice.
      for (const FillWizardFieldCombo& entry : combos_) {
        if (gui::ComboBoxDroppedDown(*entry.Combo)) return false;
      }
      ClickNext();
      return true;
    case gui::key::kEscape:
      ClickCancel();
      return true;
    case gui::key::kTab: {
      gui::Control* to = TabTarget(*message.target, gui::ShiftKeyHeld());
      // No target means that this is not the bindings page or that the control is outside the
      // cycle, and Tab keeps its ordinary meaning.
      if (to == nullptr) return false;
      // The cycle crosses from the overlay to the wizard window and back.
      FocusAcrossWindows(*to);
      return true;
    }
    default:
      return false;
  }
}

void FillWizardWindow::FocusAcrossWindows(gui::Control& control) {
  gui::Form* window = control.ParentForm();
  if (window == overlay_.get()) {
    // The wizard window stands over the overlay and stays in sight.
    gui::ActivateWithoutRaising(*overlay_);
  } else if (window != nullptr && !window->IsActive()) {
    window->BringToFront();
  }
  // The focus is set last, after its window has been given the activation.
  control.SetFocus();
}

gui::Control* FillWizardWindow::TabTarget(const gui::Control& from, bool backward) const {
  // On the bindings page Tab cycles through the drop-down lists, "Next" and "Cancel": from the
  // last list to "Next", from "Cancel" to the first list. "Back" stands before "Next".
  if (wizard_.CurrentPage != 3) return nullptr;
  std::vector<gui::Control*> cycle;
  for (const FillWizardFieldCombo& entry : combos_) {
    if (entry.Combo->Visible() && entry.Combo->Enabled()) cycle.push_back(entry.Combo);
  }
  if (cycle.empty()) return nullptr;
  const size_t lists = cycle.size();
  cycle.push_back(next_);
  cycle.push_back(cancel_);
  const int count = static_cast<int>(cycle.size());
  int index = -1;
  if (&from == back_) {
    // With two lists the cycle is list 0, list 1, "Next" 2, "Cancel" 3. Forward from "Back" starts
    // at 1 and steps to 2, "Next"; backward starts at 2 and steps to 1, the last list.
    index = static_cast<int>(lists) + (backward ? 0 : -1);  // as if it were just before "Next"
  } else {
    const auto at = std::find(cycle.begin(), cycle.end(), &from);
    if (at == cycle.end()) return nullptr;
    index = static_cast<int>(at - cycle.begin());
  }
  const int step = backward ? -1 : 1;
  for (int tries = 0; tries < count; ++tries) {
    // Adding count keeps the index from going negative: backward from 0 of 4 gives 3, "Cancel".
    // Disabled or hidden buttons are passed over, and the loop ends after one full round.
    index = (index + step + count) % count;
    if (cycle[index]->Visible() && cycle[index]->Enabled()) return cycle[index];
  }
  return nullptr;
}

void FillWizardWindow::Closing(int result) {
  // Ends the request once; a repeated call must not write the settings or release the data again.
  if (closed_) return;
  closed_ = true;
  gui::SharedRunState().PreferredItemGuid = TGuid{};
  if (gui::Services().integration != nullptr) {
    gui::Services().integration->SetFormCommandShiftHeld(false);
  }
  try {
    SettingsGroup group(true);
    if (group) {
      // The remembered size of the ordinary pages is used, since the window may be standing at the
      // size of the bindings page. A client height of 301 less the 41 of the button row is saved
      // as 260.
      const gui::Size client = normal_client_;
      // The page area, never below the least the wizard is built for.
      AppSettings().WriteInteger("", kWidthSetting, std::max(client.width, kMinimumWidth));
      AppSettings().WriteInteger(
          "", kHeightSetting,
          std::max(client.height - buttons_panel_->Height(), ScaledY(kDefaultHeight)));
      // A cancelled request, or one with no choice between databases, leaves the name saved
      // earlier as it is.
      if (wizard_.SeveralDatabases && result == gui::kModalOk && wizard_.Database != nullptr) {
        AppSettings().WriteString("", kLastDatabaseSetting, wizard_.Database->Name());
      }
    }
  } catch (const std::exception&) {
    // The sizes and the last database are a convenience: a store that cannot be written
    // does not keep the request from ending.
  }
  wizard_.Snapshot = gui::Image();
  // Candidates carry pointers to records, so they are dropped before the loop below goes through
  // the databases.
  wizard_.Candidates.clear();
  if (gui::Services().shell != nullptr) {
    for (TPwdBase* database : gui::Services().shell->DatabaseList()) {
      if (!database->IsOpen()) database->Close();
    }
  }
}

}  // namespace pelorin
