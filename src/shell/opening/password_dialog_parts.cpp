/*
 * Makes the parts of a password dialog: the frame, buttons, labels, boxes and key picture, plus
 * the check for an empty password. PanelPlacer sends each position through Place, so one set of
 * panel coordinates serves both a panel and a bare form. Captions are looked up with LoadResString
 * in here, so callers hand over the untranslated text. Painting is split in two: LoadKeyIcon gets
 * the picture once and PaintKeyIcon draws it whenever the box is painted.
 */
#include "shell/opening/password_dialog_parts.h"

#include <algorithm>

#include "gui/button.h"
#include "gui/canvas.h"
#include "gui/color.h"
#include "gui/combo_box.h"
#include "gui/edit.h"
#include "gui/form.h"
#include "gui/label.h"
#include "gui/message_box.h"
#include "gui/named_icons.h"
#include "gui/paint_box.h"
#include "gui/resource_strings.h"

namespace pelorin::shell {

std::unique_ptr<gui::Form> NewPasswordDialogForm(gui::Form* owner, const std::string& caption,
                                                 int client_width, int client_height) {
  std::unique_ptr<gui::Form> form = gui::NewForm(owner, LoadResString(caption));
  form->SetBorderStyle(gui::BorderStyle::kDialog);
  form->SetMinimizeBox(false);
  form->SetMaximizeBox(false);
  form->SetClientSize(client_width, client_height);
  return form;
}

// An OK button that must check its input first takes 0 and leaves the modal result to its click
// handler.
gui::Button* NewPasswordDialogButton(gui::Control& parent, const std::string& caption, int left,
                                     int top, int modal_result) {
  gui::Button* button = gui::NewButton(parent, LoadResString(caption));
  button->SetBounds(left, top, 75, 23);
  button->SetModalResultOnClick(modal_result);
  return button;
}

// Shifts the corner and leaves the size alone: with the origin (8, 4), the place (68, 51) becomes
// (76, 55).
gui::Rect PanelPlacer::Place(int left, int top, int width, int height) const {
  return gui::Rect::FromBounds(left + origin_.x, top + origin_.y, width, height);
}

gui::Label* PanelPlacer::Label(const std::string& caption, int left, int top) {
  gui::Label* label = gui::NewLabel(parent_, LoadResString(caption));
  label->SetAutoSize(true);
  // The label sizes itself, so the zero width and height are never used; only the shifted corner
  // counts.
  const gui::Rect at = Place(left, top, 0, 0);
  label->SetPosition(at.left, at.top);
  return label;
}

gui::Label* PanelPlacer::WrappedLabel(const std::string& caption, int left, int top, int width,
                                      int height) {
  gui::Label* label = gui::NewWordWrapLabel(parent_, LoadResString(caption));
  label->SetBounds(Place(left, top, width, height));
  return label;
}

gui::ComboBox* PanelPlacer::ComboBox(int left, int top, int width, int height) {
  gui::ComboBox* box = gui::NewComboBox(parent_, false, true);
  box->SetBounds(Place(left, top, width, height));
  box->SetCurrentIndex(-1);
  return box;
}

gui::Edit* PanelPlacer::PasswordEdit(int left, int top, int width, int height) {
  gui::Edit* edit = gui::NewEdit(parent_);
  edit->SetBounds(Place(left, top, width, height));
  edit->SetColor(gui::kColorWindow);
  edit->SetPassword(true);
  return edit;
}

// Sets no paint handler: the caller connects PaintKeyIcon and keeps the image for it.
gui::PaintBox* PanelPlacer::PaintBox(int left, int top, int width, int height) {
  gui::PaintBox* box = gui::NewPaintBox(parent_);
  box->SetBounds(Place(left, top, width, height));
  return box;
}

void MoveDown(std::initializer_list<gui::Control*> controls, int dy) {
  // There is no check for nullptr, so every entry must be a real control. One listed twice moves
  // twice.
  for (gui::Control* c : controls) c->SetPosition(c->Left(), c->Top() + dy);
}

gui::Image LoadKeyIcon() { return gui::LoadNamedIcon("Keys48", 48); }

void PaintKeyIcon(gui::PaintBox& box, gui::Canvas& canvas, const gui::Image& icon) {
  const gui::Size size = box.ClientSize();
  const gui::Color background =
      box.GetColor() == gui::kColorDefault ? gui::kColorBtnFace : box.GetColor();
  canvas.FillRect(gui::Rect::FromBounds(0, 0, size.width, size.height), background);
  if (icon.IsNull()) return;
  // The square follows the height alone. In a box of 60 x 48 it starts at 6; in one of 40 x 48 it
  // starts at -4 and sticks out 4 pixels on both sides.
  const int side = size.height;
  canvas.DrawImageScaled(gui::Rect::FromBounds((size.width - side) / 2, 0, side, side), icon);
}

// True means refused: the caller must then stop without setting a modal result. Spaces count as a
// password, because the text is not trimmed.
bool RefuseEmptyPassword(gui::Edit& password) {
  if (!password.Text().empty()) return false;
  MsgBox(LoadResString("You cannot use empty password."), MB_OK | MB_ICONERROR);
  password.SetFocus();
  return true;
}

}  // namespace pelorin::shell
