/*
 * Reads icon data into a square ARGB picture and writes a picture back as an icon file with one
 * image. Read picks a directory entry, then ReadImage takes header, palette, colour rows and mask
 * from a bounds-checked Reader whose position advances with each step, so the steps cannot be
 * reordered. Malformed data raises an internal Failure, which ReadIconData turns into the public
 * Exception. Rows run bottom-up in the data and top-down in the picture, and a pixel with alpha 0
 * is transparent.
 */
#include "editors/images/icon_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "crypto/exception.h"
#include "platform/files/checked_io.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Larger files are no icons of ours: the largest valid directory of 256 x 256 x 32 images
// fits many times into this.
constexpr int64_t kMaxIconFileSize = 16 * 1024 * 1024;
// These sizes are fixed by the icon and bitmap formats; the offsets used in the reading and
// writing code depend on them.
constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Signals malformed data inside this file and carries no detail. ReadIconData catches it and adds
// the file name, so new code using Reader must stay below that function.
class Failure {};

// Assembles little-endian values byte by byte, so alignment and host byte order do not matter. The
// bounds are not checked here; callers first obtain enough bytes from a Reader.
uint16_t U16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
         (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
int32_t I32(std::span<const uint8_t> d, size_t at) { return static_cast<int32_t>(U32(d, at)); }

// A window of the data that every read is checked against: [begin, limit).
struct Reader {
  std::span<const uint8_t> data;
  uint64_t pos = 0;
  uint64_t limit = 0;

  std::span<const uint8_t> Take(uint64_t count) {
    // count is compared with limit first so that the subtraction cannot wrap. With limit 100, pos
    // 90 and count 20, 90 > 80 and the read fails.
    if (count > limit || pos > limit - count) throw Failure();
    std::span<const uint8_t> out =
        data.subspan(static_cast<size_t>(pos), static_cast<size_t>(count));
    pos += count;
    return out;
  }
  // As many bytes as remain, up to count (the mask may end early).
  std::span<const uint8_t> TakeUpTo(uint64_t count) {
    // A short remainder is not an error here: with 10 bytes left and a count of 64, the caller
    // gets 10 and must check the size.
    const uint64_t left = limit > pos ? limit - pos : 0;
    return Take(count < left ? count : left);
  }
};

bool ValidBitCount(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Rows are padded to a multiple of four bytes. For 17 pixels of 24 bits, (408 + 31) / 32 is 13, so
// a row takes 52 bytes.
uint64_t RowBytes(uint64_t bits, uint64_t width) { return ((bits * width + 31) / 32) * 4; }

struct InfoHeader {
  int32_t width = 0;
  int32_t height = 0;  // one half: the colour rows
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t image_size = 0;
};

InfoHeader ReadInfoHeader(Reader& r) {
  std::span<const uint8_t> h = r.Take(kInfoHeaderSize);
  InfoHeader info;
  info.width = I32(h, 4);
  const int32_t both = I32(h, 8);
  // The stored height counts the colour rows and the mask rows together, so a 16 x 16 icon states
  // 32.
  info.height = both / 2;
  info.bits = U16(h, 14);
  info.compression = U32(h, 16);
  info.image_size = U32(h, 20);
  // Bottom-up rows only; top-down (negative) heights are not used by icons.
  if (info.width <= 0 || info.width > kMaxIconSide || info.height <= 0 ||
      info.height > kMaxIconSide || !ValidBitCount(info.bits)) {
    throw Failure();
  }
  // Only uncompressed pixels can be decoded below, so other compression values are refused, as are
  // bit fields with fewer than 16 bits.
  if (info.compression != kBiRgb && !(info.compression == kBiBitfields && info.bits >= 16)) {
    throw Failure();
  }
  return info;
}

// The colour rows as ARGB (opaque; 32-bit keeps its alpha byte).
void DecodeColour(Reader& r, const InfoHeader& info, TIconPicture& out) {
  const uint64_t width = static_cast<uint64_t>(info.width);
  const uint64_t height = static_cast<uint64_t>(info.height);
  std::vector<uint32_t> palette;
  if (info.bits <= 8) {
    // A full table is read, 1024 bytes for 8 bits, so any index that the pixel bits can form has a
    // palette entry.
    const uint64_t entries = uint64_t{1} << info.bits;
    std::span<const uint8_t> p = r.Take(entries * 4);
    palette.resize(static_cast<size_t>(entries));
    for (size_t i = 0; i < palette.size(); ++i) {
      // Palette entries are stored as blue, green, red and an unused byte; the alpha is set to
      // opaque.
      palette[i] = 0xFF000000u | (static_cast<uint32_t>(p[i * 4 + 2]) << 16) |
                   (static_cast<uint32_t>(p[i * 4 + 1]) << 8) | p[i * 4];
    }
  } else if (info.compression == kBiBitfields) {
    // The masks that follow the header; 16 bits always read as 5-6-5.
    r.Take(12);
  }
  const uint64_t row = RowBytes(info.bits, width);
  uint64_t image = row * height;
  // A smaller size stated in the header is respected, which also decides where the mask begins,
  // since the reader moves on by exactly this many bytes.
  if (info.image_size != 0 && info.image_size < image) image = info.image_size;
  std::span<const uint8_t> bytes = r.Take(image);
  out.Width = info.width;
  out.Height = info.height;
  out.HasAlpha = info.bits == 32;
  out.Pixels.assign(static_cast<size_t>(width * height), 0xFF000000u);
  for (uint64_t y = 0; y < height; ++y) {
    // Flips the order of rows: with a height of 16, picture row 0 comes from stored row 15.
    const uint64_t src_row = (height - 1 - y) * row;
    for (uint64_t x = 0; x < width; ++x) {
      uint32_t argb = 0xFF000000u;
      const uint64_t bit = x * info.bits;
      const uint64_t at = src_row + bit / 8;
      // A short image (the header's smaller size) leaves the missing pixels black.
      const uint64_t need = (info.bits + 7) / 8;
      if (at + need > bytes.size()) {
        out.Pixels[static_cast<size_t>(y * width + x)] = argb;
        continue;
      }
      switch (info.bits) {
        case 1:
        case 4:
        case 8: {
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and shift 0,
          // which is the low half of the first byte.
          const unsigned shift = static_cast<unsigned>(8 - info.bits - (bit % 8));
          const unsigned index =
              (bytes[static_cast<size_t>(at)] >> shift) & ((1u << info.bits) - 1);
          argb = palette[index];
          break;
        }
        case 16: {
          const uint32_t v = U16(bytes, static_cast<size_t>(at));
          // Scales each 5 or 6 bit part to the full 0 to 255 range: 31 becomes 255 and 16 becomes
          // 131.
          const uint32_t red = ((v >> 11) & 0x1F) * 255 / 31;
          const uint32_t green = ((v >> 5) & 0x3F) * 255 / 63;
          const uint32_t blue = (v & 0x1F) * 255 / 31;
          argb = 0xFF000000u | (red << 16) | (green << 8) | blue;
          break;
        }
        case 24:
          argb = 0xFF000000u | (static_cast<uint32_t>(bytes[static_cast<size_t>(at + 2)]) << 16) |
                 (static_cast<uint32_t>(bytes[static_cast<size_t>(at + 1)]) << 8) |
                 bytes[static_cast<size_t>(at)];
          break;
        default:
          // The stored order of blue, green, red, alpha, read as a little-endian number, is
          // already ARGB.
          argb = U32(bytes, static_cast<size_t>(at));
          break;
      }
      out.Pixels[static_cast<size_t>(y * width + x)] = argb;
    }
  }
  // A 32-bit image whose alpha bytes are all 0 was made for the mask alone.
  if (out.HasAlpha) {
    bool any = false;
    for (const uint32_t p : out.Pixels) any = any || (p >> 24) != 0;
    if (!any) {
      for (uint32_t& p : out.Pixels) p |= 0xFF000000u;
      // ApplyMask leaves pictures with alpha alone, so without this reset the mask would have no
      // effect on such an image.
      out.HasAlpha = false;
    }
  }
}

// The AND mask: a set bit makes the pixel transparent (unless the picture has alpha).
void ApplyMask(Reader& r, const InfoHeader& info, TIconPicture& out, bool colour) {
  const uint64_t width = static_cast<uint64_t>(info.width);
  const uint64_t height = static_cast<uint64_t>(info.height);
  const uint64_t row = RowBytes(1, width);
  std::span<const uint8_t> bytes = r.TakeUpTo(row * height);
  // Without colour rows there is no picture yet, so an opaque black one is made and the mask then
  // cuts its transparent pixels out.
  if (!colour) {
    out.Width = info.width;
    out.Height = info.height;
    out.Pixels.assign(static_cast<size_t>(width * height), 0xFF000000u);
  }
  for (uint64_t y = 0; y < height; ++y) {
    const uint64_t src_row = (height - 1 - y) * row;
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t at = src_row + x / 8;
      // Mask bytes the file lacks count as 0: opaque.
      const bool set =
          at < bytes.size() && ((bytes[static_cast<size_t>(at)] >> (7 - x % 8)) & 1) != 0;
      uint32_t& p = out.Pixels[static_cast<size_t>(y * width + x)];
      if (set && !out.HasAlpha) p = 0;
    }
  }
}

TIconPicture ReadImage(Reader& r, bool colour) {
  const InfoHeader info = ReadInfoHeader(r);
  TIconPicture picture;
  if (colour) DecodeColour(r, info, picture);
  ApplyMask(r, info, picture, colour);
  // The height decides the final size: a 32 x 16 image is squeezed to 16 x 16, not cropped.
  if (picture.Width != picture.Height) {
    picture = StretchPicture(picture, picture.Height, picture.Height);
  }
  return picture;
}

TIconPicture Read(std::span<const uint8_t> data, int32_t max_bits, size_t* end) {
  Reader r{data, 0, data.size()};
  std::span<const uint8_t> header = r.Take(kDirHeaderSize);
  // A bare image begins with its header size, 40, where a directory begins with 0, so the first
  // word tells them apart. The position goes back to 0 because ReadImage must read those bytes
  // again.
  if (U16(header, 0) == kInfoHeaderSize) {
    // A single image without directory, read as a colour image.
    r.pos = 0;
    TIconPicture picture = ReadImage(r, true);
    if (end != nullptr) *end = static_cast<size_t>(r.pos);
    return picture;
  }
  const uint16_t type = U16(header, 2);
  const uint16_t count = U16(header, 4);
  if (U16(header, 0) != 0 || (type != 1 && type != 2) || count < 1) throw Failure();
  std::span<const uint8_t> entries = r.Take(uint64_t{count} * kDirEntrySize);
  int32_t chosen = -1;
  int32_t best_distance = 0;
  uint64_t total = kDirHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    std::span<const uint8_t> e =
        entries.subspan(static_cast<size_t>(i) * kDirEntrySize, kDirEntrySize);
    // Adds up the length of the directory and the stated image sizes. It is used only for end, and
    // assumes that the images follow without gaps.
    total += kDirEntrySize + U32(e, 8);
    if (U16(e, 6) > max_bits) continue;
    const int32_t distance = e[0] > 16 ? e[0] - 16 : 16 - e[0];
    // The width closest to 16 wins, and the later entry wins a tie. Widths 32, 16 and 16 have
    // distances 16, 0 and 0, so the third is chosen.
    if (chosen < 0 || distance <= best_distance) {
      chosen = i;
      best_distance = distance;
    }
  }
  // Reached when each entry states more than max_bits; LoadIconFile callers can then retry with
  // another limit or reuse a picture.
  if (chosen < 0) throw Failure();
  std::span<const uint8_t> e =
      entries.subspan(static_cast<size_t>(chosen) * kDirEntrySize, kDirEntrySize);
  const uint64_t size = U32(e, 8);
  const uint64_t offset = U32(e, 12);
  // offset is tested first, so the subtraction cannot wrap.
  if (offset > data.size() || size > data.size() - offset) throw Failure();
  // Reads of the image stay within its bytes in resource.
  Reader image{data, offset, offset + size};
  const bool colour = !(e[2] == 1 && e[3] != 1);
  TIconPicture picture = ReadImage(image, colour);
  // The sum comes from sizes stated in the data, so it is capped at the bytes actually there.
  if (end != nullptr) *end = static_cast<size_t>(total < data.size() ? total : data.size());
  return picture;
}

