#pragma once

#include <functional>

#include "gui/controls/control.h"
#include "gui/drawing/canvas.h"

namespace pelorin::gui {

// A control that the program paints itself.
class PaintBox : public Control {
 public:
  static PaintBox* Create(Control& parent);
  std::function<void(PaintBox&, Canvas&)> OnPaint;
  // Asks for a new painting.
  void Invalidate();
  // Device pixels per logical pixel where the box is shown (1 on a plain screen): a picture
  // drawn in it is sharp when made at its size times this.
  double PixelRatio() const;

 private:
  explicit PaintBox(Control& parent);
};

inline PaintBox* NewPaintBox(Control& parent) { return PaintBox::Create(parent); }

}  // namespace pelorin::gui
