#pragma once

#include <functional>
#include <vector>

#include "gui/controls/control.h"
#include "gui/drawing/image.h"

namespace pelorin::gui {

// Images of one size, addressed by index (tree and list icons, toolbar buttons). An image of
// another size is scaled to the list's size when added.
class ImageList : public Component {
 public:
  ImageList(int width, int height) : width_(width), height_(height) {}
  // Pictures that nothing may show soon are read when the list is first used: the filler runs
  // once, at the first call that reads or changes the images (not ImageSize), and adds them.
  void SetFiller(std::function<void(ImageList&)> filler) { filler_ = std::move(filler); }
  // False while a filler waits for the first use.
  bool Filled() const { return !filler_; }
  int Add(const Image& image);
  int Count() const {
    Fill();
    return static_cast<int>(images_.size());
  }
  // A null image for an index out of range.
  Image Get(int index) const;
  void Replace(int index, const Image& image);
  void Clear() {
    filler_ = nullptr;
    images_.clear();
  }
  // Removes every image from `count` on (nothing when the list holds no more).
  void Truncate(int count);
  Size ImageSize() const { return Size{width_, height_}; }
  // Overlay images: image `index` is drawn over another as overlay `overlay` (1-based).
  void SetOverlay(int overlay, int index);
  int Overlay(int overlay) const;
  // Image `index` with overlay `overlay` drawn over it; the plain image when the overlay is 0 or
  // not set.
  Image WithOverlay(int index, int overlay) const;

 private:
  void Fill() const;

  mutable std::function<void(ImageList&)> filler_;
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
