// Building the Options dialog: the form, the page tree, the title band and the eight pages.
#include <algorithm>

#include "editors/options/hot_key.h"
#include "editors/options/options_dialog.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/controls/tree_view.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shared_state.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kOptionsHelpContext = 100;
constexpr const char kProductName[] = "Pelorin";

// Page geometry inside the page container (492 x 263): the title band on top, the pages below.
constexpr int kContainerWidth = 492;
constexpr int kContainerHeight = 263;
constexpr int kTitleHeight = 24;
// The pages start at 24 + 4 = 28 and fill the rest of the container, 263 - 28 = 235 high.
constexpr int kPageTop = kTitleHeight + 4;
constexpr int kCheckWidth = 470;
constexpr int kValueLeft = 250;
// The number boxes of the Security page stand right of their check boxes' long captions.
constexpr int kSecurityValueLeft = 290;

std::string WithProduct(const std::string& text) { return FormatText(text, {kProductName}); }

// The width covers the caption too, so a row with a number box at its right passes a smaller one:
// on the Security page 290 - 16 = 274 from left 8 ends at 282, short of the box at 290.
gui::CheckBox* NewCheck(gui::Control& page, const std::string& caption, int left, int top,
                        int width = kCheckWidth) {
  gui::CheckBox* box = gui::NewCheckBox(page, caption);
  box->SetBounds(left, top, width, 17);
  return box;
}

gui::ComboBox* NewList(gui::Control& page, int left, int top, int width, bool sorted) {
  gui::ComboBox* combo = gui::NewComboBox(page, false, sorted);
  combo->SetBounds(left, top, width, 21);
  combo->SetColor(gui::kColorWindow);
  return combo;
}

// Creates a page and records it in its slot of Pages. The pages share one rectangle under the
// title band and start hidden, so one has to be shown explicitly through SelectOptionsPage. The
// tree node is left null here, and PageContainer has to exist already.
gui::Panel* NewPage(TOptionsDialog& d, OptionsPage page, const std::string& title,
                    int help_context) {
  gui::Panel* panel = gui::NewPanel(*d.PageContainer);
  panel->SetBounds(0, kPageTop, kContainerWidth, kContainerHeight - kPageTop);
  panel->Hide();
  TOptionsPage& p = d.Page(page);
  p.Panel = panel;
  p.Title = title;
  p.HelpContext = help_context;
  return panel;
}

void BuildGeneral(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kGeneral, LoadResString("General"), 101);
  p.SetName("GeneralPage");
  d.NotifyCheck = NewCheck(p, LoadResString("Notify about expired records on Windows start"), 8, 4);
  d.NotifyCheck->SetName("NotifyCheck");
  d.StartMinimizedCheck = NewCheck(p, LoadResString("Start application minimized"), 8, 26);
  d.ExpandFoldersCheck =
      NewCheck(p, LoadResString("Expand folders tree when database was opened"), 8, 48);
  d.DragDropCheck =
      NewCheck(p, LoadResString("Enable drag'n'drop for objects moving and copying"), 8, 70);
  NewPlacedLabel(p, LoadResString("Action on double click:"), 8, 107);
  d.DblClickCombo = NewList(p, kValueLeft, 103, 220, false);
  d.DblClickCombo->SetName("DblClickCombo");
  NewPlacedLabel(p, LoadResString("Interface language:"), 8, 137);
  d.LanguageCombo = NewList(p, kValueLeft, 133, 220, true);
  d.LanguageCombo->SetName("LanguageCombo");
  NewPlacedLabel(p, LoadResString("Interface font:"), 8, 167);
  d.FontCombo = NewList(p, kValueLeft, 163, 220, true);
  d.FontCombo->SetName("FontCombo");
  NewPlacedLabel(p, LoadResString("Interface scaling:"), 8, 197);
  NumberBox scaling = NewNumberBox(p, kValueLeft, 193, 60, 100, 999, 3, false);
  d.ScalingEdit = scaling.edit;
  d.ScalingEdit->SetName("ScalingEdit");
  d.ScalingSpin = scaling.spin;
  NewPlacedLabel(p, "%", kValueLeft + 66, 197);
}

