#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorin {

// Type codes of OLE Automation variants, as they travel in the action-log protocol, plus
// kVtString (0x100) for a single-byte string. Only the types below are ever held by TVariant.
inline constexpr uint16_t kVtEmpty = 0;
inline constexpr uint16_t kVtNull = 1;
inline constexpr uint16_t kVtSmallint = 2;  // i16
inline constexpr uint16_t kVtInteger = 3;   // i32
inline constexpr uint16_t kVtSingle = 4;    // float
inline constexpr uint16_t kVtDouble = 5;
inline constexpr uint16_t kVtCurrency = 6;  // i64 scaled by 10000
inline constexpr uint16_t kVtDate = 7;      // double, days since 1899-12-30
inline constexpr uint16_t kVtOleStr = 8;    // wide string on the wire; UTF-8 in memory
inline constexpr uint16_t kVtDispatch = 9;
inline constexpr uint16_t kVtError = 10;    // i32 status code
inline constexpr uint16_t kVtBoolean = 11;  // i16: -1 true, 0 false
inline constexpr uint16_t kVtVariant = 12;  // array elements only
inline constexpr uint16_t kVtUnknown = 13;
inline constexpr uint16_t kVtShortInt = 16;
inline constexpr uint16_t kVtByte = 17;
inline constexpr uint16_t kVtWord = 18;
inline constexpr uint16_t kVtLongWord = 19;
inline constexpr uint16_t kVtInt64 = 20;
inline constexpr uint16_t kVtString = 0x100;  // single-byte string (UTF-8 in this program)
inline constexpr uint16_t kVtTypeMask = 0x0FFF;
inline constexpr uint16_t kVtArray = 0x2000;
inline constexpr uint16_t kVtByRef = 0x4000;

namespace variant_detail {
inline constexpr uint8_t kValueSizes[21] = {0, 0, 2, 4, 4, 8, 8, 8, 0, 0, 4,
                                            2, 0, 0, 0, 0, 0, 1, 2, 4, 8};
}  // namespace variant_detail

// Bytes of the value of a fixed-size scalar type (2..7, 10, 11, 17..20); 0 for any other type.
inline size_t VarTypeValueSize(uint16_t type) {
  return type < sizeof(variant_detail::kValueSizes) ? variant_detail::kValueSizes[type] : 0;
}
// Element types whose array storage travels as one raw block: 2..7, 11 and 17..20.
bool IsRawBlockElementType(uint16_t element_type);
// Element types an array may have: the raw-block types, 8 (strings), 10 and 12 (variants).
bool IsArrayElementType(uint16_t element_type);

// One dimension of an array: element count and lower bound (the high bound is low + count - 1).
struct TVarArrayBound {
  uint32_t count = 0;
  int32_t low = 0;
  int64_t High() const { return static_cast<int64_t>(low) + count - 1; }
  bool operator==(const TVarArrayBound&) const = default;
};

class TSafeArray;

// Memory for the short strings of a decoded array, so that a large reply does not make one heap
// block per string. Released (and wiped) with the last array that refers to it; strings that
// leave an array are copied out of it.
class TVariantStringArena {
 public:
  TVariantStringArena() = default;
  ~TVariantStringArena();
  TVariantStringArena(const TVariantStringArena&) = delete;
  TVariantStringArena& operator=(const TVariantStringArena&) = delete;
  // Room for `size` bytes, aligned for 32-bit values.
  void* Allocate(size_t size) {
    size = (size + 3) & ~size_t{3};
    if (!blocks_.empty() && blocks_.back().size - blocks_.back().used >= size) {
      Block& block = blocks_.back();
      void* p = block.data.get() + block.used;
      block.used += size;
      return p;
    }
    return AllocateInNewBlock(size);
  }

