#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gui/drawing/color.h"
#include "gui/drawing/geometry.h"

class QImage;

namespace pelorin::gui {

// A picture with an alpha channel (icons, bitmaps). Copies share their pixels until one of them
// is changed.
class Image {
 public:
  Image();
  ~Image();
  Image(const Image&);
  Image& operator=(const Image&);

  static Image Blank(int width, int height, uint32_t argb = 0);
  // A PNG, BMP, ICO or other file Qt reads; a null image when it cannot be read.
  static Image FromFile(const std::string& path);
  static Image FromData(std::string_view bytes);

  bool IsNull() const;
  int Width() const;
  int Height() const;
  Size ImageSize() const { return Size{Width(), Height()}; }
  // Pixels as 0xAARRGGBB.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t argb);
  Image Scaled(int width, int height) const;
  // Overwrites the pixels where they are kept, for every copy that shares them (a picture of
  // printed passwords, before it is given back).
  void Wipe();
  bool SavePng(const std::string& path) const;

  // For the layer's own code.
  const QImage& Native() const;
  static Image FromNative(const QImage& image);

 private:
  std::shared_ptr<QImage> image_;
};

// The system's message-box and file icons.
enum class SystemIcon { kError, kQuestion, kWarning, kInformation, kFile, kFolder, kApplication };
Image LoadSystemIcon(SystemIcon icon, int size);

}  // namespace pelorin::gui