void BuildAppearance(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kAppearance, LoadResString("Appearance"), 102);
  p.SetName("AppearancePage");
  d.TrayIconCheck = NewCheck(p, LoadResString("Tray icon always visible"), 8, 4);
  d.HideToTrayCheck = NewCheck(p, LoadResString("Minimize application to the system tray"), 8, 26);
  d.CloseToTrayCheck = NewCheck(p, LoadResString("Close application to the system tray"), 8, 48);
  d.StartupGraphicsCheck = NewCheck(p, LoadResString("Startup screen graphics"), 8, 70);
  d.AlternateColorsCheck = NewCheck(p, LoadResString("Alternate colors of rows"), 8, 92);
  d.RememberUserCheck = NewCheck(p, LoadResString("Remember last database user name"), 8, 114);
}

void BuildSecurity(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kSecurity, LoadResString("Security"), 103);
  p.SetName("SecurityPage");
  d.ClipboardWarningCheck =
      NewCheck(p, LoadResString("Warn if clipboard monitor was detected"), 8, 4);
  d.DefShowPasswordCheck =
      NewCheck(p, LoadResString("Password is visible by default in the edit window"), 8, 26);
  d.CloseOnMinimizeCheck =
      NewCheck(p, LoadResString("Close databases when application is minimized"), 8, 48);
  d.AutoCloseCheck =
      NewCheck(p, LoadResString("Close databases when inactive:"), 8, 78, kSecurityValueLeft - 16);
  d.AutoCloseCheck->SetName("AutoCloseCheck");
  NumberBox seconds = NewNumberBox(p, kSecurityValueLeft, 76, 60, 3, 9999, 4, true);
  d.AutoCloseEdit = seconds.edit;
  d.AutoCloseEdit->SetName("AutoCloseEdit");
  d.AutoCloseSpin = seconds.spin;
  d.SecondsLabel = NewPlacedLabel(p, LoadResString("seconds"), kSecurityValueLeft + 66, 80);
  d.DefExpCheck = NewCheck(p, LoadResString("Default expiration time for new records:"), 8, 108,
                           kSecurityValueLeft - 16);
  d.DefExpCheck->SetName("DefExpCheck");
  NumberBox days = NewNumberBox(p, kSecurityValueLeft, 106, 60, 1, 999, 3, true);
  d.DefExpEdit = days.edit;
  d.DefExpEdit->SetName("DefExpEdit");
  d.DefExpSpin = days.spin;
  d.DaysLabel = NewPlacedLabel(p, LoadResString("days"), kSecurityValueLeft + 66, 110);
  NewPlacedLabel(p, LoadResString("Minimal length of the database password:"), 8, 140);
  // The 5 passed here has to agree with the OnLeave handler in WireHandlers, which puts 5 back for
  // smaller or unreadable text; changing one without the other would make the two disagree.
  NumberBox length = NewNumberBox(p, kSecurityValueLeft, 136, 60, 5, 999, 3, true);
  d.MinPasswordEdit = length.edit;
  d.MinPasswordEdit->SetName("MinPasswordEdit");
  d.MinPasswordSpin = length.spin;
  // Built empty: the advice depends on the length typed above, so UpdatePasswordAdvice runs at
  // each change of that edit.
  d.PasswordAdviceLabel = gui::NewWordWrapLabel(p, "");
  d.PasswordAdviceLabel->SetName("PasswordAdviceLabel");
  d.PasswordAdviceLabel->SetBounds(8, 172, 470, 34);
}

void BuildHotKeys(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kHotKeys, LoadResString("Hot keys"), 0);
  p.SetName("HotKeysPage");
  d.HotKeyList = gui::NewListView(p, gui::ListViewStyle::kReport, false, false);
  d.HotKeyList->SetName("HotKeyList");
  d.HotKeyList->SetBounds(8, 4, 470, 170);
  d.HotKeyList->AddColumn(LoadResString("Hot key"), 150);
  d.HotKeyList->AddColumn(LoadResString("Action"), 300);
  d.HotKeyList->SetCheckBoxes(true);
  d.HookAutorunCheck =
      NewCheck(p, WithProduct(LoadResString("Enable hot keys when %s is not running")), 8, 184);
  d.HookAutorunCheck->SetName("HookAutorunCheck");
}

