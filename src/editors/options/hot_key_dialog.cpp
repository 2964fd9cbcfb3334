/*
 * Shows the live capture of a hot key in a modal dialog. Keys and clicks from the edit go through
 * AcceptKey and timer ticks through TimerTick; both hand the modifiers held now to Capture and
 * call ShowHotKey when it reports true. ShowHotKey then derives the displayed text and the state
 * of the OK button from Capture.HotKey, so the two cannot drift apart.
 */
#include "editors/options/hot_key_dialog.h"

#include "gui/application/timer.h"
#include "gui/controls/button.h"
#include "gui/controls/hot_key_edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"

namespace pelorin {

namespace {

constexpr int kModifierTimerMs = 250;

uint32_t MouseCode(gui::MouseButton button) {
  switch (button) {
    case gui::MouseButton::kLeft:
      return kHotKeyLeftClick;
    case gui::MouseButton::kRight:
      return kHotKeyRightClick;
    // Any button other than left and right is recorded as a middle click.
    default:
      return kHotKeyMiddleClick;
  }
}

}  // namespace

std::string HotKeyPrompt(const std::string& action_text) {
  return FormatText(LoadResString("Press a keys sequence to be used for %s action:"),
                    {"'" + action_text + "'"});
}

bool THotKeyDialog::AcceptKey(uint32_t code) {
  if (!Capture.AcceptKey(code, ModifierMask())) {
    return false;
  }
  ShowHotKey();
  return true;
}

void THotKeyDialog::TimerTick() {
  if (Capture.Tick(ModifierMask())) {
    ShowHotKey();
  }
}

void THotKeyDialog::ShowHotKey() {
  KeyEdit->SetText(HotKeyToText(Capture.HotKey));
  OkButton->SetEnabled(Capture.Complete());
}

std::unique_ptr<THotKeyDialog> HotKeyDialog(gui::Form* parent) {
  auto d = std::make_unique<THotKeyDialog>();
  d->Form = NewOptionsDialogForm(parent, LoadResString("Set a hot key"), 313, 129);
  gui::Form& form = *d->Form;
  form.SetName("HotKeyForm");
  d->Group = gui::NewGroupBox(form, "");
  d->Group->SetBounds(8, 4, 297, 85);
  d->PromptLabel = gui::NewWordWrapLabel(*d->Group, HotKeyPrompt(""));
  d->PromptLabel->SetName("PromptLabel");
  d->PromptLabel->SetBounds(12, 14, 273, 30);
  d->KeyEdit = gui::NewHotKeyEdit(*d->Group);
  d->KeyEdit->SetName("KeyEdit");
  d->KeyEdit->SetBounds(12, 52, 273, 21);
  // The combination is shown, not selected for editing.
  d->KeyEdit->OnEnter = [](gui::Control&) {};
  // With kModalNone the button brings no result of its own; its click handler decides whether the
  // dialog ends.
  d->OkButton = NewDialogButton(form, LoadResString("OK"), 150, 98, gui::kModalNone);
  d->OkButton->SetName("OkButton");
  d->CancelButton = NewDialogButton(form, LoadResString("Cancel"), 230, 98, gui::kModalCancel);
  d->CancelButton->SetName("CancelButton");
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);

  // The handlers keep a plain pointer to the heap object, whose address stays the same when the
  // unique_ptr is returned. The object has to live as long as the form can raise events.
  THotKeyDialog* raw = d.get();
  d->KeyEdit->OnHotKey = [raw](gui::HotKeyEdit&, int vk) {
    return raw->AcceptKey(static_cast<uint32_t>(vk));
  };
  d->KeyEdit->OnHotKeyClick = [raw](gui::HotKeyEdit&, gui::MouseButton button) {
    return raw->AcceptKey(MouseCode(button));
  };
  d->OkButton->OnClick = [raw](gui::Control&) {
    // Checked again at the click, so bare modifiers such as Ctrl+Alt cannot end the dialog with
    // OK.
    raw->OkButton->SetEnabled(raw->Capture.Complete());
    if (raw->OkButton->Enabled()) {
      raw->Form->SetModalResult(gui::kModalOk);
    }
  };
  // Refreshed at show time because the caller sets Capture.HotKey only after this function has
  // returned.
  form.OnShow = [raw](gui::Control&) { raw->ShowHotKey(); };
  d->ModifierTimer = gui::NewTimer(form, kModifierTimerMs);
  d->ModifierTimer->OnTimer = [raw](gui::Timer&) { raw->TimerTick(); };
  d->ModifierTimer->SetEnabled(true);
  form.SetActiveControl(d->KeyEdit);
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin
