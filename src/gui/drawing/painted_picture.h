#pragma once

// Shared by the layer's own sources only: the program's own small pictures, drawn on a grid of
// 16 units whatever size they are painted at. Nothing outside src/gui includes this header.

#include <functional>

#include "gui/drawing/image.h"

class QPainter;

namespace pelorin::gui::detail {

// A clear square of `size` pixels with `paint` drawing on it, antialiased, in units of 1/16 of
// the side.
Image PaintOnGrid(int size, const std::function<void(QPainter&)>& paint);

}  // namespace pelorin::gui::detail
