#pragma once

#include <memory>

#include "platform/memory/secure_buffer.h"

namespace pelorin::gui {
class Button;
class Edit;
class Form;
class Label;
class Panel;
}  // namespace pelorin::gui

namespace pelorin::shell {

// The "Change user password" dialog. The caller sets the caption, UserNameEdit's text and
// ExpectedDigest (the raw 20-byte SHA-1 digest the current password must give), may disable the
// current-password row and choose the active control, runs the form modally and on OK takes
// NewPasswordEdit's text. OK refuses a wrong current password (after a second's wait), new
// passwords that differ and an empty new password. The digest is wiped and the password boxes
// are emptied when the dialog goes.
struct TChangePasswordDialog {
  std::unique_ptr<gui::Form> Form;
  gui::Panel* Panel = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::Edit* UserNameEdit = nullptr;
  gui::Label* UserNameLabel = nullptr;
  gui::Edit* CurrentPasswordEdit = nullptr;
  gui::Label* CurrentPasswordLabel = nullptr;
  gui::Edit* NewPasswordEdit = nullptr;
  gui::Label* NewPasswordLabel = nullptr;
  gui::Edit* RetypeEdit = nullptr;
  gui::Label* RetypeLabel = nullptr;
  SecureBuffer ExpectedDigest;

  TChangePasswordDialog() = default;
  ~TChangePasswordDialog();
  TChangePasswordDialog(const TChangePasswordDialog&) = delete;
  TChangePasswordDialog& operator=(const TChangePasswordDialog&) = delete;

  // What OK does: the checks, then the modal result 1.
  void Confirm();
};

// Builds the dialog (hidden, prepared) over `owner` (nullptr: over no window).
std::unique_ptr<TChangePasswordDialog> NewChangePasswordDialog(gui::Form* owner);

}  // namespace pelorin::shell
