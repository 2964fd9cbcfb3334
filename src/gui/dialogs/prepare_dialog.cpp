#include "gui/dialogs/prepare_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "gui/application/application.h"
#include "gui/application/qt_internal.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/desktop/screen.h"
#include "gui/forms/form.h"
#include "platform/settings/interface_font.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kEdgeRoom = 30;

// The scales in use; before the interface font has been applied they count as 1.0.
double ScaleXInUse() {
  const double scale = InterfaceFontRunState().UiScaleX;
  return scale > 0 ? scale : 1.0;
}
double ScaleYInUse() {
  const double scale = InterfaceFontRunState().UiScaleY;
  return scale > 0 ? scale : 1.0;
}

int Scaled(int value, double factor) { return static_cast<int>(std::lround(value * factor)); }

void PrepareChildren(gui::Control& parent, bool form_changed) {
  for (size_t i = 0; i < parent.ChildCount(); ++i) {
    gui::Control& child = *parent.Child(i);
    ScaleControl(child, true, false);
    if (child.ChildCount() > 0) {
      PrepareChildren(child, form_changed);
      if (form_changed) {
        const gui::Size cs = child.ClientSize();
        child.SendMessage(gui::WM_SIZE, 0, (static_cast<intptr_t>(cs.height) << 16) | cs.width);
      }
    }
  }
}

// The window the program works in now: the active form when it is visible and not minimised,
// else the most recent other visible form (there is no stacking order to ask), else none.
gui::Form* ReferenceWindow(const gui::Form& dialog) {
  gui::Form* active = gui::Application::ActiveForm();
  if (active != nullptr && active != &dialog && active->Visible() &&
      active->State() != gui::WindowState::kMinimized) {
    return active;
  }
  const std::vector<gui::Form*> forms = gui::Application::Forms();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    if (*it != &dialog && (*it)->Visible() && (*it)->State() != gui::WindowState::kMinimized) {
      return *it;
    }
  }
  return nullptr;
}

// The first field in the form's tab order: visible, enabled, reached by Tab, neither a push or
// tool button nor a row of tabs (a read-only text counts: its text can be selected and copied).
gui::Control* FirstField(gui::Form& form) {
  QWidget* root = form.Native();
  for (QWidget* w = root->nextInFocusChain(); w != nullptr && w != root;
       w = w->nextInFocusChain()) {
    if (!w->isVisibleTo(root) || !w->isEnabled() || (w->focusPolicy() & Qt::TabFocus) == 0) {
      continue;
    }
    if (qobject_cast<QTabBar*>(w) != nullptr || qobject_cast<QTabWidget*>(w) != nullptr ||
        qobject_cast<QPushButton*>(w) != nullptr || qobject_cast<QToolButton*>(w) != nullptr) {
      continue;
    }
    // The control the widget belongs to (an inner part of a box or a list names its owner).
    for (QWidget* owner = w; owner != nullptr && owner != root; owner = owner->parentWidget()) {
      if (gui::Control* control = gui::Control::FromNative(owner)) return control;
    }
  }
  return nullptr;
}

}  // namespace

