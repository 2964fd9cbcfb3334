#include "logclient/variant_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logclient/errors.h"
#include "platform/text_time/text.h"

namespace pelorin {

static_assert(std::endian::native == std::endian::little,
              "the protocol and the array storage are little-endian");

void MemoryByteSource::ReadExact(void* data, size_t size) {
  if (size > Remaining()) {
    throw EngError("Invalid packet: truncated.");
  }
  if (size != 0) {
    std::memcpy(data, bytes_.data() + position_, size);
  }
  position_ += size;
}

namespace {

[[noreturn]] void ThrowInvalid(const std::string& detail) {
  throw EngError("Invalid packet: " + detail + ".");
}

// ---- writer ---------------------------------------------------------------------------------

template <typename T>
void Put(SecureBuffer& out, T value) {
  out.append(&value, sizeof(value));
}

void PutCount(SecureBuffer& out, size_t count) {
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EngError("SendVariant: String too long.");
  }
  Put<int32_t>(out, static_cast<int32_t>(count));
}

// A single-byte string counts up to its first NUL.
void PutSingleByteString(SecureBuffer& out, std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    bytes = bytes.substr(0, nul);
  }
  Put<uint16_t>(out, kVtString);
  PutCount(out, bytes.size());
  out.append(bytes.data(), bytes.size());
}

void Write(const TVariant& value, bool ole_str_as_string, SecureBuffer& out) {
  const uint16_t type = value.Type();
  if ((type & kVtByRef) != 0) {
    throw EngError("SendVariant: Variant ByRef is not supported.");
  }
  if ((type & kVtArray) != 0) {
    const TSafeArray& array = value.ArrayRef();
    Put<uint16_t>(out, type);
    Put<uint16_t>(out, static_cast<uint16_t>(array.DimCount()));
    for (const TVarArrayBound& bound : array.Bounds()) {
      Put<uint32_t>(out, bound.count);
      Put<int32_t>(out, bound.low);
    }
    if (array.IsRawBlock()) {
      const auto raw = array.RawBytes();
      out.append(raw.data(), raw.size());
    } else {
      for (size_t i = 0; i < array.ElementCount(); ++i) {
        Write(array.Item(i), ole_str_as_string, out);
      }
    }
    return;
  }
  switch (type) {
    case kVtEmpty:
    case kVtNull:
      Put<uint16_t>(out, type);
      return;
    case kVtOleStr:
      if (ole_str_as_string) {
        PutSingleByteString(out, value.StringView());
      } else {
        const std::u16string wide = Utf8ToUtf16(value.StringView());
        Put<uint16_t>(out, kVtOleStr);
        PutCount(out, wide.size());
        out.append(wide.data(), wide.size() * sizeof(char16_t));
      }
      return;
    case kVtString:
      PutSingleByteString(out, value.StringView());
      return;
    default:
      break;
  }
  const size_t size = VarTypeValueSize(type);
  if (size == 0) {
    throw EngError("SendVariant: Unsupported variant type: " + std::to_string(type & kVtTypeMask) +
                   ".");
  }
  Put<uint16_t>(out, type);
  const uint64_t bits = value.RawBits();
  out.append(&bits, size);
}

// ---- reader ---------------------------------------------------------------------------------

// Bookkeeping of one ReadVariant: bytes taken from the source and memory handed out, both
// checked against the limits before anything is allocated or waited for.
//
// Most fields are a few bytes out of the source's buffer: they are taken from a window over it
// ([window_, end_), taken up to cursor_), whose end never passes the body limit, so that the
// common case is one comparison and a fixed-size copy. Whatever does not fit in the window
// goes through the source with the exact checks.
class Reader {
 public:
  Reader(ByteSource& source, const TngLimits& limits) : source_(source), limits_(limits) {
    Refill();
  }
  // Hands back to the source what was taken from its buffer.
  ~Reader() { Sync(); }

  TVariant Read(int depth) { return ReadValue(TakeType(), depth); }

