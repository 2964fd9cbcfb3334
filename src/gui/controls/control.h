#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/application/messages.h"
#include "gui/drawing/color.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/geometry.h"
#include "gui/menus_keys/keys.h"

class QWidget;

namespace pelorin::gui {

class Form;

namespace detail {
class ControlBridge;
}

enum class ControlKind {
  kForm,
  kLabel,
  kEdit,
  kMemo,
  kButton,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kPanel,
  kComboBox,
  kListBox,
  kListView,
  kTreeView,
  kTabControl,
  kTabPage,
  kProgressBar,
  kPaintBox,
  kToolBar,
  kStatusBar,
  kUpDown,
  kDateTimePicker,
  kSplitter,
};

// How a control is laid out by its parent: not at all (its own bounds), or along an edge of the
// parent's client area (less the parent's margin), or filling what the edges leave. Edges are
// taken in the order top, bottom, left, right, then client, each in creation order.
enum class Align { kNone, kTop, kBottom, kLeft, kRight, kClient };

enum class MouseButton { kLeft, kRight, kMiddle };

struct MouseEvent {
  MouseButton button = MouseButton::kLeft;
  Point position;  // in the control's client coordinates
  ShiftState shift;
};

// Something a control owns besides its child controls: timers, image lists, dialog objects. It
// is destroyed with the control.
class Component {
 public:
  virtual ~Component() = default;
};

// Base of every window of the layer. A control is owned by its parent control and destroyed with
// it; factory functions (NewLabel, NewButton, ...) return a pointer the caller may keep for as
// long as the parent lives. Forms are owned by whoever made them (NewForm returns a unique_ptr).
//
// Handlers are plain std::function members. They run on the GUI thread; an exception that
// escapes one is shown through the application's exception handler (the error box by default)
// and the program goes on.
class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  ControlKind Kind() const { return kind_; }
  Control* Parent() const { return parent_; }
  // The form the control stands on (the form itself for a form).
  Form* ParentForm();
  size_t ChildCount() const { return children_.size(); }
  Control* Child(size_t index) const { return children_[index].get(); }
  // Destroys every child control (with its widget); pointers to them become invalid.
  void DestroyChildren();
  // Depth-first search among the children by name.
  Control* FindChild(std::string_view name) const;

  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int context) { help_context_ = context; }

  // Geometry, relative to the parent's client area.
  virtual Rect Bounds() const;
  virtual void SetBounds(const Rect& bounds);
  void SetBounds(int left, int top, int width, int height) {
    SetBounds(Rect::FromBounds(left, top, width, height));
  }
  int Left() const { return Bounds().left; }
  int Top() const { return Bounds().top; }
  int Width() const { return Bounds().Width(); }
  int Height() const { return Bounds().Height(); }
  void SetPosition(int left, int top);
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }
  virtual Size ClientSize() const;
  virtual void SetClientSize(int width, int height);
  // True when the control covers its parent's whole client area.
  bool FillsParent() const;

  Align GetAlign() const { return align_; }
  void SetAlign(Align align);
  // Space kept free around the aligned children.
  int Margin() const { return margin_; }
  void SetMargin(int margin);
  Size MinSize() const { return min_size_; }
  void SetMinSize(Size size);
  // A control that cannot be resized by the user (a form with a dialog frame) still takes sizes
  // from code; this tells the scaling code that it must keep the fixed size fixed afterwards.
  virtual bool Resizable() const { return true; }

  bool Visible() const;
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  virtual std::string Text() const;
  virtual void SetText(const std::string& text);

  // The font: its own when one was set, else the parent's.
  FontSpec Font() const;
  void SetFont(const FontSpec& font);
  bool HasOwnFont() const { return own_font_; }
  Color GetColor() const { return color_; }
  virtual void SetColor(Color color);
  void SetTextColor(Color color);
  // The colour set by SetTextColor, kColorDefault when none was.
  Color TextColor() const { return text_color_; }
  // A control that is never shown but drawn by other code from what it holds (a report cell
  // painted onto pages) keeps its colours for that code and leaves its widget's palette alone.
  void SetDrawnByOwner(bool on) { drawn_by_owner_ = on; }
  bool DrawnByOwner() const { return drawn_by_owner_; }
  bool TabStop() const;
  void SetTabStop(bool tab_stop);
  void SetFocus();
  bool Focused() const;
  // The text width and height of `text` in the control's font (single line, tabs expanded).
  Size TextExtent(std::string_view text) const;

  // Window messages. A posted message is handled later on the GUI thread, in posting order; a
  // sent one at once (from another thread: on the GUI thread while the sender waits). The
  // application's message hook sees each first, then OnMessage, then the control's own handling
  // (WM_CLOSE closes a form, WM_SIZE lays the children out again).
  void PostMessage(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);
  intptr_t SendMessage(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);
  std::function<bool(Message&)> OnMessage;

  std::function<void(Control&)> OnClick;
  std::function<void(Control&)> OnDoubleClick;
  std::function<void(Control&)> OnEnter;  // the control got the focus
  std::function<void(Control&)> OnLeave;  // the control lost the focus
  std::function<void(Control&)> OnResize;
  std::function<void(Control&)> OnChange;
  std::function<void(Control&)> OnShow;
  std::function<void(Control&)> OnHide;
  // Setting `key` to 0 eats the key.
  std::function<void(Control&, int& key, ShiftState)> OnKeyDown;
  std::function<void(Control&, int& key, ShiftState)> OnKeyUp;
  std::function<void(Control&, const MouseEvent&)> OnMouseDown;
  std::function<void(Control&, const MouseEvent&)> OnMouseUp;
  // The mouse came over the control, or left it.
  std::function<void(Control&)> OnMouseEnter;
  std::function<void(Control&)> OnMouseLeave;
  // The pointing hand over the control (links), else the normal arrow.
  void SetHandCursor(bool on);

  // What WM_SIZE does: lays out the aligned children and runs OnResize.
  void Relayout();

  // The first owned component of type T, or none.
  template <class T>
  T* FindComponent() const {
    for (const std::unique_ptr<Component>& component : components_) {
      if (auto* found = dynamic_cast<T*>(component.get())) return found;
    }
    return nullptr;
  }

  template <class T>
  T* Own(std::unique_ptr<T> component) {
    T* raw = component.get();
    components_.push_back(std::move(component));
    return raw;
  }

  // For the layer's own code: the Qt widget and the control that wraps a widget.
  QWidget* Native() const { return widget_; }
  static Control* FromNative(const QWidget* widget);
  // Runs the control's handling of a message (hook, OnMessage, default).
  void DispatchMessage(Message& message);

 protected:
  Control(ControlKind kind, Control* parent, QWidget* widget);

  // Makes `child` a child of `parent` (which owns it from now on) and returns it.
  template <class T>
  static T* Adopt(Control& parent, std::unique_ptr<T> child) {
    T* raw = child.get();
    parent.children_.push_back(std::move(child));
    raw->AfterAdopt();
    return raw;
  }

  // Offset of the client area inside the widget (a panel's border).
  virtual Point ClientOrigin() const { return {}; }
  // The control's own handling of a message after the hook and OnMessage.
  virtual void HandleMessage(Message& message);
  // Background colour role of the control (the base of edits and lists, else the window).
  virtual bool ColorIsBase() const { return false; }
  void AlignChildren();
  void ParentRelayoutIfAligned();

 private:
  friend class detail::ControlBridge;
  friend class Form;
  void AfterAdopt();

  ControlKind kind_;
  Control* parent_;
  QWidget* widget_;
  std::unique_ptr<detail::ControlBridge> bridge_;
  std::vector<std::unique_ptr<Control>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::string name_;
  intptr_t tag_ = 0;
  int help_context_ = 0;
  Align align_ = Align::kNone;
  int margin_ = 0;
  Size min_size_;
  FontSpec font_;
  bool own_font_ = false;
  Color color_ = kColorDefault;
  Color text_color_ = kColorDefault;
  bool drawn_by_owner_ = false;
  std::string plain_text_;
};

}  // namespace pelorin::gui
