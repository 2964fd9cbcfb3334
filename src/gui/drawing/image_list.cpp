/*
 * Keeps equally sized images by index, with a table that maps overlay numbers to image indexes.
 * The methods here first run Fill, directly or through Get, so a waiting filler adds its images
 * before anything is read or changed. Indexes out of range give null images or do nothing.
 */
#include "gui/drawing/image_list.h"

#include <QImage>
#include <QPainter>

namespace pelorin::gui {

void ImageList::Fill() const {
  if (!filler_) return;
  // Taken out first: the filler adds through this list.
  const std::function<void(ImageList&)> filler = std::move(filler_);
  // A moved-from function may still hold a target, so it is cleared; the filler's own calls to Add
  // then return from Fill at once.
  filler_ = nullptr;
  filler(const_cast<ImageList&>(*this));
}

int ImageList::Add(const Image& image) {
  Fill();
  if (image.IsNull() || (image.Width() == width_ && image.Height() == height_)) {
    // A null image still takes a place, as a blank one, so that later indexes do not shift.
    images_.push_back(image.IsNull() ? Image::Blank(width_, height_) : image);
  } else {
    images_.push_back(image.Scaled(width_, height_));
  }
  return Count() - 1;
}

Image ImageList::Get(int index) const {
  Fill();
  if (index < 0 || index >= Count()) {
    return Image();
  }
  return images_[static_cast<size_t>(index)];
}

void ImageList::Replace(int index, const Image& image) {
  Fill();
  if (index < 0 || index >= Count()) {
    return;
  }
  images_[static_cast<size_t>(index)] =
      image.Width() == width_ && image.Height() == height_ ? image : image.Scaled(width_, height_);
}

void ImageList::Truncate(int count) {
  Fill();
  if (count >= 0 && count < Count()) {
    images_.resize(static_cast<size_t>(count));
  }
}

void ImageList::SetOverlay(int overlay, int index) {
  Fill();
  if (overlay < 1 || overlay > 15) {
    return;
  }
  // Overlay n is kept at position n - 1, and gaps hold -1: SetOverlay(3, 7) on an empty table
  // leaves {-1, -1, 7}.
  if (overlays_.size() < static_cast<size_t>(overlay)) {
    overlays_.resize(static_cast<size_t>(overlay), -1);
  }
  overlays_[static_cast<size_t>(overlay - 1)] = index;
}

int ImageList::Overlay(int overlay) const {
  Fill();
  if (overlay < 1 || static_cast<size_t>(overlay) > overlays_.size()) {
    return -1;
  }
  return overlays_[static_cast<size_t>(overlay - 1)];
}

Image ImageList::WithOverlay(int index, int overlay) const {
  const Image base = Get(index);
  // An overlay that is not set gives index -1, for which Get returns a null image, so the base
  // comes back unchanged.
  const Image mark = Get(Overlay(overlay));
  if (base.IsNull() || mark.IsNull()) {
    return base;
  }
  QImage composed = base.Native().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&composed);
  painter.drawImage(0, 0, mark.Native());
  painter.end();
  return Image::FromNative(composed);
}

}  // namespace pelorin::gui
