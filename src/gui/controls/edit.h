#pragma once

#include <functional>
#include <string>

#include "gui/controls/control.h"

namespace pelorin::gui {

// What the single- and multi-line edits share.
class EditBase : public Control {
 public:
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnly(bool read_only) = 0;
  virtual void SelectAll() = 0;
  // True once an on-focus handler of the caller or of the layer is installed.
  bool HasFocusHandler() const { return static_cast<bool>(OnEnter); }

 protected:
  EditBase(ControlKind kind, Control& parent, QWidget* widget) : Control(kind, &parent, widget) {}
  bool ColorIsBase() const override { return true; }
};

// A single-line edit with an optional character limit, masked (password) display, digits-only
// input and an input mask.
class Edit : public EditBase {
 public:
  static Edit* Create(Control& parent, const std::string& text = {});
  std::string Text() const override;
  void SetText(const std::string& text) override;
  bool ReadOnly() const override;
  void SetReadOnly(bool read_only) override;
  void SelectAll() override;
  // 0 = no limit (the default); counted in characters.
  void SetMaxLength(int length);
  int MaxLength() const;
  void SetPassword(bool on);
  bool Password() const;
  void SetNumbersOnly(bool on);
  // An input mask in Qt's notation ("" for none), e.g. "9999" for four digits.
  void SetInputMask(const std::string& mask);
  void SetBorder(bool on);
  // For an edit that may show a secret in clear: copying its selected text (Ctrl+C, Ctrl+Ins,
  // the context menu's "Copy"; cutting it too, which then deletes it) hands the text to `copy`
  // instead of putting it on the clipboard, and selecting it never offers it as the X11
  // primary selection. A masked edit copies nothing, as before.
  void SetSecretCopy(std::function<void(const std::string& text)> copy);

 protected:
  // For edits with their own key handling: `line_edit` is a QLineEdit made on the parent.
  Edit(Control& parent, QWidget* line_edit);

 private:
  Edit(Control& parent, const std::string& text);
};

// A multi-line edit.
class Memo : public EditBase {
 public:
  static Memo* Create(Control& parent, const std::string& text = {});
  std::string Text() const override;
  void SetText(const std::string& text) override;
  bool ReadOnly() const override;
  void SetReadOnly(bool read_only) override;
  void SelectAll() override;
  void SetWordWrap(bool on);
  void SetScrollBars(bool horizontal, bool vertical);
  void SetBorder(bool on);
  // Return makes a new line instead of clicking the form's default button.
  void SetWantReturn(bool on) { want_return_ = on; }
  bool WantReturn() const { return want_return_; }
  // The inner spacing around the text (0 puts the text at the control's edge).
  void SetTextMargin(int pixels);

 private:
  Memo(Control& parent, const std::string& text);
  bool want_return_ = false;
};

inline Edit* NewEdit(Control& parent, const std::string& text = {}) {
  return Edit::Create(parent, text);
}
inline Memo* NewMemo(Control& parent, const std::string& text = {}) {
  return Memo::Create(parent, text);
}

}  // namespace pelorin::gui
