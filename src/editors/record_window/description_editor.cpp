/*
 * Builds the resizable text window for multi-line fields and keeps its placement in the settings
 * between uses. EditDescriptionWindow lays out the controls and loads the placement; the
 * destructor saves it while the form still exists. A separate static pointer names the editor now
 * shown, set and cleared by the code that runs it.
 */
#include "editors/record_window/description_editor.h"

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/window_placement.h"

namespace pelorin {

namespace {

// Returns a reference to the one static pointer, so the getter, the setter and the destructor
// share it. It does not own the form.
gui::Form*& Current() {
  static gui::Form* form = nullptr;
  return form;
}

WindowPlacement PlacementOf(gui::Form& form) {
  const gui::Rect b = form.Bounds();
  WindowPlacement p;
  p.bounds = WindowBounds{b.left, b.top, b.Width(), b.Height()};
  switch (form.State()) {
    case gui::WindowState::kMaximized:
      p.state = WindowState::Maximized;
      break;
    case gui::WindowState::kMinimized:
      p.state = WindowState::Minimized;
      break;
    case gui::WindowState::kNormal:
      p.state = WindowState::Normal;
      break;
  }
  return p;
}

}  // namespace

gui::Form* DescriptionEditorWindow() { return Current(); }
void SetDescriptionEditorWindow(gui::Form* form) { Current() = form; }

TEditDescriptionWindow::~TEditDescriptionWindow() {
  if (Form == nullptr) return;
  // Clears the pointer only if it names this form, so freeing one editor does not unregister
  // another.
  if (Current() == Form.get()) Current() = nullptr;
  // An exception leaving a destructor would end the program, so a failed save is dropped here.
  try {
    SettingsGroup group(true);
    if (group) SaveWindowPlacement(kEditDescrWindowSection, PlacementOf(*Form));
  } catch (const std::exception&) {
    // A placement that cannot be stored is not worth an error while the window goes.
  }
  Form.reset();
}

std::unique_ptr<TEditDescriptionWindow> EditDescriptionWindow(gui::Form* parent) {
  auto editor = std::make_unique<TEditDescriptionWindow>();
  // The key handler captures this reference to the heap object, which stays valid when the
  // unique_ptr is returned.
  TEditDescriptionWindow& e = *editor;
  e.Form = gui::NewForm(parent, "Edit %s");
  gui::Form& form = *e.Form;
  form.SetMinimizeBox(false);
  form.SetClientSize(501, 383);
  e.BottomBar = gui::NewPanel(form);
  e.BottomBar->SetHeight(37);
  e.BottomBar->SetAlign(gui::Align::kBottom);
  e.ButtonPanel = gui::NewPanel(*e.BottomBar);
  e.ButtonPanel->SetWidth(168);
  // OK spans 2 to 77 and Cancel 86 to 161 in the 168 wide panel, which stays at the right edge
  // when the window is resized.
  e.ButtonPanel->SetAlign(gui::Align::kRight);
  e.OkButton = gui::NewButton(*e.ButtonPanel, "OK");
  e.OkButton->SetBounds(2, 8, 75, 23);
  e.OkButton->SetModalResultOnClick(gui::kModalOk);
  form.SetDefaultButton(e.OkButton);
  e.CancelButton = gui::NewButton(*e.ButtonPanel, "Cancel");
  e.CancelButton->SetBounds(86, 8, 75, 23);
  e.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(e.CancelButton);
  e.Memo = gui::NewMemo(form);
  e.Memo->SetAlign(gui::Align::kClient);
  e.Memo->SetWordWrap(true);
  e.Memo->SetWantReturn(true);
  e.Memo->SetColor(gui::kColorWindow);
  // Tab types a tab character; Ctrl+Tab moves the focus.
  e.Memo->OnKeyDown = [&e](gui::Control&, int& key, gui::ShiftState shift) {
    if (key == gui::key::kTab && shift.control) {
      e.OkButton->SetFocus();
      // Zeroing the key marks it as handled, so the memo does not act on it as well.
      key = 0;
    }
  };
  e.Form->SetActiveControl(e.Memo);
  {
    SettingsGroup group(false);
    if (group) {
      // The size set above is what PlacementOf passes in here, so the client size must be set
      // first.
      const WindowPlacement placement =
          LoadWindowPlacement(kEditDescrWindowSection, PlacementOf(form), true);
      form.SetBounds(gui::Rect::FromBounds(placement.bounds.left, placement.bounds.top,
                                           placement.bounds.width, placement.bounds.height));
      // Only the maximized state is taken over; a window stored as minimized opens at its normal
      // bounds.
      if (placement.state == WindowState::Maximized) form.SetState(gui::WindowState::kMaximized);
    }
  }
  PrepareDialog(form, false);
  return editor;
}

}  // namespace pelorin
