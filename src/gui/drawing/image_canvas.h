#pragma once

#include <memory>

#include "gui/drawing/color.h"
#include "gui/drawing/image.h"

namespace pelorin::gui {

class Canvas;

// Drawing on a new image of its own, off screen: for rendering pages and controls to pictures,
// and (at one pixel) for measuring text in a font at the screen's resolution.
class ImageCanvas {
 public:
  ImageCanvas(int width, int height, Color background = Rgb(255, 255, 255));
  ~ImageCanvas();
  ImageCanvas(const ImageCanvas&) = delete;
  ImageCanvas& operator=(const ImageCanvas&) = delete;

  Canvas& GetCanvas();
  // Ends the drawing and gives the picture; the canvas cannot be used afterwards.
  Image Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::gui