std::string CannotLoad(const std::string& file_name) {
  return FormatText(kCannotLoadImage, {file_name});
}

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

}  // namespace

// Takes the nearest source pixel without blending, so transparent pixels stay exactly as they were
// and no mixed colours appear at the edges. From 32 to 16 pixels, x = 5 reads source column 10.
// The products are 64-bit to avoid overflow.
TIconPicture StretchPicture(const TIconPicture& source, int32_t width, int32_t height) {
  TIconPicture out;
  out.Width = width;
  out.Height = height;
  out.HasAlpha = source.HasAlpha;
  out.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * source.Height / height);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * source.Width / width);
      out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          source.Pixel(sx, sy);
    }
  }
  return out;
}

TIconPicture ReadIconData(std::span<const uint8_t> data, int32_t max_bits,
                          const std::string& file_name, size_t* end) {
  try {
    TIconPicture picture = Read(data, max_bits, end);
    // Thrown inside the try on purpose: a null picture then takes the same path as malformed data,
    // with end set to 0.
    if (picture.IsNull()) throw Failure();
    return picture;
  } catch (const Failure&) {
    if (end != nullptr) *end = 0;
    throw Exception(CannotLoad(file_name));
  }
}

TIconPicture LoadIconFile(const std::string& file_name, int32_t max_bits) {
  std::vector<uint8_t> bytes;
  {
    const int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception(CannotLoad(file_name));
    UniqueFd file(fd);
    struct stat st {};
    // Examines the opened descriptor, not the path, so the file that is checked is the file that
    // is read. The size limit applies before the buffer is allocated.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIconFileSize) {
      throw Exception(CannotLoad(file_name));
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      // A result of 0 means the file became shorter after its size was taken; it is refused like a
      // read error, so a partly filled buffer is not decoded.
      if (n <= 0) throw Exception(CannotLoad(file_name));
      done += static_cast<size_t>(n);
    }
  }
  return ReadIconData(bytes, max_bits, file_name);
}

