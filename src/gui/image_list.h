#pragma once

#include <vector>

#include "gui/control.h"
#include "gui/image.h"

namespace pelorin::gui {

// Images of one size, addressed by index (tree and list icons, toolbar buttons). An image of
// another size is scaled to the list's size when added.
class ImageList : public Component {
 public:
  ImageList(int width, int height) : width_(width), height_(height) {}
  int Add(const Image& image);
  int Count() const { return static_cast<int>(images_.size()); }
  // A null image for an index out of range.
  Image Get(int index) const;
  void Replace(int index, const Image& image);
  void Clear() { images_.clear(); }
  // Keeps the first `count` images.
  void Truncate(int count) {
    if (count >= 0 && count < Count()) images_.resize(static_cast<size_t>(count));
  }
  Size ImageSize() const { return Size{width_, height_}; }
  // Overlay images: image `index` is drawn over another as overlay `overlay` (1-based).
  void SetOverlay(int overlay, int index);
  int Overlay(int overlay) const;

 private:
  int width_;
  int height_;
  std::vector<Image> images_;
  std::vector<int> overlays_;
};

// An image list owned by `owner` (freed with it).
inline ImageList* NewImageList(Control& owner, int width, int height) {
  return owner.Own(std::make_unique<ImageList>(width, height));
}

}  // namespace pelorin::gui
