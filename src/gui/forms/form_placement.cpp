// A form's load and save of its window placement over the settings store.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <vector>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/window_placement.h"

namespace pelorin::gui {

namespace {

WindowBounds ToPlacement(const Rect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

Rect FromPlacement(const WindowBounds& b) {
  return Rect::FromBounds(b.left, b.top, b.width, b.height);
}

pelorin::WindowState ToPlacement(WindowState state) {
  switch (state) {
    case WindowState::kMinimized:
      return pelorin::WindowState::Minimized;
    case WindowState::kMaximized:
      return pelorin::WindowState::Maximized;
    case WindowState::kNormal:
      break;
  }
  return pelorin::WindowState::Normal;
}

WindowState FromPlacement(pelorin::WindowState state) {
  switch (state) {
    case pelorin::WindowState::Minimized:
      return WindowState::kMinimized;
    case pelorin::WindowState::Maximized:
      return WindowState::kMaximized;
    case pelorin::WindowState::Normal:
      break;
  }
  return WindowState::kNormal;
}

// The available areas of the screens there are now.
std::vector<WindowBounds> ScreenAreas() {
  std::vector<WindowBounds> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    areas.push_back(ToPlacement(detail::FromQt(screen->availableGeometry())));
  }
  return areas;
}

// The bounds the form has when normal: its frame now, or, while it is maximised or minimised,
// the normal geometry with the frame's extra size around it.
WindowPlacement CurrentPlacement(const Form& form, const QWidget& native) {
  WindowPlacement current;
  current.state = ToPlacement(form.State());
  if (current.state == pelorin::WindowState::Normal) {
    current.bounds = ToPlacement(form.Bounds());
  } else {
    const QRect frame = native.frameGeometry();
    const QRect client = native.geometry();
    const QRect normal = native.normalGeometry();
    current.bounds = {normal.x() - (client.x() - frame.x()), normal.y() - (client.y() - frame.y()),
                      normal.width() + frame.width() - client.width(),
                      normal.height() + frame.height() - client.height()};
  }
  return current;
}

}  // namespace

void Form::SavePlacement(SettingsStore& store, const std::string& section) const {
  SaveWindowPlacement(store, section, CurrentPlacement(*this, *Native()));
}

void Form::SavePlacement(const std::string& section) const {
  SavePlacement(AppSettings(), section);
}

void Form::LoadPlacement(SettingsStore& store, const std::string& section, bool with_state) {
  const WindowPlacement current = CurrentPlacement(*this, *Native());
  const WindowPlacement loaded =
      LoadWindowPlacement(store, section, current, with_state, ScreenAreas());
  if (loaded == current) return;
  // The normal bounds first, then the state, so that a maximised form comes back to them.
  if (current.state != pelorin::WindowState::Normal) SetState(WindowState::kNormal);
  SetBounds(FromPlacement(loaded.bounds));
  if (loaded.state != pelorin::WindowState::Normal) SetState(FromPlacement(loaded.state));
}

void Form::LoadPlacement(const std::string& section, bool with_state) {
  LoadPlacement(AppSettings(), section, with_state);
}

}  // namespace pelorin::gui