void BuildBrowserMenus(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kBrowserMenus, LoadResString("Browser menus"), 0);
  p.SetName("BrowserMenusPage");
  d.BrowsersLabel = gui::NewWordWrapLabel(
      p, WithProduct(
             LoadResString("%s menu items will be added to popup menu of selected browsers:")));
  d.BrowsersLabel->SetName("BrowsersLabel");
  d.BrowsersLabel->SetBounds(8, 4, 470, 17);
  // This box is needed although its caption is empty: ShowOptionsDialog calls front() on
  // BrowserChecks, which is undefined for an empty vector, and moves the box down before
  // FillBrowserList runs.
  d.BrowserChecks.push_back(NewCheck(p, "", 24, 30, 440));
  d.AdminNoteLabel = gui::NewWordWrapLabel(p, "");
  d.AdminNoteLabel->SetName("AdminNoteLabel");
  d.AdminNoteLabel->SetBounds(8, 210, 470, 17);
  d.AdminNoteLabel->Hide();
}

void BuildFormFilling(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kFormFilling, LoadResString("Form filling"), 0);
  p.SetName("FormFillingPage");
  NewPlacedLabel(p, LoadResString("Automatically fill out forms:"), 8, 8);
  d.AutoFillCombo = NewList(p, 300, 4, 170, false);
  NewPlacedLabel(p, LoadResString("Automatically save new forms data:"), 8, 38);
  d.AutoSaveCombo = NewList(p, 300, 34, 170, false);
  NewPlacedLabel(p, LoadResString("Automatically update forms data in database:"), 8, 68);
  d.AutoUpdateCombo = NewList(p, 300, 64, 170, false);
  d.AutofillNotRunningCheck =
      NewCheck(p, WithProduct(LoadResString("Autofill works when %s is not running")), 8, 100);
  // Set in by 16 pixels under the box it depends on; a click on that box runs UpdateKeepRunning.
  d.KeepRunningCheck =
      NewCheck(p, LoadResString("Keep the program running after first use"), 24, 122, 446);
}

void BuildLocations(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kLocations, LoadResString("Locations"), 107);
  p.SetName("LocationsPage");
  NewPlacedLabel(p, LoadResString("Folders to be searched for databases:"), 8, 4);
  d.FolderList = gui::NewListBox(p);
  d.FolderList->SetName("FolderList");
  d.FolderList->SetBounds(8, 22, 470, 118);
  d.FolderList->SetColor(gui::kColorWindow);
  // Captions, buttons and names are parallel arrays read with the same index, so a new button
  // needs an entry at the same place in each, and the loop bound 4 has to follow. The buttons
  // array holds addresses of the dialog's fields, which lets the loop store each control in its
  // own member.
  const char* captions[] = {"Add...", "Edit...", "Remove", "Restore defaults..."};
  gui::Button** buttons[] = {&d.AddFolderButton, &d.EditFolderButton, &d.RemoveFolderButton,
                             &d.RestoreDefaultsButton};
  const char* names[] = {"AddFolderButton", "EditFolderButton", "RemoveFolderButton",
                         "RestoreDefaultsButton"};
  int left = 8;
  for (size_t i = 0; i < 4; ++i) {
    // The last button is wider, at 120 pixels. With gaps of 6 the left edges are 8, 94, 180 and
    // 266, so the row ends at 386, inside the list above, which ends at 478.
    const int width = i == 3 ? 120 : 80;
    *buttons[i] = gui::NewButton(p, LoadResString(captions[i]));
    (*buttons[i])->SetName(names[i]);
    (*buttons[i])->SetBounds(left, 146, width, 23);
    left += width + 6;
  }
  d.TemplateLabel = NewPlacedLabel(p, LoadResString("Database file name template:"), 8, 186);
  d.TemplateEdit = gui::NewEdit(p);
  d.TemplateEdit->SetName("TemplateEdit");
  d.TemplateEdit->SetBounds(8, 204, 230, 21);
  d.TemplateEdit->SetColor(gui::kColorWindow);
}

