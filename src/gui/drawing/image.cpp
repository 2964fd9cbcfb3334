/*
 * Wraps a QImage behind a shared pointer, so that copying an Image copies only the pointer.
 * Loaded, blank, scaled and system pictures all end in FromNative, which brings the pixels to
 * 32-bit ARGB. A missing pointer and a null QImage both count as a null image. SetPixel separates
 * a shared picture before it writes, whereas Wipe writes through to every Image that shares it.
 */
#include "gui/drawing/image.h"

#include <QIcon>
#include <QImage>
#include <QStyle>

#include "crypto/secure_wipe.h"
#include "gui/application/qt_internal.h"
#include "gui/drawing/icon_cache.h"

namespace pelorin::gui {

Image::Image() = default;
Image::~Image() = default;
Image::Image(const Image&) = default;
Image& Image::operator=(const Image&) = default;

// Negative sides count as 0, and a picture with a zero side is null: Blank(-3, 16) gives an image
// for which IsNull() is true.
Image Image::Blank(int width, int height, uint32_t argb) {
  QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
  image.fill(argb);
  return FromNative(image);
}

Image Image::FromFile(const std::string& path) {
  QImage image;
  if (!image.load(detail::ToQt(path))) {
    return Image();
  }
  return FromNative(image);
}

Image Image::FromData(std::string_view bytes) {
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                          static_cast<int>(bytes.size()))) {
    return Image();
  }
  return FromNative(image);
}

bool Image::IsNull() const { return image_ == nullptr || image_->isNull(); }

int Image::Width() const { return image_ != nullptr ? image_->width() : 0; }

int Image::Height() const { return image_ != nullptr ? image_->height() : 0; }

uint32_t Image::Pixel(int x, int y) const {
  if (image_ == nullptr || !image_->valid(x, y)) {
    return 0;
  }
  return image_->pixel(x, y);
}

void Image::SetPixel(int x, int y, uint32_t argb) {
  if (image_ == nullptr || !image_->valid(x, y)) {
    return;
  }
  // Other Image objects point at the same QImage, so this one takes a deep copy first; without it
  // their pixels would change too.
  if (image_.use_count() > 1) {
    image_ = std::make_shared<QImage>(image_->copy());
  }
  image_->setPixel(x, y, argb);
}

void Image::Wipe() {
  if (IsNull()) return;
  // constBits() gives the pixels where they lie. bits() would detach a QImage whose data is
  // shared, and the zeros would land in a fresh copy.
  SecureZero(const_cast<uchar*>(image_->constBits()), static_cast<size_t>(image_->sizeInBytes()));
}

Image Image::Scaled(int width, int height) const {
  if (IsNull()) {
    return Image();
  }
  return FromNative(image_->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool Image::SavePng(const std::string& path) const {
  return !IsNull() && image_->save(detail::ToQt(path), "PNG");
}

const QImage& Image::Native() const {
  // Static, so that the returned reference stays valid when there is no picture to refer to.
  static const QImage empty;
  return image_ != nullptr ? *image_ : empty;
}

Image Image::FromNative(const QImage& image) {
  Image out;
  out.image_ = std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32));
  return out;
}

Image LoadSystemIcon(SystemIcon icon, int size) {
  QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
  switch (icon) {
    case SystemIcon::kError:
      which = QStyle::SP_MessageBoxCritical;
      break;
    case SystemIcon::kQuestion:
      which = QStyle::SP_MessageBoxQuestion;
      break;
    case SystemIcon::kWarning:
      which = QStyle::SP_MessageBoxWarning;
      break;
    case SystemIcon::kInformation:
      which = QStyle::SP_MessageBoxInformation;
      break;
    case SystemIcon::kFile:
      which = QStyle::SP_FileIcon;
      break;
    case SystemIcon::kFolder:
      which = QStyle::SP_DirIcon;
      break;
    case SystemIcon::kApplication:
      which = QStyle::SP_ComputerIcon;
      break;
  }
  const QIcon& qicon = detail::CachedStandardIcon(which);
  return Image::FromNative(detail::IconPicture(qicon, size, size));
}

}  // namespace pelorin::gui