// Writes 32 bits per pixel for a picture with alpha and 24 otherwise. For 16 x 16 at 24 bits, the
// colour rows take 48 * 16 = 768 bytes and the mask 4 * 16 = 64, so the image is 40 + 768 + 64 =
// 872 bytes and the file 894.
std::string EncodeIconFile(const TIconPicture& picture) {
  const uint32_t width = static_cast<uint32_t>(picture.Width);
  const uint32_t height = static_cast<uint32_t>(picture.Height);
  const uint32_t bits = picture.HasAlpha ? 32 : 24;
  const uint32_t colour_row = static_cast<uint32_t>(RowBytes(bits, width));
  const uint32_t mask_row = static_cast<uint32_t>(RowBytes(1, width));
  const uint32_t image_size = colour_row * height;
  const uint32_t bytes = static_cast<uint32_t>(kInfoHeaderSize) + image_size + mask_row * height;
  std::string out;
  PutU16(out, 0);
  PutU16(out, 1);
  PutU16(out, 1);
  // The directory has one byte for each side, and the format writes 256 as 0.
  out.push_back(static_cast<char>(width >= 256 ? 0 : width));
  out.push_back(static_cast<char>(height >= 256 ? 0 : height));
  out.push_back(0);
  out.push_back(0);
  PutU16(out, 1);
  PutU16(out, bits);
  PutU32(out, bytes);
  // With a single entry the image starts right after the directory, at 6 + 16 = 22.
  PutU32(out, static_cast<uint32_t>(kDirHeaderSize + kDirEntrySize));
  PutU32(out, static_cast<uint32_t>(kInfoHeaderSize));
  PutU32(out, width);
  // Doubled to count the mask rows as well; ReadInfoHeader halves it again.
  PutU32(out, height * 2);
  PutU16(out, 1);
  PutU16(out, bits);
  PutU32(out, kBiRgb);
  PutU32(out, image_size);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  for (uint32_t row = 0; row < height; ++row) {
    const int32_t y = static_cast<int32_t>(height - 1 - row);
    std::string line;
    for (int32_t x = 0; x < picture.Width; ++x) {
      const uint32_t p = picture.Pixel(x, y);
      line.push_back(static_cast<char>(p & 0xFF));
      line.push_back(static_cast<char>((p >> 8) & 0xFF));
      line.push_back(static_cast<char>((p >> 16) & 0xFF));
      if (bits == 32) line.push_back(static_cast<char>(p >> 24));
    }
    // Fills the row up to its four-byte boundary: 17 pixels of 24 bits give 51 bytes and one zero.
    line.resize(colour_row, '\0');
    out += line;
  }
  for (uint32_t row = 0; row < height; ++row) {
    const int32_t y = static_cast<int32_t>(height - 1 - row);
    std::string line(mask_row, '\0');
    for (int32_t x = 0; x < picture.Width; ++x) {
      // The mask is written for both depths, but a 24-bit image has no other record of its
      // transparent pixels. For x = 10 the bit is 0x80 >> 2 = 0x20 in byte 1.
      if ((picture.Pixel(x, y) >> 24) == 0) {
        line[static_cast<size_t>(x / 8)] = static_cast<char>(
            static_cast<uint8_t>(line[static_cast<size_t>(x / 8)]) | (0x80 >> (x % 8)));
      }
    }
    out += line;
  }
  return out;
}

}  // namespace pelorin
