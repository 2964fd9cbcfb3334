#pragma once

#include "gui/controls/control.h"
#include "gui/drawing/color.h"

namespace pelorin::gui {

// A container whose background runs from one colour at the top to another at the bottom.
class GradientPanel : public Control {
 public:
  static GradientPanel* Create(Control& parent, Color top, Color bottom);
  void SetColors(Color top, Color bottom);
  Color TopColor() const { return top_; }
  Color BottomColor() const { return bottom_; }

 private:
  GradientPanel(Control& parent, Color top, Color bottom);
  Color top_;
  Color bottom_;
};

inline GradientPanel* NewGradientPanel(Control& parent, Color top, Color bottom) {
  return GradientPanel::Create(parent, top, bottom);
}

}  // namespace pelorin::gui
