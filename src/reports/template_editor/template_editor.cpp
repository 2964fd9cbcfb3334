/*
 * Builds the dialog that edits one report template, fills it on its first showing and writes its
 * contents back on OK. Edits of columns go through a working copy of the template's column sets,
 * so the template itself stays as it was until the contents are accepted. OK and Preview share one
 * path: the name is checked, the embedded columns editor is flushed into the working sets, and
 * these are copied into a target, which is the template for OK and a temporary one for Preview.
 * The caller must set Template before the form is shown, as the filling happens then.
 */
#include "reports/template_editor/template_editor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "database/file/pwd_base.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/report_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/interface_font.h"
#include "reports/templates/report_template.h"

namespace pelorin {

namespace {

// The characters a file name cannot hold, in the order the message lists them.
constexpr std::string_view kForbiddenNameCharacters = "/\\:\"?*><|";
// The columns editor ends this far (times the display scale) above the page's bottom.
constexpr int kEditorBottomGap = 16;
constexpr int kEditorTopGap = 4;

void RefuseName(TReportTemplateEditor& e, const std::string& message) {
  MsgBox(message, MB_ICONERROR);
  // The name box lies on the General page, so that page has to be in front before the box is given
  // the focus.
  e.Pages->SetCurrentIndex(kTemplatePageGeneral);
  e.NameEdit->SetFocus();
}

std::string ForbiddenCharactersMessage() {
  std::string list(9, ' ');
  for (char c : kForbiddenNameCharacters) {
    list += c;
    list += ' ';
  }
  return LoadResString("Report template name cannot contain the following characters:") + "\r" +
         list;
}

bool IsFixedSet(const TzqColListCollection& columns) {
  return (columns.Flags & kColumnsFixedSet) != 0;
}

// The columns editor fills the page from below the folder list (or from its place when it is
// hidden) to a gap above the page's bottom.
void PlaceColumnsEditor(TReportTemplateEditor& e) {
  // With the list visible at 128 and 21 high, the panel starts at 128 + 21 + 4 = 153; with the
  // list hidden it starts at 128. For a page 340 high and a scale of 1.5 the gap is 24, so the
  // panel ends at 316 and is 163 high. A page too small for both gives height 0, not a negative
  // one.
  const gui::ComboBox& list = *e.Folders.List;
  const int top = list.Visible() ? list.Top() + list.Height() + kEditorTopGap : list.Top();
  const int page_height = e.Pages->Page(kTemplatePageGeneral)->ClientSize().height;
  const int bottom =
      page_height -
      static_cast<int>(std::lround(kEditorBottomGap * InterfaceFontRunState().UiScaleY));
  e.EditorPanel->SetBounds(e.EditorPanel->Left(), top, e.EditorPanel->Width(),
                           std::max(0, bottom - top));
}

void ShowFolderList(TReportTemplateEditor& e, bool visible) {
  e.Folders.List->SetVisible(visible);
  e.FolderLabel->SetVisible(visible);
}

void ConfirmEditor(TReportTemplateEditor& e) {
  try {
    // Only an accepted apply closes the form. A refused name returns false after its message, and
    // a duplicate name arrives as an exception; in both cases the dialog stays open with the
    // user's entries.
    if (ApplyTemplateEditor(e, *e.Template)) e.Form->SetModalResult(gui::kModalOk);
  } catch (const std::exception&) {
    ShowError("");
    e.Pages->SetCurrentIndex(kTemplatePageGeneral);
    e.NameEdit->SetFocus();
  }
}

// Previews the editor's contents in a template of their own, through the "Print" dialog.
void PreviewEditor(TReportTemplateEditor& e) {
  gui::PrintDialog* dialog = e.PrintDialog;
  if (dialog == nullptr || !dialog->HasPrinter()) return;
  TReportTemplate preview;
  dialog->SetTemplate(&preview);
  // Declared after the preview template and so destroyed before it: on every way out the dialog
  // gives up its pointer while the template still exists.
  struct ClearChoice {
    gui::PrintDialog& dialog;
    ~ClearChoice() { dialog.SetTemplate(nullptr); }
  } clear{*dialog};
  // Writes into the temporary template, not the edited one, but the columns editor's contents do
  // reach the working sets, just as they would on OK.
  if (!ApplyTemplateEditor(e, preview)) return;
  dialog->SetPrinterOrientation(preview.Orientation);
  gui::RegisteredReports().PrintReport(*dialog, true);
}

}  // namespace

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares the form.
TReportTemplateEditor::~TReportTemplateEditor() = default;

std::unique_ptr<TReportTemplateEditor> ShowReportTemplateEditor(gui::Form* parent) {
  auto e = std::make_unique<TReportTemplateEditor>();
  // The handlers capture this raw pointer, not the local unique_ptr, which is gone after the
  // return. Moving the unique_ptr to the caller leaves the object at the same address, so the
  // handlers work as long as the caller keeps it.
  TReportTemplateEditor* raw = e.get();
  e->Columns = std::make_unique<TzqColListCollection>();
  if (gui::ShellServices* shell = gui::Services().shell) {
    e->Database = shell->CurrentDatabase();
    // A width of zero or less is ignored and CharWidth keeps its default.
    if (const int32_t width = shell->RecordListCharWidth(); width > 0) e->CharWidth = width;
  }
  e->Form = NewOptionsDialogForm(parent, "", 519, 422);
  gui::Form& form = *e->Form;
  form.SetName("ReportTemplateEditorForm");
  e->Pages = gui::NewTabControl(form);
  e->Pages->SetName("Pages");
  e->Pages->SetBounds(6, 6, 507, 379);
  gui::TabPage& general = *e->Pages->AddPage(LoadResString("General"));
  gui::TabPage& layout = *e->Pages->AddPage(LoadResString("Layout"));

  e->NameLabel = NewPlacedLabel(general, LoadResString("Report template name:"), 8, 8);
  e->NameEdit = NewPlacedEdit(general, 8, 26, 481, false);
  e->NameEdit->SetName("NameEdit");
  e->TitleLabel = NewPlacedLabel(general, LoadResString("Report title:"), 8, 56);
  e->TitleEdit = NewPlacedEdit(general, 8, 74, 481, false);
  e->TitleEdit->SetName("TitleEdit");
  e->ColumnsLabel = NewPlacedLabel(general, LoadResString("Columns to be printed:"), 8, 106);
  e->FolderLabel = NewPlacedLabel(general, LoadResString("Folder:"), 8, 131);
  e->Folders.List = gui::NewComboBox(general, false);
  e->Folders.List->SetName("FolderList");
  e->Folders.List->SetBounds(94, 128, 395, 21);
  e->EditorPanel = gui::NewPanel(general);
  e->EditorPanel->SetName("EditorPanel");
  e->EditorPanel->SetBounds(8, 154, 481, 183);
  e->Editor = BuildColumnsEditor(*e->EditorPanel);
  // Embedded without its own OK, Cancel and label: the list starts at the top.
  TColumnsEditor& columns = *e->Editor;
  for (gui::Control* unused : {static_cast<gui::Control*>(columns.OkButton),
                               static_cast<gui::Control*>(columns.CancelButton),
                               static_cast<gui::Control*>(columns.Label)}) {
    unused->Hide();
  }
  columns.OkButton = nullptr;
  columns.CancelButton = nullptr;
  columns.Label = nullptr;
  columns.List->SetBounds(0, 0, columns.List->Width(), columns.List->Height());
  columns.CharWidth = e->CharWidth;
  e->Folders.List->OnChange = [raw](gui::Control&) {
    ShowChosenStructure(raw->Folders, *raw->Editor);
  };

  e->TypeLabel = NewPlacedLabel(layout, LoadResString("Report type:"), 8, 16);
  e->TypeList = gui::NewComboBox(layout, false);
  e->TypeList->SetName("TypeList");
  e->TypeList->SetBounds(120, 12, 369, 21);
  e->TypeList->Add(LoadResString("List of records"));
  e->TypeList->Add(LoadResString("Card (form)"));
  e->OrientationGroup = gui::NewGroupBox(layout, LoadResString("Paper orientation"));
  e->OrientationGroup->SetBounds(8, 44, 481, 69);
  e->PortraitRadio = gui::NewRadioButton(*e->OrientationGroup, LoadResString("Portrait"));
  e->PortraitRadio->SetBounds(12, 20, 200, 17);
  e->LandscapeRadio = gui::NewRadioButton(*e->OrientationGroup, LoadResString("Landscape"));
  e->LandscapeRadio->SetBounds(12, 40, 200, 17);
  e->AlternateCheck = gui::NewCheckBox(layout, LoadResString("Alternate colors of rows"));
  e->AlternateCheck->SetBounds(8, 124, 300, 17);

  e->PreviewButton = NewDialogButton(form, LoadResString("Preview"), 6, 393, 0);
  // OK carries no modal result of its own, unlike Cancel: ConfirmEditor sets it once the contents
  // have been accepted, so a refused name cannot close the dialog.
  e->OkButton = NewDialogButton(form, LoadResString("OK"), 354, 393, 0);
  e->CancelButton = NewDialogButton(form, LoadResString("Cancel"), 438, 393, gui::kModalCancel);
  form.SetDefaultButton(e->OkButton);
  form.SetCancelButton(e->CancelButton);
  e->OkButton->OnClick = [raw](gui::Control&) { ConfirmEditor(*raw); };
  e->PreviewButton->OnClick = [raw](gui::Control&) { PreviewEditor(*raw); };
  // The caption follows each change of the name: typing "Sales" gives "Sales properties" in
  // English.
  e->NameEdit->OnChange = [raw](gui::Control&) {
    raw->Form->SetCaption(FormatText(LoadResString("%s properties"), {raw->NameEdit->Text()}));
  };
  // Filling waits for the showing because Template, PrintDialog and with them the state of the
  // Preview button are set by the caller after this function returns.
  form.OnShow = [raw](gui::Control&) { FillTemplateEditor(*raw); };

  PrepareDialog(form, true);
  // The labels fit their texts in the interface font, not in the one they were made with.
  for (gui::Label* label :
       {e->NameLabel, e->TitleLabel, e->ColumnsLabel, e->FolderLabel, e->TypeLabel}) {
    label->SetAutoSize(true);
  }
  e->Pages->SetCurrentIndex(kTemplatePageGeneral);
  form.SetActiveControl(e->NameEdit);
  return e;
}

void FillTemplateEditor(TReportTemplateEditor& e) {
  // A second showing must not overwrite what the user has entered. Without a template Shown stays
  // false, so a later call can still fill the form.
  if (e.Shown || e.Template == nullptr) return;
  e.Shown = true;
  const TReportTemplate& t = *e.Template;
  // Any type other than the list of records is shown as the card.
  e.TypeList->SetCurrentIndex(t.ReportType == gui::kReportTypeList ? 0 : 1);
  e.NameEdit->SetText(t.Predefined ? GetDisplayName(t) : t.Name);
  e.Form->SetCaption(FormatText(LoadResString("%s properties"), {e.NameEdit->Text()}));
  e.TitleEdit->SetText(t.Title);
  e.LandscapeRadio->SetChecked(t.Orientation != kOrientationPortrait);
  e.PortraitRadio->SetChecked(t.Orientation == kOrientationPortrait);
  e.AlternateCheck->SetChecked(t.AlternateColors);
  // The working copy: the editor and the folder list change these sets, and the template gets them
  // only through ApplyTemplateEditor.
  e.Columns->Assign(t.Columns(), true);
  // Of the collection's flags the embedded editor receives just this one. It is set before either
  // branch below fills the editor.
  e.Editor->Flags = e.Columns->Flags & kColumnsCaptionsStored;
  // A fixed set does not depend on folders: its first column set is edited directly, the folder
  // list is hidden and Folders.CurrentList stays empty. ApplyTemplateEditor makes the same
  // distinction when it writes back.
  if (IsFixedSet(*e.Columns)) {
    e.Database = nullptr;
    ShowFolderList(e, false);
    if (e.Columns->Count() > 0) FillColumnsEditor(*e.Editor, *e.Columns->GetItem(0));
  } else {
    if (e.Database != nullptr) {
      FillStructureFolderList(e.Folders, *e.Database, *e.Columns, *e.Editor);
    }
    // One entry leaves nothing to choose, and without a database there are none, so the list
    // appears from two structures on.
    ShowFolderList(e, e.Folders.List->Count() > 1);
  }
  e.PreviewButton->SetEnabled(e.PrintDialog != nullptr && e.PrintDialog->HasPrinter());
  // Comes last because the panel's top depends on whether the folder list was just shown or
  // hidden.
  PlaceColumnsEditor(e);
}

bool ApplyTemplateEditor(TReportTemplateEditor& e, TReportTemplate& target) {
  const std::string name = e.NameEdit->Text();
  // Both checks on the name run before anything is written, so a refusal leaves the target and the
  // working sets alone.
  if (name.empty()) {
    RefuseName(e, LoadResString("Please enter report template name."));
    return false;
  }
  if (name.find_first_of(kForbiddenNameCharacters) != std::string::npos) {
    RefuseName(e, ForbiddenCharactersMessage());
    return false;
  }
  // The name first: a duplicate refused there leaves the template as it was.
  if (target.Predefined) {
    target.DisplayName = name;
  } else {
    SetTemplateName(target, name);
  }
  if (IsFixedSet(*e.Columns)) {
    if (e.Columns->Count() > 0) ApplyColumnsEditor(*e.Editor, e.Columns->GetItem(0));
    target.Columns().Assign(*e.Columns, true);
  } else {
    // The set on display may hold edits that exist only in the editor's controls; they must reach
    // the working sets before those are copied.
    if (e.Folders.CurrentList != nullptr) ApplyColumnsEditor(*e.Editor, e.Folders.CurrentList);
    TzqColListCollection& sets = target.Columns();
    // The untouched sets are dropped from the target's copy, not from the working sets.
    // Folders.Sets and Folders.CurrentList point into the working sets, and the dialog may go on
    // using them, for example after a preview.
    sets.Assign(*e.Columns, true);
    // Sets made for structures the user only looked at are not kept.
    DropUntouchedSets(sets);
  }
  target.Title = e.TitleEdit->Text();
  target.Orientation = e.PortraitRadio->Checked() ? kOrientationPortrait : kOrientationLandscape;
  // With nothing chosen the index is -1, which is stored as 0 and not wrapped to 255 by the cast.
  target.ReportType = static_cast<uint8_t>(std::max(0, e.TypeList->CurrentIndex()));
  target.AlternateColors = e.AlternateCheck->Checked();
  return true;
}

}  // namespace pelorin