 private:
  void* AllocateInNewBlock(size_t size);
  // Blocks start small (most replies are small) and double up to the largest size.
  static constexpr size_t kFirstBlockSize = 1024;
  static constexpr size_t kLargestBlockSize = 256 * 1024;
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t size;
    size_t used;
  };
  std::vector<Block> blocks_;
};

// A variant value of the protocol. Strings (types 8 and 0x100) hold UTF-8 bytes; arrays own
// their elements. Copies are deep. Conversions follow the usual Automation rules where they are
// needed by the client (numbers between each other and to text); anything else raises EngError
// "Invalid variant type conversion.".
class TVariant {
 public:
  TVariant() noexcept : type_(kVtEmpty), in_arena_(false), bits_(0) {}
  TVariant(const TVariant& other);
  TVariant(TVariant&& other) noexcept
      : type_(other.type_), in_arena_(other.in_arena_), bits_(other.bits_) {
    other.type_ = kVtEmpty;
    other.in_arena_ = false;
    other.bits_ = 0;
  }
  TVariant& operator=(const TVariant& other);
  TVariant& operator=(TVariant&& other) noexcept {
    if (this != &other) {
      Release();
      type_ = other.type_;
      in_arena_ = other.in_arena_;
      bits_ = other.bits_;
      other.type_ = kVtEmpty;
      other.in_arena_ = false;
      other.bits_ = 0;
    }
    return *this;
  }
  ~TVariant() {
    if (OwnsHeap()) {
      ReleaseHeap();
    }
  }

  static TVariant Null();
  static TVariant Smallint(int16_t value);
  static TVariant Integer(int32_t value);
  static TVariant Single(float value);
  static TVariant Double(double value);
  // Currency in units of 1/10000.
  static TVariant Currency(int64_t scaled);
  static TVariant Date(double value);
  static TVariant ErrorCode(int32_t value);
  static TVariant Boolean(bool value);
  static TVariant Byte(uint8_t value);
  static TVariant Word(uint16_t value);
  static TVariant LongWord(uint32_t value);
  static TVariant Int64(int64_t value);
  // Type 8: the program's ordinary text value.
  static TVariant OleStr(std::string_view utf8);
  // Type 0x100: a single-byte string.
  static TVariant String(std::string_view bytes);
  // An array of the element type with the given dimensions (leftmost first), every element
  // zero, empty text or empty variant. Throws EngError for a type that cannot be an element.
  static TVariant Array(uint16_t element_type, std::vector<TVarArrayBound> bounds);
  static TVariant Array(TSafeArray array);
  // A one-dimensional array of variants indexed from 0.
  static TVariant ArrayOf(std::initializer_list<TVariant> items);
  static TVariant ArrayOf(std::vector<TVariant> items);
  // A one-dimensional byte array (type 0x2011) indexed from 0.
  static TVariant ByteArray(std::span<const uint8_t> bytes);

  uint16_t Type() const { return type_; }
  bool IsEmpty() const { return type_ == kVtEmpty; }
  bool IsNull() const { return type_ == kVtNull; }
  bool IsArray() const { return (type_ & kVtArray) != 0; }
  bool IsString() const { return type_ == kVtOleStr || type_ == kVtString; }
  bool IsNumeric() const;

  // The text of a string variant without a copy; empty for other types.
  std::string_view StringView() const;
  TSafeArray& ArrayRef();
  const TSafeArray& ArrayRef() const;

  // Conversions. Empty converts to 0 and ""; Null to "" only.
  int64_t AsInt64() const;
  int32_t AsInteger() const;
  double AsDouble() const;
  bool AsBool() const;
  std::string AsString() const;
  // This value converted to a scalar type (or returned as it is for kVtVariant).
  TVariant ConvertTo(uint16_t type) const;