 private:
  // Memory charged for one element slot and for the heap block of a string.
  static constexpr size_t kStringOverhead = 24;
  // Strings in arrays up to this size live in the array's arena and are read straight into it.
  static constexpr size_t kArenaStringMax = 64 * 1024;

  TVariant ReadValue(uint16_t type, int depth) {
    if ((type & kVtArray) != 0) {
      return ReadArray(type & kVtTypeMask, depth);
    }
    switch (type) {
      case kVtEmpty:
        return TVariant();
      case kVtNull:
        return TVariant::Null();
      case kVtOleStr:
        return ReadWideString(depth > 0);
      case kVtString:
        return ReadSingleByteString(depth > 0);
      default:
        break;
    }
    const size_t size = VarTypeValueSize(type);
    if (size == 0) {
      ThrowInvalid("unsupported variant type " + std::to_string(type));
    }
    uint64_t bits = 0;
    if (static_cast<size_t>(end_ - cursor_) >= sizeof(bits)) {
      // The value and whatever follows it; FromRawBits keeps the value's bytes only.
      std::memcpy(&bits, cursor_, sizeof(bits));
      cursor_ += size;
    } else {
      TakeInto(&bits, size);
    }
    return TVariant::FromRawBits(type, bits);
  }

  uint16_t TakeType() { return Take<uint16_t>() & static_cast<uint16_t>(~kVtByRef); }

  template <typename T>
  T Take() {
    T value;
    if (static_cast<size_t>(end_ - cursor_) >= sizeof(T)) {
      std::memcpy(&value, cursor_, sizeof(T));
      cursor_ += sizeof(T);
    } else {
      TakeSlow(&value, sizeof(T));
    }
    return value;
  }

  void TakeInto(void* data, size_t size) {
    if (static_cast<size_t>(end_ - cursor_) >= size) {
      if (size != 0) {
        std::memcpy(data, cursor_, size);
        cursor_ += size;
      }
      return;
    }
    TakeSlow(data, size);
  }

  // Past the window: what it still holds, then the source itself.
  void TakeSlow(void* data, size_t size) {
    auto* out = static_cast<uint8_t*>(data);
    const size_t in_window = static_cast<size_t>(end_ - cursor_);
    CheckBudget(size);
    if (in_window != 0) {
      std::memcpy(out, cursor_, in_window);
      cursor_ += in_window;
    }
    Sync();
    consumed_ += size - in_window;
    source_.ReadExact(out + in_window, size - in_window);
    Refill();
  }

  // Bytes the body may still take.
  size_t Budget() const {
    return limits_.max_body - consumed_ - static_cast<size_t>(cursor_ - window_);
  }

  // Checks that `size` more bytes fit in the body before they are read.
  void CheckBudget(size_t size) const {
    if (size > Budget()) {
      ThrowTooLarge();
    }
  }

  void Sync() noexcept {
    if (cursor_ != window_) {
      const auto taken = static_cast<size_t>(cursor_ - window_);
      source_.Consume(taken);
      consumed_ += taken;
    }
    window_ = cursor_ = end_ = nullptr;
  }

  void Refill() {
    const auto available = source_.Available();
    window_ = cursor_ = available.data();
    end_ = cursor_ + std::min(available.size(), limits_.max_body - consumed_);
  }

  void Charge(size_t size) {
    if (size > limits_.max_decoded - decoded_) {
      ThrowTooMuchMemory();
    }
    decoded_ += size;
  }

  // The failures of the checks on the way of every element, kept out of that way.
  [[noreturn, gnu::noinline]] void ThrowTooMuchMemory() const {
    ThrowInvalid("variant needs more than " + std::to_string(limits_.max_decoded) +
                 " bytes of memory");
  }
  [[noreturn, gnu::noinline]] void ThrowTooLarge() const {
    ThrowInvalid("variant larger than " + std::to_string(limits_.max_body) + " bytes");
  }
  [[noreturn, gnu::noinline]] static void ThrowWrongElement(uint16_t type, uint16_t array_type) {
    ThrowInvalid("element of type " + std::to_string(type) + " in an array of type " +
                 std::to_string(array_type));
  }

