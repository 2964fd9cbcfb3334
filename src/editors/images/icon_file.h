#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelorin {

// One picture read from an icon file: width x height pixels as 0xAARRGGBB, top row first. A
// picture of more than 24 bits keeps its alpha; the others are opaque where the mask is clear.
struct TIconPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  // The colour part had 32 bits per pixel.
  bool HasAlpha = false;
  bool IsNull() const { return Width <= 0 || Height <= 0; }
  uint32_t Pixel(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

inline constexpr const char* kCannotLoadImage = "Cannot load image '%s'.";
// The largest side an icon image may declare (the file format's 0 byte means 256).
inline constexpr int32_t kMaxIconSide = 256;

// Reads one variant of the icon held in `data` (the bytes of an ".ico" or ".cur" file, or of a
// single image that starts with its 40-byte bitmap header): among the directory's entries of
// at most `max_bits` bits per pixel the one whose width is nearest to 16 (a later entry wins a
// tie). A non-square picture is stretched to a square whose side is its height. Every size,
// count and offset is checked against the data before anything is allocated; data the reader
// cannot use raises pelorin::Exception "Cannot load image '<file_name>'.". `end` (when given)
// receives where the icon data ends (after the directory and every entry's bytes).
TIconPicture ReadIconData(std::span<const uint8_t> data, int32_t max_bits,
                          const std::string& file_name, size_t* end = nullptr);

// Reads the file (at most a few megabytes) and then as ReadIconData.
TIconPicture LoadIconFile(const std::string& file_name, int32_t max_bits);

// The picture as the bytes of an ".ico" file with one entry: 32 bits with alpha when the
// picture has alpha, else 24 bits; the mask from the transparent pixels. This is how the
// database keeps a custom icon's variant.
std::string EncodeIconFile(const TIconPicture& picture);

// The picture stretched to width x height pixels (nearest pixel).
TIconPicture StretchPicture(const TIconPicture& source, int32_t width, int32_t height);

}  // namespace pelorin