  // The raw value bits of a fixed-size scalar (little-endian layout of the value in memory).
  uint64_t RawBits() const { return bits_; }
  // Throws EngError "Invalid variant type conversion." for a type that is no fixed-size scalar.
  static TVariant FromRawBits(uint16_t type, uint64_t bits) {
    const size_t size = VarTypeValueSize(type);
    if (size == 0) {
      ThrowConversion();
    }
    TVariant v;
    v.type_ = type;
    v.bits_ = size < 8 ? bits & ((uint64_t{1} << (size * 8)) - 1) : bits;
    return v;
  }
  // For the protocol reader: a string of `size` bytes (type 8 or 0x100) whose bytes live in the
  // arena; `data` receives where to put them. Only an element of an array that shares the
  // arena may be made so.
  static TVariant ArenaString(TVariantStringArena& arena, uint16_t type, size_t size, char** data) {
    if ((type != kVtOleStr && type != kVtString) || size > UINT32_MAX) {
      ThrowConversion();
    }
    auto* block =
        new (arena.Allocate(sizeof(StringBlock) + size)) StringBlock{static_cast<uint32_t>(size)};
    *data = block->Data();
    TVariant v;
    v.string_ = block;
    v.type_ = type;
    v.in_arena_ = true;
    return v;
  }

  bool operator==(const TVariant& other) const;

 private:
  friend class TSafeArray;
  // A string's bytes behind a 32-bit length, on the heap or in an arena.
  struct StringBlock {
    uint32_t size;
    char* Data() { return reinterpret_cast<char*>(this + 1); }
    static StringBlock* Make(std::string_view bytes);
    static void Free(StringBlock* block) noexcept;
  };
  [[noreturn]] static void ThrowConversion();
  // Arrays and strings of their own heap memory; everything else is plain bits.
  bool OwnsHeap() const noexcept {
    return (type_ & kVtArray) != 0 || ((type_ == kVtOleStr || type_ == kVtString) && !in_arena_);
  }
  void Release() noexcept {
    if (OwnsHeap()) {
      ReleaseHeap();
    }
    type_ = kVtEmpty;
    in_arena_ = false;
    bits_ = 0;
  }
  void ReleaseHeap() noexcept;
  void CopyFrom(const TVariant& other);

  uint16_t type_;
  bool in_arena_ = false;  // a string whose bytes belong to an arena, not to this value
  union {
    uint64_t bits_;
    StringBlock* string_;
    TSafeArray* array_;
  };
};

// The array of a variant: OLE safe-array layout, elements stored with the leftmost index
// running fastest (the element [i, j] of a 2-D array lies at (i - low0) + (j - low1) * count0).
class TSafeArray {
 public:
  TSafeArray(uint16_t element_type, std::vector<TVarArrayBound> bounds);
  // An array over storage made elsewhere (the protocol reader fills it as bytes arrive). The
  // storage must hold exactly the element count: raw bytes for raw-block types, else variants
  // of the element type (any variant for kVtVariant).
  static TSafeArray FromRaw(uint16_t element_type, std::vector<TVarArrayBound> bounds,
                            std::vector<uint8_t> raw);
  static TSafeArray FromItems(uint16_t element_type, std::vector<TVarArrayBound> bounds,
                              std::vector<TVariant> items);
  // Element count of these dimensions; throws EngError when the product overflows size_t or a
  // high bound overflows 32 bits.
  static size_t CountOf(std::span<const TVarArrayBound> bounds);

  uint16_t ElementType() const { return element_type_; }
  size_t DimCount() const { return bounds_.size(); }
  const std::vector<TVarArrayBound>& Bounds() const { return bounds_; }
  int32_t LowBound(size_t dim) const;
  int64_t HighBound(size_t dim) const;
  size_t ElementCount() const { return count_; }
  bool IsRawBlock() const { return raw_size_ != 0; }
  // Bytes per element of a raw-block array, 0 otherwise.
  size_t RawElementSize() const { return raw_size_; }

  // Position in storage of the element at these indices (one per dimension, leftmost first).
  // Throws EngError "Variant array index out of bounds." when one is outside its bounds.
  size_t FlatIndex(std::span<const int32_t> indices) const;