bool ScaleControl(gui::Control& control, bool scale, bool is_form) {
  bool changed = false;
  const double sx = ScaleXInUse();
  const double sy = ScaleYInUse();
  if (control.HasOwnFont()) {
    gui::FontSpec font = control.Font();
    const std::string& ui_font = InterfaceFontRunState().UiFontName;
    if ((font.name.empty() || SameText(font.name, "MS Sans Serif")) && !ui_font.empty()) {
      font.name = ui_font;
    }
    if (font.height == 14) {
      font.height = -11;
    }
    font.height = Scaled(font.height, sy);
    control.SetFont(font);
    changed = true;
  }
  if (control.Kind() == gui::ControlKind::kEdit) {
    auto& edit = static_cast<gui::Edit&>(control);
    if (!edit.HasFocusHandler()) {
      // Deferred: a click that gave the focus would otherwise place the caret over the selection.
      edit.OnEnter = [](gui::Control& c) {
        auto* line = static_cast<QLineEdit*>(c.Native());
        QTimer::singleShot(0, line, [line] { line->selectAll(); });
      };
    }
  }
  if ((sx == 1.0 && sy == 1.0) || !scale || control.FillsParent() ||
      control.Kind() == gui::ControlKind::kTabPage) {
    return changed;
  }
  const gui::Size min = control.MinSize();
  if (min.width != 0 || min.height != 0) {
    control.SetMinSize(gui::Size{Scaled(min.width, sx), Scaled(min.height, sy)});
  }
  if (control.Margin() != 0) {
    control.SetMargin(Scaled(control.Margin(), sy));
  }
  // Image grids are list views to the layout but have no columns.
  if (auto* list = dynamic_cast<gui::ListView*>(&control); list != nullptr && list->ReportMode()) {
    for (int i = 0; i < list->ColumnCount(); ++i) {
      list->SetColumnWidth(i, Scaled(list->ColumnWidth(i), sx));
    }
  }
  if (is_form) {
    auto& form = static_cast<gui::Form&>(control);
    const gui::Size cs = form.ClientSize();
    const gui::Size ns{Scaled(cs.width, sx), Scaled(cs.height, sy)};
    const gui::Rect before = form.Bounds();
    form.SetClientSize(ns.width, ns.height);
    form.SetPosition(before.left - (ns.width - cs.width) / 2,
                     before.top - (ns.height - cs.height) / 2);
  } else {
    const gui::Rect b = control.Bounds();
    const gui::Rect n{Scaled(b.left, sx), Scaled(b.top, sy), Scaled(b.right, sx),
                      Scaled(b.bottom, sy)};
    if (control.GetAlign() != gui::Align::kNone) {
      // The alignment manages the size; only the place changes.
      control.SetPosition(n.left, n.top);
    } else {
      control.SetBounds(n);
    }
  }
  const gui::Size cs = control.ClientSize();
  control.SendMessage(gui::WM_SIZE, 0, (static_cast<intptr_t>(cs.height) << 16) | cs.width);
  return true;
}

gui::Rect PlaceOnWorkArea(const gui::Rect& dialog, const gui::Rect& dialog_area,
                          const gui::Rect& target_area) {
  gui::Rect r =
      dialog.Offset(target_area.left - dialog_area.left, target_area.top - dialog_area.top);
  const gui::Rect& a = target_area;
  if (r.left < a.left || r.left > a.right || r.left > a.right - kEdgeRoom) {
    r.left = a.left;
  }
  if (r.top < a.top || r.top > a.bottom || r.top > a.bottom - kEdgeRoom) {
    r.top = a.top;
  }
  if (r.right > a.right || r.right < a.left || r.right < a.left + kEdgeRoom) {
    r.right = a.right;
  }
  if (r.bottom > a.bottom || r.bottom < a.top || r.bottom < a.top + kEdgeRoom) {
    r.bottom = a.bottom;
  }
  return r;
}

void PrepareDialog(gui::Form& form, bool scale) {
  // A dialog that its builder left at the screen's corner opens centred over the window it
  // belongs to (or the screen), as dialogs do; the scaling below keeps that centre.
  if (form.Bounds().TopLeft() == gui::Point{0, 0}) form.CenterOver(ReferenceWindow(form));
  const bool form_changed = ScaleControl(form, scale, true);
  PrepareChildren(form, form_changed);
  if (form_changed) {
    const gui::Size cs = form.ClientSize();
    form.SendMessage(gui::WM_SIZE, 0, (static_cast<intptr_t>(cs.height) << 16) | cs.width);
  }
  // Placement on the screen the program works on.
  gui::Rect target;
  if (gui::Form* reference = ReferenceWindow(form)) {
    target = gui::WorkAreaOf(*reference);
  } else {
    target = gui::WorkAreaAt(gui::CursorPosition());
  }
  const gui::Rect own = gui::WorkAreaOf(form);
  gui::Rect placed = PlaceOnWorkArea(form.Bounds(), own, target);
  // A dialog that fits on the work area is moved onto it whole instead of being cut at an edge
  // (a form built at the screen's corner and scaled around its centre starts partly off it).
  const gui::Rect moved = form.Bounds().Offset(target.left - own.left, target.top - own.top);
  if (!(placed == moved) && moved.Width() <= target.Width() && moved.Height() <= target.Height()) {
    const int dx = moved.left < target.left     ? target.left - moved.left
                   : moved.right > target.right ? target.right - moved.right
                                                : 0;
    const int dy = moved.top < target.top         ? target.top - moved.top
                   : moved.bottom > target.bottom ? target.bottom - moved.bottom
                                                  : 0;
    placed = moved.Offset(dx, dy);
  }
  if (!(placed == form.Bounds())) {
    form.SetBounds(placed);
  }
  if (form.ActiveControl() == nullptr) {
    if (gui::Control* first = FirstField(form)) form.SetActiveControl(first);
  }
}

}  // namespace pelorin
