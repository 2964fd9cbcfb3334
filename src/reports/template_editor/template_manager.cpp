/*
 * Shows the report templates in a list box and creates, edits and deletes them, with each accepted
 * change going to the template's file. Every row carries a raw pointer to its template as item
 * data, and the buttons and actions find their template through the selected row. Editing runs in
 * three stages: preparing the template and editor, running the editor modally, then saving; a
 * failure in any stage takes back a newly added template. Templates must be set before the list is
 * filled, and the template list must outlive the manager.
 */
#include "reports/template_editor/template_manager.h"

#include <string>

#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/list_box.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/text_time/text.h"
#include "reports/template_editor/template_editor.h"
#include "reports/templates/report_template.h"
#include "reports/templates/report_template_file.h"

namespace pelorin {

namespace {

constexpr int kButtonLeft = 298;
constexpr const char kNewTemplateName[] = "New report";

TReportTemplate* SelectedTemplate(const TReportTemplatesManager& m) {
  const int row = m.TemplateList->CurrentIndex();
  // A row can be current without being selected, so both are required; otherwise an action could
  // hit a row that is not highlighted.
  if (row < 0 || row >= m.TemplateList->Count() || !m.TemplateList->Selected(row)) return nullptr;
  return reinterpret_cast<TReportTemplate*>(m.TemplateList->ItemData(row));
}

// The first of "New report", "New report (2)", "New report (3)", ... that no template has (in
// any letter case, as the file of one would be the file of the other on some folders).
std::string NewTemplateName(const TReportTemplatesList& templates) {
  const std::string base = LoadResString(kNewTemplateName);
  // Compares the stored names, not the display names, since the stored name is what the file is
  // called.
  auto taken = [&templates](const std::string& name) {
    for (int32_t i = 0; i < templates.Count(); ++i) {
      if (SameText(templates.Items(i)->Name, name)) return true;
    }
    return false;
  };
  if (!taken(base)) return base;
  // With "New report" and "New report (2)" taken, n = 2 fails and n = 3 gives "New report (3)".
  // The loop ends because the list is finite.
  for (int n = 2;; ++n) {
    std::string name = base + " (" + std::to_string(n) + ")";
    if (!taken(name)) return name;
  }
}

// Sets both the current row and its selection, as SelectedTemplate asks for both.
void SelectRow(TReportTemplatesManager& m, int row) {
  m.TemplateList->ClearSelection();
  m.TemplateList->SetCurrentIndex(row);
  m.TemplateList->SetSelected(row, true);
}

void DeleteSelected(TReportTemplatesManager& m) {
  TReportTemplate* item = SelectedTemplate(m);
  if (item == nullptr || item->Predefined) return;
  const int row = m.TemplateList->CurrentIndex();
  const std::string question =
      FormatText(LoadResString("Do you want to delete %s ?"), {item->Name});
  // "No" is the default button, so a hasty Enter deletes nothing.
  if (MsgBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  try {
    // The row goes only after the deletion has succeeded; when it throws, the error is shown and
    // the row stays.
    DeleteReportTemplate(*item);
  } catch (const std::exception&) {
    ShowError("");
    return;
  }
  m.TemplateList->Delete(row);
  UpdateTemplatesManagerButtons(m);
}

}  // namespace

// Defined here, where the form's type is complete, as the unique_ptr needs it for deletion.
TReportTemplatesManager::~TReportTemplatesManager() = default;

std::unique_ptr<TReportTemplatesManager> ShowReportTemplatesManager(gui::Form* parent) {
  auto m = std::make_unique<TReportTemplatesManager>();
  TReportTemplatesManager* raw = m.get();
  m->Form = NewOptionsDialogForm(parent, LoadResString("Report templates"), 381, 174);
  gui::Form& form = *m->Form;
  form.SetName("ReportTemplatesForm");
  m->TemplateList = gui::NewListBox(form);
  m->TemplateList->SetName("TemplateList");
  m->TemplateList->SetBounds(8, 8, 281, 157);
  m->NewButton = NewDialogButton(form, LoadResString("New..."), kButtonLeft, 8, 0);
  m->EditButton = NewDialogButton(form, LoadResString("Edit..."), kButtonLeft, 36, 0);
  m->DeleteButton = NewDialogButton(form, LoadResString("Delete"), kButtonLeft, 64, 0);
  m->CloseButton =
      NewDialogButton(form, LoadResString("Close"), kButtonLeft, 142, gui::kModalCancel);
  form.SetCancelButton(m->CloseButton);
  m->NewButton->OnClick = [raw](gui::Control&) { EditReportTemplate(*raw, false); };
  m->EditButton->OnClick = [raw](gui::Control&) { EditReportTemplate(*raw, true); };
  m->DeleteButton->OnClick = [raw](gui::Control&) { DeleteSelected(*raw); };
  m->TemplateList->OnChange = [raw](gui::Control&) { UpdateTemplatesManagerButtons(*raw); };
  m->TemplateList->OnClick = [raw](gui::Control&) { UpdateTemplatesManagerButtons(*raw); };
  m->TemplateList->OnDoubleClick = [raw](gui::Control&) {
    // The buttons are refreshed first so that the Enabled test below speaks for the row just
    // clicked.
    UpdateTemplatesManagerButtons(*raw);
    if (raw->EditButton->Enabled()) EditReportTemplate(*raw, true);
  };
  PrepareDialog(form, true);
  UpdateTemplatesManagerButtons(*m);
  return m;
}

void FillTemplatesManager(TReportTemplatesManager& m) {
  m.TemplateList->Clear();
  if (m.Templates != nullptr) {
    for (int32_t i = 0; i < m.Templates->Count(); ++i) {
      TReportTemplate* item = m.Templates->Items(i);
      // The row keeps the address of the template, so a row must not remain once its template has
      // been freed.
      m.TemplateList->Add(GetDisplayName(*item), reinterpret_cast<intptr_t>(item));
    }
  }
  UpdateTemplatesManagerButtons(m);
}

void UpdateTemplatesManagerButtons(TReportTemplatesManager& m) {
  const TReportTemplate* item = SelectedTemplate(m);
  m.EditButton->SetEnabled(m.TemplateList->Count() > 0 && item != nullptr);
  m.DeleteButton->SetEnabled(item != nullptr && !item->Predefined);
}

void EditReportTemplate(TReportTemplatesManager& m, bool existing) {
  if (m.Templates == nullptr) return;
  TReportTemplate* item = nullptr;
  bool made_here = false;
  std::unique_ptr<TReportTemplateEditor> editor;
  try {
    // The busy cursor's scope ends with this try block, before the editor is shown and waits for
    // the user.
    BusyScope busy;
    editor = ShowReportTemplateEditor(m.Form.get());
    editor->PrintDialog = m.PrintDialog;
    if (existing) {
      item = SelectedTemplate(m);
      if (item == nullptr) return;
    } else {
      item = m.Templates->AddTemplate();
      // Set directly after the template was added, so that an exception from the naming or any
      // later step here removes it from the list again.
      made_here = true;
      SetTemplateName(*item, NewTemplateName(*m.Templates));
    }
    editor->Template = item;
  } catch (const std::exception&) {
    if (made_here) m.Templates->Free(item);
    ShowError("");
    return;
  }
  // What the template was, for a save that fails: the list stays as it was before.
  TReportTemplate before;
  // AssignValues leaves the name out, hence the separate copy of it on the next line.
  before.AssignValues(*item);
  const std::string name_before = item->Name;
  if (editor->Form->ShowModal() != gui::kModalOk) {
    // A cancelled edit needs no restoring for an existing template, because the editor writes to
    // it only on OK; a new one is removed.
    if (made_here) m.Templates->Free(item);
    return;
  }
  try {
    // By now the editor has already put the new values into the template. When saving fails, a new
    // template is removed and an existing one gets its old values and name back, so the list in
    // memory does not show changes that were not stored.
    SaveReportTemplate(*item);
  } catch (const std::exception&) {
    if (made_here) {
      m.Templates->Free(item);
    } else {
      item->AssignValues(before);
      item->Name = name_before;
    }
    ShowError("");
    return;
  }
  int row = -1;
  for (int i = 0; i < m.TemplateList->Count(); ++i) {
    // The row is found by the template's address, since its name may just have changed. A new
    // template has no row yet and gets one below.
    if (reinterpret_cast<TReportTemplate*>(m.TemplateList->ItemData(i)) == item) row = i;
  }
  if (row >= 0) {
    m.TemplateList->SetItemText(row, GetDisplayName(*item));
  } else {
    row = m.TemplateList->Add(GetDisplayName(*item), reinterpret_cast<intptr_t>(item));
  }
  SelectRow(m, row);
  UpdateTemplatesManagerButtons(m);
}

void OpenTemplatesManager(TReportTemplatesList& templates, gui::PrintDialog* print_dialog,
                          int selected, bool edit_selected, gui::Form* parent) {
  std::unique_ptr<TReportTemplatesManager> m = ShowReportTemplatesManager(parent);
  m->Templates = &templates;
  m->PrintDialog = print_dialog;
  FillTemplatesManager(*m);
  // An index outside the list, such as -1, leaves the rows unselected.
  if (selected >= 0 && selected < m->TemplateList->Count()) SelectRow(*m, selected);
  UpdateTemplatesManagerButtons(*m);
  if (edit_selected) {
    // The manager's form itself is not shown on this path; it only serves as the editor's parent.
    // When no row is selected, the function returns without showing anything.
    if (m->EditButton->Enabled()) EditReportTemplate(*m, true);
  } else {
    m->Form->ShowModal();
  }
}

}  // namespace pelorin