  TVariant Get(std::span<const int32_t> indices) const { return GetFlat(FlatIndex(indices)); }
  TVariant Get(std::initializer_list<int32_t> indices) const {
    return Get(std::span<const int32_t>(indices.begin(), indices.size()));
  }
  // Stores the value converted to the element type.
  void Set(std::span<const int32_t> indices, const TVariant& value) {
    SetFlat(FlatIndex(indices), value);
  }
  void Set(std::initializer_list<int32_t> indices, const TVariant& value) {
    Set(std::span<const int32_t>(indices.begin(), indices.size()), value);
  }

  TVariant GetFlat(size_t index) const;
  void SetFlat(size_t index, const TVariant& value);
  void SetFlat(size_t index, TVariant&& value);
  // Element of a non-raw array by storage position, without a copy.
  const TVariant& Item(size_t index) const;
  // Storage of a raw-block array.
  std::span<uint8_t> RawBytes() { return raw_; }
  std::span<const uint8_t> RawBytes() const { return raw_; }

  bool operator==(const TSafeArray& other) const;

  // For the protocol reader: keeps the arena of the array's strings alive.
  void ShareArena(std::shared_ptr<TVariantStringArena> arena) { arena_ = std::move(arena); }
  // For the protocol reader: an array of a non-raw element type without elements yet; they
  // are appended in storage order, each of the element type (any for kVtVariant), until there
  // are ElementCount() of them. Room for `reserve` is made at once.
  static TSafeArray ForAppending(uint16_t element_type, std::vector<TVarArrayBound> bounds,
                                 size_t reserve);
  void Append(TVariant&& item) { items_.PushBack(std::move(item)); }
  // The same, for the element that `make` returns, made in its place.
  template <typename Make>
  const TVariant& AppendMade(Make&& make) {
    return items_.EmplaceBack(make);
  }

 private:
  // The elements of a non-raw array. It knows whether any of them owns memory of its own: a
  // large decoded table (numbers and strings in its arena) is then freed without a pass over
  // its elements.
  class Items {
   public:
    Items() = default;
    Items(const Items& other);
    Items& operator=(const Items& other);
    Items(Items&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          owns_heap_(std::exchange(other.owns_heap_, false)) {}
    Items& operator=(Items&& other) noexcept;
    ~Items() { Release(); }

    size_t size() const { return size_; }
    const TVariant& operator[](size_t index) const { return data_[index]; }
    void Reserve(size_t capacity);
    void PushBack(TVariant&& item) {
      if (size_ == capacity_) {
        Reserve(capacity_ < 8 ? 8 : capacity_ * 2);
      }
      owns_heap_ = owns_heap_ || item.OwnsHeap();
      new (data_ + size_) TVariant(std::move(item));
      ++size_;
    }
    template <typename Make>
    TVariant& EmplaceBack(Make& make) {
      if (size_ == capacity_) {
        Reserve(capacity_ < 8 ? 8 : capacity_ * 2);
      }
      TVariant* item = new (data_ + size_) TVariant(make());
      ++size_;
      owns_heap_ = owns_heap_ || item->OwnsHeap();
      return *item;
    }
    // Stores into a slot (the caller keeps the type rules).
    void Set(size_t index, TVariant&& item) {
      owns_heap_ = owns_heap_ || item.OwnsHeap();
      data_[index] = std::move(item);
    }
    bool operator==(const Items& other) const;

   private:
    void Release() noexcept;
    TVariant* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool owns_heap_ = false;
  };

  TSafeArray() = default;
  uint16_t element_type_ = kVtVariant;
  std::vector<TVarArrayBound> bounds_;
  size_t count_ = 0;
  size_t raw_size_ = 0;
  std::vector<uint8_t> raw_;
  Items items_;
  std::shared_ptr<TVariantStringArena> arena_;
};

}  // namespace pelorin