void BuildBackup(TOptionsDialog& d) {
  gui::Panel& p = *NewPage(d, OptionsPage::kBackup, LoadResString("Backup"), 108);
  p.SetName("BackupPage");
  d.BackupCheck = NewCheck(p, LoadResString("Make backup copies of databases before saving"), 8, 4);
  d.BackupCheck->SetName("BackupCheck");
  d.BackupCountLabel = NewPlacedLabel(p, LoadResString("Number of backup copies:"), 24, 34);
  NumberBox count = NewNumberBox(p, kValueLeft, 30, 60, 1, 99, 2, true);
  d.BackupCountEdit = count.edit;
  d.BackupCountEdit->SetName("BackupCountEdit");
  d.BackupCountSpin = count.spin;
  NewPlacedLabel(p, LoadResString("Auto backup folder:"), 8, 66);
  d.BackupFolderEdit = gui::NewEdit(p);
  d.BackupFolderEdit->SetName("BackupFolderEdit");
  d.BackupFolderEdit->SetBounds(8, 84, 380, 21);
  d.BackupFolderEdit->SetColor(gui::kColorWindow);
  d.BrowseBackupButton = gui::NewButton(p, LoadResString("Browse..."));
  d.BrowseBackupButton->SetName("BrowseBackupButton");
  d.BrowseBackupButton->SetBounds(396, 83, 82, 23);
}

// Paints whatever TitleText holds at that moment, so a change of the text shows only after the
// band is repainted. The gradient goes first because it fills the whole band and would cover the
// caption.
void PaintTitleBand(TOptionsDialog& d, gui::PaintBox& band, gui::Canvas& canvas) {
  const gui::Rect r = gui::Rect::FromBounds(0, 0, band.Width(), band.Height());
  canvas.FillGradient(r, gui::kColorAppWorkspace, gui::kColorBtnFace, true);
  gui::FontSpec font = band.Font();
  font.bold = true;
  canvas.SetFont(font);
  canvas.SetTextColor(gui::kColorWindow);
  // The text rectangle starts at 8 and is 16 narrower than the band, so at a width of 492 it runs
  // from 8 to 484 with 8 free at both ends; a longer title ends in an ellipsis.
  canvas.DrawTextIn(
      gui::Rect::FromBounds(8, 0, band.Width() - 16, band.Height()), d.TitleText,
      gui::text_flags::kVCenter | gui::text_flags::kSingleLine | gui::text_flags::kEndEllipsis);
}

// Creates the controls from the outside in: the page builders add their panels to PageContainer
// through NewPage, so the container must come before them. The title band is a child of the
// container too, so its position counts from the container's corner.
void Build(TOptionsDialog& d, gui::Form* parent) {
  d.Form = NewOptionsDialogForm(parent, LoadResString("Options"), 619, 308);
  gui::Form& form = *d.Form;
  form.SetName("OptionsForm");
  form.SetHelpContext(kOptionsHelpContext);
  d.Tree = gui::NewTreeView(form);
  d.Tree->SetName("PageTree");
  d.Tree->SetBounds(4, 6, 121, 261);
  d.PageContainer = gui::NewPanel(form);
  d.PageContainer->SetName("PageContainer");
  d.PageContainer->SetBounds(127, 5, kContainerWidth, kContainerHeight);
  d.TitleBand = gui::NewPaintBox(*d.PageContainer);
  d.TitleBand->SetName("TitleBand");
  d.TitleBand->SetBounds(0, 0, kContainerWidth, kTitleHeight);
  BuildGeneral(d);
  BuildAppearance(d);
  BuildSecurity(d);
  BuildHotKeys(d);
  BuildBrowserMenus(d);
  BuildFormFilling(d);
  BuildLocations(d);
  BuildBackup(d);
  // No modal result here, unlike Cancel: a click only starts SaveOptions, which may leave the
  // dialog open.
  d.OkButton = NewDialogButton(form, LoadResString("OK"), 456, 277, gui::kModalNone);
  d.OkButton->SetName("OkButton");
  d.CancelButton = NewDialogButton(form, LoadResString("Cancel"), 537, 277, gui::kModalCancel);
  d.CancelButton->SetName("CancelButton");
  form.SetDefaultButton(d.OkButton);
  form.SetCancelButton(d.CancelButton);
}