  size_t TakeLength() {
    const int32_t count = Take<int32_t>();
    if (count < 0) {
      ThrowInvalid("negative string length " + std::to_string(count));
    }
    return static_cast<size_t>(count);
  }

  // Reads `size` bytes into `out`, growing it as the bytes arrive, so that a count the peer
  // never backs with data costs no memory.
  template <typename Bytes>
  void TakeGrowing(Bytes& out, size_t size) {
    CheckBudget(size);
    constexpr size_t kChunk = size_t{1} << 20;
    out.clear();
    if (size <= kChunk) {
      out.resize(size);
      TakeInto(out.data(), size);
      return;
    }
    size_t done = 0;
    while (done < size) {
      const size_t n = std::min(kChunk, size - done);
      out.resize(done + n);
      TakeInto(out.data() + done, n);
      done += n;
    }
  }

  TVariant ReadSingleByteString(bool in_array) {
    const size_t count = TakeLength();
    Charge(count + kStringOverhead);
    if (in_array && count <= kArenaStringMax) {
      CheckBudget(count);
      char* data = nullptr;
      TVariant value = TVariant::ArenaString(Arena(), kVtOleStr, count, &data);
      TakeInto(data, count);
      return value;
    }
    TakeGrowing(scratch_, count);
    return TVariant::OleStr(scratch_);
  }

  TVariant ReadWideString(bool in_array) {
    const size_t count = TakeLength();
    // UTF-8 takes at most 3 bytes for each UTF-16 unit.
    Charge(count * 3 + kStringOverhead);
    TakeGrowing(scratch_, count * 2);
    std::u16string wide(count, u'\0');
    std::memcpy(wide.data(), scratch_.data(), count * 2);
    const std::string text = Utf16ToUtf8(wide);
    if (in_array && text.size() <= kArenaStringMax) {
      char* data = nullptr;
      TVariant value = TVariant::ArenaString(Arena(), kVtOleStr, text.size(), &data);
      std::memcpy(data, text.data(), text.size());
      return value;
    }
    return TVariant::OleStr(text);
  }

  TVariantStringArena& Arena() {
    if (arena_raw_ == nullptr) {
      arena_ = std::make_shared<TVariantStringArena>();
      arena_raw_ = arena_.get();
    }
    return *arena_raw_;
  }

  // Every array made here keeps the arena alive: its strings (or those of arrays inside it)
  // may live there.
  TVariant Share(TSafeArray array) {
    if (arena_) {
      array.ShareArena(arena_);
    }
    return TVariant::Array(std::move(array));
  }

  TVariant ReadArray(uint16_t element_type, int depth) {
    if (depth >= limits_.max_depth) {
      ThrowInvalid("variant arrays nested deeper than " + std::to_string(limits_.max_depth));
    }
    if (!IsArrayElementType(element_type)) {
      ThrowInvalid("unsupported array element type " + std::to_string(element_type));
    }
    const uint16_t dims = Take<uint16_t>();
    if (dims == 0 || dims > limits_.max_dimensions) {
      ThrowInvalid("array with " + std::to_string(dims) + " dimensions");
    }
    std::vector<TVarArrayBound> bounds(dims);
    Charge(sizeof(TSafeArray) + dims * sizeof(TVarArrayBound));
    for (TVarArrayBound& bound : bounds) {
      bound.count = Take<uint32_t>();
      bound.low = Take<int32_t>();
    }
    size_t count = 0;
    try {
      count = TSafeArray::CountOf(bounds);
    } catch (const EngError&) {
      ThrowInvalid("array bounds out of range");
    }
    if (IsRawBlockElementType(element_type)) {
      const size_t element_size = VarTypeValueSize(element_type);
      if (count > limits_.max_body / element_size) {
        ThrowInvalid("array of " + std::to_string(count) + " elements");
      }
      const size_t size = count * element_size;
      Charge(size);
      std::vector<uint8_t> bytes;
      TakeGrowing(bytes, size);
      return Share(TSafeArray::FromRaw(element_type, std::move(bounds), std::move(bytes)));
    }
    // Every element takes at least its two type bytes on the wire and one slot in memory.
    if (count > Budget() / 2 || count > limits_.max_decoded / sizeof(TVariant)) {
      ThrowInvalid("array of " + std::to_string(count) + " elements");
    }
    Charge(count * sizeof(TVariant));
    // Room for up to a million elements at once (16 MB, within the memory cap): a large reply
    // is read without moving its elements again and again.
    TSafeArray array = TSafeArray::ForAppending(element_type, std::move(bounds), size_t{1} << 20);
    for (size_t i = 0; i < count; ++i) {
      const TVariant& item = array.AppendMade([&] { return ReadElement(depth + 1); });
      if (element_type != kVtVariant && item.Type() != element_type) {
        ThrowWrongElement(item.Type(), element_type);
      }
    }
    return Share(std::move(array));
  }

