#include "shell/opening/logon_dialog.h"

#include <initializer_list>

#include "gui/button.h"
#include "gui/combo_box.h"
#include "gui/edit.h"
#include "gui/form.h"
#include "gui/interface_utils.h"
#include "gui/label.h"
#include "gui/message_box.h"
#include "gui/paint_box.h"
#include "gui/panel.h"
#include "gui/prepare_dialog.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "shell/opening/password_dialog_parts.h"

namespace pelorin::shell {

namespace {

constexpr int kClientWidth = 356;
constexpr int kClientHeight = 195;
constexpr int kAgentWiden = 16;

// The first showing: the hint grows to its text, the buttons, the panel and the form follow.
void GrowToTexts(TLogonDialog& d) {
  if (d.LayoutDone) return;
  d.LayoutDone = true;
  const int grown = GrowLabelToText(*d.HintLabel, 0);
  MoveDown({d.OkButton, d.CancelButton}, grown);
  d.Panel->SetHeight(d.Panel->Height() + grown);
  const gui::Size client = d.Form->ClientSize();
  d.Form->SetClientSize(client.width, client.height + grown);
}

void LogonOk(TLogonDialog& d) {
  if (!RefuseEmptyPassword(*d.PasswordEdit)) d.Form->SetModalResult(gui::kModalOk);
}

}  // namespace

TLogonDialog::TLogonDialog() = default;

TLogonDialog::~TLogonDialog() {
  if (PasswordEdit != nullptr) PasswordEdit->SetText({});
}

std::unique_ptr<TLogonDialog> ShowLogonDialog(gui::Form* owner) {
  auto d = std::make_unique<TLogonDialog>();
  d->Form = NewPasswordDialogForm(owner, "User logon", kClientWidth, kClientHeight);
  gui::Form& form = *d->Form;
  form.SetName("LogonForm");
  d->Panel = gui::NewPanel(form, gui::PanelEdge::kRaised);
  d->Panel->SetBounds(8, 4, 341, 153);
  gui::IntegrationServices* integration = gui::Services().integration;
  d->AgentRunning = integration != nullptr && integration->IsFingerprintAgentRunning();
  // With the agent the controls stand on the form itself, where it finds the password box, at
  // the places they have on the panel; the panel stays, hidden.
  PanelPlacer place(d->AgentRunning ? static_cast<gui::Control&>(form) : *d->Panel,
                    d->AgentRunning ? d->Panel->Bounds().TopLeft() : gui::Point{});
  d->IconBox = place.PaintBox(12, 20, 48, 48);
  d->MessageLabel =
      place.WrappedLabel("Please enter your user name and password.", 68, 18, 261, 29);
  d->UserNameLabel = place.Label("User name:", 68, 51);
  d->UserNameBox = place.ComboBox(148, 48, 181, 21);
  d->UserNameBox->SetName("UserNameBox");
  d->PasswordLabel = place.Label("Password:", 68, 84);
  d->PasswordEdit = place.PasswordEdit(148, 80, 181, 21);
  d->PasswordEdit->SetName("PasswordEdit");
  d->HintLabel = place.WrappedLabel(kCapsLockHint, 68, 112, 253, 29);
  if (d->AgentRunning) {
    d->Panel->Hide();
    for (gui::Control* c : std::initializer_list<gui::Control*>{d->MessageLabel, d->UserNameBox,
                                                                d->PasswordEdit, d->HintLabel}) {
      c->SetWidth(c->Width() + kAgentWiden);
    }
  }
  d->OkButton = NewPasswordDialogButton(form, "OK", 191, 165, gui::kModalNone);
  d->CancelButton = NewPasswordDialogButton(form, "Cancel", 275, 165, gui::kModalCancel);
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);

  TLogonDialog* raw = d.get();
  d->KeyIcon = LoadKeyIcon();
  d->IconBox->OnPaint = [raw](gui::PaintBox& box, gui::Canvas& canvas) {
    PaintKeyIcon(box, canvas, raw->KeyIcon);
  };
  d->OkButton->OnClick = [raw](gui::Control&) { LogonOk(*raw); };
  form.OnShow = [raw](gui::Control&) { GrowToTexts(*raw); };
  form.SetActiveControl(d->PasswordEdit);
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin::shell