// Needs the combo boxes that Build created. The order of the Add calls fixes what an index means
// in these unsorted lists: Yes is 0, No is 1 and Ask is 2 for form filling, and editing the record
// is 0 for the double click.
void FillFixedLists(TOptionsDialog& d) {
  d.DblClickCombo->Add(LoadResString("Edit record"));
  d.DblClickCombo->Add(LoadResString("Copy password to clipboard"));
  // The message-box texts of Yes and No without their accelerators, then "Ask".
  auto without_marks = [](std::string text) {
    // std::remove shifts the kept characters forward and returns the new end, and erase cuts off
    // the rest, so "&Yes" becomes "Yes".
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
  };
  for (gui::ComboBox* combo : {d.AutoFillCombo, d.AutoSaveCombo, d.AutoUpdateCombo}) {
    combo->Add(without_marks(LoadResString("&Yes")));
    combo->Add(without_marks(LoadResString("&No")));
    combo->Add(LoadResString("Ask"));
  }
  // The current language until the list is filled.
  const std::string native = Utf16ToUtf8(gui::SharedRunState().CurrentLanguage.WideName);
  // Prefers the language's own name and falls back to Name when that is empty. As the only entry
  // so far it has index 0, which the next line selects.
  d.LanguageCombo->Add(native.empty() ? gui::SharedRunState().CurrentLanguage.Name : native);
  d.LanguageCombo->SetCurrentIndex(0);
}

void WireHandlers(TOptionsDialog& d);

}  // namespace

// The order matters. Build makes the controls that the next two steps use, and the browser boxes
// are placed only after PrepareDialog, once the line above them has been fitted to its text. The
// settings are not read here but in the OnShow handler, which leaves the caller time to set
// StartPage.
std::unique_ptr<TOptionsDialog> ShowOptionsDialog(gui::Form* parent) {
  auto d = std::make_unique<TOptionsDialog>();
  Build(*d, parent);
  FillFixedLists(*d);
  WireHandlers(*d);
  PrepareDialog(*d->Form, true);
  // The browser boxes go down by as much as the line above them grew.
  const int grown = GrowLabelToText(*d->BrowsersLabel, 4);
  gui::CheckBox* first = d->BrowserChecks.front();
  // A growth of 13 would take a box at top 30 to 43. FillBrowserList comes next, so it finds the
  // first box already moved.
  first->SetPosition(first->Left(), first->Top() + grown);
  FillBrowserList(*d);
  d->Tree->SetColor(gui::kColorWindow);
  d->Tree->SetIndent(0);
  d->Tree->SetExpandOnDoubleClick(false);
  return d;
}