  // An element of an array. The usual ones (a number, a short single-byte string) are taken
  // whole from the window when it holds them; anything else goes the general way.
  TVariant ReadElement(int depth) {
    const size_t in_window = static_cast<size_t>(end_ - cursor_);
    if (in_window >= 2 + sizeof(uint64_t)) {
      uint16_t type;
      std::memcpy(&type, cursor_, sizeof(type));
      type &= static_cast<uint16_t>(~kVtByRef);
      if (type == kVtString) {
        int32_t length;
        std::memcpy(&length, cursor_ + 2, sizeof(length));
        const auto count = static_cast<size_t>(length);
        if (length >= 0 && count <= kArenaStringMax && count <= in_window - 6) {
          Charge(count + kStringOverhead);
          char* data = nullptr;
          TVariant value = TVariant::ArenaString(Arena(), kVtOleStr, count, &data);
          CopyShort(data, cursor_ + 6, count);
          cursor_ += 6 + count;
          return value;
        }
      } else if (const size_t size = VarTypeValueSize(type); size != 0) {
        // The value and whatever follows it; FromRawBits keeps the value's bytes only.
        uint64_t bits;
        std::memcpy(&bits, cursor_ + 2, sizeof(bits));
        cursor_ += 2 + size;
        return TVariant::FromRawBits(type, bits);
      }
    }
    return ReadValue(TakeType(), depth);
  }

  // Copies the few bytes of a typical string with fixed-size moves.
  static void CopyShort(char* out, const uint8_t* in, size_t size) {
    if (size >= 8 && size <= 16) {
      std::memcpy(out, in, 8);
      std::memcpy(out + size - 8, in + size - 8, 8);
    } else if (size > 16 && size <= 32) {
      std::memcpy(out, in, 16);
      std::memcpy(out + size - 16, in + size - 16, 16);
    } else if (size > 32 && size <= 64) {
      std::memcpy(out, in, 32);
      std::memcpy(out + size - 32, in + size - 32, 32);
    } else if (size != 0) {
      std::memcpy(out, in, size);
    }
  }

  ByteSource& source_;
  const TngLimits& limits_;
  // Bytes taken before the window (the window's own are counted when it is given back).
  size_t consumed_ = 0;
  size_t decoded_ = 0;
  std::string scratch_;
  std::shared_ptr<TVariantStringArena> arena_;
  TVariantStringArena* arena_raw_ = nullptr;
  const uint8_t* window_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
};

}  // namespace

void SendVariant(const TVariant& value, bool ole_str_as_string, SecureBuffer& out) {
  Write(value, ole_str_as_string, out);
}

TVariant ReadVariant(ByteSource& source, const TngLimits& limits) {
  Reader reader(source, limits);
  return reader.Read(0);
}

}  // namespace pelorin
