/*
 * Supplies the building blocks and shared behaviour of the password dialogs. A dialog first asks
 * for the agent, makes its form, picks the parent with PanelOrForm and puts its controls there,
 * while OK and Cancel stand on the form itself. GrowOnFirstShow then delays the label fitting
 * until the form is shown, when the texts are final; GrowMessageAndHint or GrowHint does the
 * fitting and GrowDialogBy passes the gained height on to the buttons, panel and form.
 */
#include "shell/opening/password_dialog_layout.h"

#include <utility>

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/color.h"
#include "gui/drawing/image.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"

namespace pelorin::shell {

namespace {
constexpr int kKeyIconSize = 48;
constexpr int kButtonSpacing = 84;  // from OK's left edge to Cancel's
}  // namespace

// Without a registered integration service the answer is false. The dialogs ask once and store the
// answer, because the choice of parent and the later layout steps must agree.
bool FingerprintAgentRunning() {
  gui::IntegrationServices* integration = gui::Services().integration;
  return integration != nullptr && integration->IsFingerprintAgentRunning();
}

std::unique_ptr<gui::Form> NewPasswordDialogForm(gui::Form* owner, const std::string& caption,
                                                 int client_width, int client_height) {
  std::unique_ptr<gui::Form> form = gui::NewDialogForm(owner, caption, client_width, client_height);
  // Centred before the interface scaling, which grows the form around its centre.
  form->CenterOver(owner);
  return form;
}

// The buttons are children of the form, not of the panel, so a growing panel does not carry them
// along and GrowDialogBy has to move them. With OK at 182, Cancel runs from 266 to 341.
OkCancelButtons NewOkCancelButtons(gui::Form& form, int ok_left, int top) {
  OkCancelButtons buttons;
  buttons.ok = gui::NewButton(form, LoadResString("OK"));
  buttons.ok->SetBounds(ok_left, top, kPasswordButtonWidth, kPasswordButtonHeight);
  buttons.cancel = gui::NewButton(form, LoadResString("Cancel"));
  buttons.cancel->SetBounds(ok_left + kButtonSpacing, top, kPasswordButtonWidth,
                            kPasswordButtonHeight);
  buttons.cancel->SetModalResultOnClick(gui::kModalCancel);
  form.SetDefaultButton(buttons.ok);
  form.SetCancelButton(buttons.cancel);
  return buttons;
}

gui::Edit* NewPasswordBox(gui::Control& parent, int left, int top, int width) {
  gui::Edit* edit = gui::NewEdit(parent);
  edit->SetBounds(left, top, width, kPasswordEditHeight);
  edit->SetPassword(true);
  edit->SetColor(gui::kColorWindow);
  return edit;
}

gui::PaintBox* NewKeyIconBox(gui::Control& parent, int left, int top) {
  gui::PaintBox* box = gui::NewPaintBox(parent);
  box->SetBounds(left, top, kKeyIconSize, kKeyIconSize);
  box->OnPaint = [icon = gui::LoadNamedIcon("Keys48", kKeyIconSize)](gui::PaintBox& self,
                                                                     gui::Canvas& canvas) {
    const gui::Size size = self.ClientSize();
    // A box without a colour of its own reports kColorDefault, which is replaced by the button
    // face colour for the fill.
    const gui::Color background =
        self.GetColor() == gui::kColorDefault ? gui::kColorBtnFace : self.GetColor();
    canvas.FillRect(gui::Rect::FromBounds(0, 0, size.width, size.height), background);
    // A picture that could not be loaded leaves just the background.
    if (!icon.IsNull()) {
      const int side = size.height;
      canvas.DrawImageScaled(gui::Rect::FromBounds((size.width - side) / 2, 0, side, side), icon);
    }
  };
  return box;
}

// Callers pass the same coordinates for either parent, so without the panel the controls stand
// further left and up by the panel's offset.
gui::Control& PanelOrForm(gui::Form& form, gui::Panel* panel) {
  if (panel != nullptr) {
    return *panel;
  }
  return form;
}

void MoveDown(gui::Control* control, int dy) {
  if (control != nullptr && dy != 0) {
    control->SetPosition(control->Left(), control->Top() + dy);
  }
}

void Widen(gui::Control* control, int dw) {
  if (control != nullptr && dw != 0) {
    control->SetWidth(control->Width() + dw);
  }
}

// Adds the same height everywhere to keep the gaps. With d = 14 the database dialog's buttons go
// from 125 to 139, its panel from 113 to 127 high and its client area from 155 to 169. Targets
// that are nullptr are passed over.
void GrowDialogBy(const GrowthTargets& targets, int d) {
  if (d == 0) {
    return;
  }
  MoveDown(targets.ok, d);
  MoveDown(targets.cancel, d);
  if (targets.panel != nullptr) {
    targets.panel->SetHeight(targets.panel->Height() + d);
  }
  if (targets.form != nullptr) {
    const gui::Size client = targets.form->ClientSize();
    targets.form->SetClientSize(client.width, client.height + d);
  }
}

// Works from top to bottom. If the message grows by 14 and the hint by 13, the label, box and hint
// move down 14, and the buttons move 27, since they lie below both labels.
int GrowMessageAndHint(const GrowthTargets& targets, const MessageAndHint& labels) {
  const int d1 = labels.message != nullptr ? GrowLabelToText(*labels.message, 0) : 0;
  MoveDown(labels.password_label, d1);
  MoveDown(labels.password_edit, d1);
  MoveDown(labels.hint, d1);
  const int d2 = labels.hint != nullptr ? GrowLabelToText(*labels.hint, 0) : 0;
  GrowDialogBy(targets, d1 + d2);
  return d1 + d2;
}

int GrowHint(const GrowthTargets& targets, gui::Label& hint) {
  const int d = GrowLabelToText(hint, 0);
  GrowDialogBy(targets, d);
  return d;
}

// Replaces the form's OnShow. The handler keeps a reference to layout_done, which must therefore
// live as long as the form can be shown; the dialogs pass a member of their own and reset the form
// in their destructors.
void GrowOnFirstShow(gui::Form& form, bool& layout_done, std::function<void()> grow) {
  form.OnShow = [&layout_done, grow = std::move(grow)](gui::Control&) {
    if (!layout_done) {
      // Set before the call, so that a showing raised from within grow would not run it a second
      // time.
      layout_done = true;
      grow();
    }
  };
}

void AcceptNonEmptyPassword(gui::Form& form, gui::Edit& password_edit) {
  // Nothing is trimmed, so a password of one space passes. On refusal no modal result is set and
  // the dialog stays open for another try.
  if (password_edit.Text().empty()) {
    MsgBox(LoadResString("You cannot use empty password."), MB_ICONERROR);
    password_edit.SetFocus();
    return;
  }
  form.SetModalResult(gui::kModalOk);
}

void ClearPasswordBox(gui::Edit* edit) {
  if (edit != nullptr) {
    edit->SetText({});
  }
}

}  // namespace pelorin::shell