namespace {

// Each handler holds a plain pointer to the dialog object. It stays valid when the unique_ptr is
// handed on, but moving the contents into another TOptionsDialog would leave the handlers pointing
// at the old one.
void WireHandlers(TOptionsDialog& d) {
  TOptionsDialog* raw = &d;
  d.Form->OnShow = [raw](gui::Control&) { LoadOptions(*raw); };
  d.OkButton->OnClick = [raw](gui::Control&) { SaveOptions(*raw); };
  d.TitleBand->OnPaint = [raw](gui::PaintBox& band, gui::Canvas& canvas) {
    PaintTitleBand(*raw, band, canvas);
  };
  d.DefExpCheck->OnClick = [raw](gui::Control&) { UpdateDefaultExpiration(*raw); };
  d.AutoCloseCheck->OnClick = [raw](gui::Control&) { UpdateInactivityClose(*raw); };
  d.BackupCheck->OnClick = [raw](gui::Control&) { UpdateBackupCount(*raw); };
  d.AutofillNotRunningCheck->OnClick = [raw](gui::Control&) { UpdateKeepRunning(*raw); };
  d.MinPasswordEdit->OnChange = [raw](gui::Control&) { UpdatePasswordAdvice(*raw); };
  // Corrected on leaving and not while typing, since 12 has to pass through 1. Text that does not
  // parse counts as 0 and becomes 5, as does 4; a value of 5 or more is kept.
  d.MinPasswordEdit->OnLeave = [raw](gui::Control&) {
    if (ParseDecimalInt32(raw->MinPasswordEdit->Text()).value_or(0) < 5) {
      raw->MinPasswordEdit->SetText("5");
    }
  };
  d.FolderList->OnChange = [raw](gui::Control&) { UpdateFolderButtons(*raw); };
  d.FolderList->OnDoubleClick = [raw](gui::Control&) {
    // A double click follows the state of the Edit button, so both ways of editing obey the same
    // enabling rule.
    if (raw->EditFolderButton->Enabled()) {
      EditDatabaseFolder(*raw, true);
    }
  };
  d.AddFolderButton->OnClick = [raw](gui::Control&) { EditDatabaseFolder(*raw, false); };
  d.EditFolderButton->OnClick = [raw](gui::Control&) { EditDatabaseFolder(*raw, true); };
  d.RemoveFolderButton->OnClick = [raw](gui::Control&) { RemoveDatabaseFolder(*raw); };
  d.RestoreDefaultsButton->OnClick = [raw](gui::Control&) { RestoreDefaultDatabaseFolder(*raw); };
  d.BrowseBackupButton->OnClick = [raw](gui::Control&) { BrowseBackupFolder(*raw); };
  d.LanguageCombo->OnEnter = [raw](gui::Control&) { FillLanguageList(*raw); };
  d.FontCombo->OnEnter = [raw](gui::Control&) { FillFontList(*raw); };
  d.Tree->OnSelectionChange = [raw](gui::TreeView& tree) {
    gui::TreeNode* node = tree.Selected();
    if (node == nullptr) {
      return;
    }
    // A group node shows its first child's page, or, when the user moved up from that page,
    // the page of the node before it.
    auto page_of = [raw](gui::TreeNode* n) -> int {
      for (int i = 0; i < kOptionsPageCount; ++i) {
        // The null test is needed because a page without a tree node has a null Node too, and a
        // null argument would otherwise match it. The result -1 means that no page belongs to the
        // node.
        if (n != nullptr && raw->Pages[i].Node == n) {
          return i;
        }
      }
      return -1;
    };
    int page = page_of(node);
    if (page < 0 && node->ChildCount() > 0) {
      page = page_of(node->Child(0));
      // When the first child's page is already current, the selection is taken as a move up from
      // that child. Keeping the page would show no change, so the node before the group is tried
      // instead.
      if (page == raw->CurrentPage) {
        gui::TreeNode* parent = node->Parent();
        const int index = node->Index();
        // The node before is looked up among the siblings, or among the top nodes when the group
        // has no parent. For a group at top index 2 that is tree.Top(1); at index 0 there is none,
        // page_of returns -1 and the page stays as it is.
        gui::TreeNode* previous = index == 0          ? nullptr
                                  : parent != nullptr ? parent->Child(index - 1)
                                                      : tree.Top(index - 1);
        page = page_of(previous);
      }
    }
    // A result of -1 or the current page ends here, so SelectOptionsPage is called only for a real
    // change of page.
    if (page >= 0 && page != raw->CurrentPage) {
      SelectOptionsPage(*raw, static_cast<OptionsPage>(page));
    }
  };
  d.HotKeyList->OnDoubleClick = [raw](gui::Control&) { EditHotKeyRow(*raw); };
  d.HotKeyList->OnKeyDown = [raw](gui::Control&, int& key, gui::ShiftState) {
    if (key == gui::key::kReturn) {
      // The key is passed by reference, so clearing it leaves the caller no Enter to act on; the
      // form has OK as its default button. This happens before the hot key dialog opens.
      key = 0;
      EditHotKeyRow(*raw);
    }
  };
}

}  // namespace

}  // namespace pelorin
