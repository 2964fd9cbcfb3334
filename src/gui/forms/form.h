#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/controls/control.h"

namespace pelorin {
class SettingsStore;
}

namespace pelorin::gui {

class Button;

namespace detail {
class FormWidget;
}

enum class BorderStyle {
  kSizeable,            // normal resizable window
  kDialog,              // dialog frame: not resizable
  kToolWindow,          // small caption, not resizable
  kSizeableToolWindow,  // small caption, resizable
  kNone,                // no frame and no caption
};

enum class WindowState { kNormal, kMinimized, kMaximized };

// Modal results: 0 while a modal run goes on; the dialogs end with 1 (OK) or 2 (Cancel).
constexpr int kModalNone = 0;
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;

// A top-level window. Its children are placed in its client area; Bounds() and SetBounds() of a
// form are its frame rectangle on the screen.
class Form : public Control {
 public:
  ~Form() override;

  std::string Text() const override;
  void SetText(const std::string& caption) override;
  std::string Caption() const { return Text(); }
  void SetCaption(const std::string& caption) { SetText(caption); }

  Form* Owner() const { return owner_; }
  void SetBorderStyle(BorderStyle style);
  BorderStyle GetBorderStyle() const { return border_style_; }
  bool Resizable() const override;
  void SetMinimizeBox(bool on);
  void SetMaximizeBox(bool on);
  // The close button of the caption (the system menu's Close).
  void SetCloseBox(bool on);
  void SetStayOnTop(bool on);

  Rect Bounds() const override;
  void SetBounds(const Rect& bounds) override;
  Size ClientSize() const override;
  void SetClientSize(int width, int height) override;
  // Centres the form over `other` when it is given and visible, else over the work area of the
  // screen.
  void CenterOver(const Form* other);

  void SetVisible(bool visible) override;
  void BringToFront();
  // Shows the form without taking the focus from the window that has it.
  void ShowInactive();
  bool IsActive() const;
  WindowState State() const;
  // Minimising keeps in mind whether the form was maximised, as Restore brings it back.
  void SetState(WindowState state);
  // A minimised form comes back in the state it had before (maximised or normal); any other
  // form stays as it is.
  void Restore();

  // Where the form was: "Left", "Top", "Width", "Height" (the normal frame bounds) and
  // "WindowState" (0 normal, 1 minimised, 2 maximised) in `section` of the settings store; the
  // caller brackets the calls with OpenSettings/CloseSettings. SavePlacement writes the bounds
  // only while the form is normal (a maximised form keeps the bounds it had when last normal)
  // and the state unless the form is minimised. LoadPlacement reads each value with the form's
  // current one as default and applies the normal bounds first, then (with `with_state`) the
  // state; bounds on a screen that is gone are moved onto one that exists.
  void SavePlacement(const std::string& section) const;
  void LoadPlacement(const std::string& section, bool with_state);
  void SavePlacement(SettingsStore& store, const std::string& section) const;
  void LoadPlacement(SettingsStore& store, const std::string& section, bool with_state);

  // Runs the form modally: every other window of the program is blocked until a modal result is
  // set (a button, Escape through the cancel button, closing the frame gives 2). Returns it.
  int ShowModal();
  bool InModalRun() const { return modal_loop_ != nullptr; }
  int ModalResult() const { return modal_result_; }
  // Setting a non-zero result ends a modal run.
  void SetModalResult(int result);

  // Asks to close the form like the frame's close button: OnCloseQuery may refuse; otherwise
  // the form hides, a modal run ends with 2 and OnClose runs.
  void Close();
  std::function<void(Form&, bool& allow)> OnCloseQuery;
  std::function<void(Form&)> OnClose;
  std::function<void(Form&)> OnDestroy;
  // Escape pressed anywhere in the form. Return true when handled; otherwise the cancel button
  // (when there is one) is clicked.
  std::function<bool(Form&)> OnEscape;

  // Return clicks the default button (unless a focused button takes it); Escape the cancel one.
  void SetDefaultButton(Button* button);
  Button* DefaultButton() const { return default_button_; }
  void SetCancelButton(Button* button) { cancel_button_ = button; }
  Button* CancelButton() const { return cancel_button_; }
  // Key events of the children reach the form's OnKeyDown first.
  void SetKeyPreview(bool on) { key_preview_ = on; }
  bool KeyPreview() const { return key_preview_; }

  Control* ActiveControl() const;
  void SetActiveControl(Control* control);

  // Called by the widget: Escape, a close request of the frame (true = it may close).
  void HandleEscape();
  bool HandleCloseRequest();

  // The menu bar (the layer's own code: Menu::NewMenuBar). It stands above the client area,
  // which keeps its size and origin below the bar.
  void AttachMenuBar(QWidget* bar);
  QWidget* MenuBar() const { return menu_bar_; }
  // Called by the widget when its size changed: places the menu bar.
  void PlaceMenuBar();
  // The window was minimised, maximised or restored by the user or the window manager.
  std::function<void(Form&, WindowState)> OnWindowStateChange;

 protected:
  void HandleMessage(Message& message) override;
  Point ClientOrigin() const override;

 private:
  friend std::unique_ptr<Form> NewForm(Form* owner, const std::string& caption);
  // A hidden dialog form: the fixed frame of a dialog, no minimise and maximise boxes, and the
  // client size given.
  std::unique_ptr<Form> NewDialogForm(Form* owner, const std::string& caption, int client_width,
                                      int client_height);
  Form(Form* owner, detail::FormWidget* widget);
  void ApplyWindowFlags();

  Form* owner_;
  detail::FormWidget* form_widget_;
  BorderStyle border_style_ = BorderStyle::kSizeable;
  bool minimize_box_ = true;
  bool maximize_box_ = true;
  bool close_box_ = true;
  bool stay_on_top_ = false;
  bool key_preview_ = false;
  int modal_result_ = 0;
  void* modal_loop_ = nullptr;  // the QEventLoop of a modal run
  Button* default_button_ = nullptr;
  Button* cancel_button_ = nullptr;
  Control* pending_active_ = nullptr;
  QWidget* menu_bar_ = nullptr;
  int MenuBarHeight() const;
};

// Makes a hidden form. `owner` keeps it in front of that form and is where it centres.
std::unique_ptr<Form> NewForm(Form* owner, const std::string& caption);
// A hidden dialog form: the fixed frame of a dialog, no minimise and maximise boxes, and the
// client size given.
std::unique_ptr<Form> NewDialogForm(Form* owner, const std::string& caption, int client_width,
                                    int client_height);

// The number of modal runs in progress.
int ModalDepth();

}  // namespace pelorin::gui
