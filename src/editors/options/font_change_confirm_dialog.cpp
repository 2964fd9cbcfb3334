/*
 * Builds the small modal question about a new interface font. FontChangeConfirmDialog creates the
 * form with its sample text, question and two buttons; SetSampleFont can then put the chosen font
 * on the sample label, and the modal result of the pressed button carries the answer.
 */
#include "editors/options/font_change_confirm_dialog.h"

#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"

namespace pelorin {

void TFontChangeConfirmDialog::SetSampleFont(const std::string& font_name) {
  // Starts from the label's present font, so only the name changes and the other font settings
  // stay as they were.
  gui::FontSpec font = SampleLabel->Font();
  font.name = font_name;
  SampleLabel->SetFont(font);
}

std::unique_ptr<TFontChangeConfirmDialog> FontChangeConfirmDialog(gui::Form* parent) {
  auto d = std::make_unique<TFontChangeConfirmDialog>();
  d->Form = NewOptionsDialogForm(parent, LoadResString("Font change confirmation"), 362, 155);
  gui::Form& form = *d->Form;
  form.SetName("FontChangeForm");
  d->SampleGroup = gui::NewGroupBox(form, " " + LoadResString("Sample text") + " ");
  d->SampleGroup->SetBounds(8, 4, 346, 53);
  d->SampleLabel = gui::NewWordWrapLabel(
      *d->SampleGroup, LoadResString("This is sample text. It must be readable."));
  d->SampleLabel->SetName("SampleLabel");
  d->SampleLabel->SetBounds(12, 18, 322, 28);
  d->QuestionLabel = gui::NewWordWrapLabel(
      form, WithLineBreaks(LoadResString("You changed the interface font. Please check the "
                                         "sample text.\r\rIs sample text readable?")));
  d->QuestionLabel->SetName("QuestionLabel");
  d->QuestionLabel->SetBounds(8, 64, 346, 52);
  // IDYES and IDNO are the Windows values 6 and 7. Passed as modal results, they let the buttons
  // give the answer without click handlers.
  d->YesButton = NewDialogButton(form, LoadResString("Yes"), 198, 124, IDYES);
  d->YesButton->SetName("YesButton");
  d->NoButton = NewDialogButton(form, LoadResString("No"), 279, 124, IDNO);
  d->NoButton->SetName("NoButton");
  form.SetDefaultButton(d->YesButton);
  form.SetCancelButton(d->NoButton);
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin
