/*
 * Implements a tagged value that holds a number, string, array or nothing, and the
 * multi-dimensional array type it can own. Scalars sit as raw bits in one 64-bit word with the
 * unused bytes zero, which lets equality and array storage work on plain bits. Strings and arrays
 * are separate allocations that each copy duplicates. Conversions funnel through AsInt64, AsDouble
 * and AsString, and ConvertTo builds on those with range checks. Arrays keep fixed-size elements
 * packed in one byte block and other elements as a list of variants; raw_size_ being non-zero
 * marks the packed form. Failures surface as EngError, or std::bad_alloc for sizes that cannot be
 * allocated.
 */
#include "logclient/variant.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "crypto/secure_wipe.h"
#include "logclient/errors.h"

namespace pelorin {

namespace {

[[noreturn]] void ThrowConversion() { throw EngError("Invalid variant type conversion."); }

// Booleans and error codes count as integral too: AsInt64 reads them from their stored bits, and
// ConvertTo accepts these types as integer targets.
bool IsIntegralType(uint16_t type) {
  switch (type) {
    case kVtSmallint:
    case kVtInteger:
    case kVtError:
    case kVtBoolean:
    case kVtByte:
    case kVtWord:
    case kVtLongWord:
    case kVtInt64:
      return true;
    default:
      return false;
  }
}

// Currency is included although it is stored as a scaled integer, so a caller that wants to read a
// real floating value has to exclude it, as AsBool does.
bool IsFloatType(uint16_t type) {
  return type == kVtSingle || type == kVtDouble || type == kVtDate || type == kVtCurrency;
}

// Takes the first sizeof(T) bytes of the word, undoing AsBits. Going through memcpy avoids the
// aliasing rules that a pointer cast would break.
template <typename T>
T BitsAs(uint64_t bits) {
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

template <typename T>
uint64_t AsBits(T value) {
  // Starting from zero keeps the bytes beyond T clear, so a Smallint of -1 becomes 0xFFFF and not
  // a sign-extended word. TVariant's operator== compares the whole word and relies on this.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(T));
  return bits;
}

// Rounds 2.5 to 2 and 3.5 to 4, and raises a conversion error when the result does not fit.
int64_t RoundToInt64(double value) {
  // Automation rounds half to even, which is nearbyint in the default rounding mode.
  const double rounded = std::nearbyint(value);
  // The upper bound is exclusive because 2^63 itself is a double but does not fit in int64_t. The
  // test is written as a negation so that NaN, for which both comparisons are false, is rejected
  // as well.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    ThrowConversion();
  }
  return static_cast<int64_t>(rounded);
}

// Succeeds only when the whole text is one decimal integer, and leaves `value` untouched
// otherwise. strtoll would skip leading blanks, hence the check up front; trailing characters and
// embedded zero bytes make `end` stop short, and overflow sets errno.
bool ParseInteger(std::string_view text, int64_t& value) {
  const std::string s(text);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size()) {
    return false;
  }
  value = v;
  return true;
}

// Same contract as ParseInteger, for floating text such as "2.5" or "1e3". strtod also accepts
// words for infinity and NaN, which the isfinite test turns away.
bool ParseDouble(std::string_view text, double& value) {
  const std::string s(text);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) {
    return false;
  }
  value = v;
  return true;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3". The price is that the text
// need not convert back to exactly the same double.
std::string FloatText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.15g", value);
  return buffer;
}

}  // namespace

// Tells which element types are stored packed in a byte block. The ranges depend on the numeric
// order of the type constants, so a constant added inside one of them becomes a packed type here.
bool IsRawBlockElementType(uint16_t element_type) {
  return (element_type >= kVtSmallint && element_type <= kVtDate) || element_type == kVtBoolean ||
         (element_type >= kVtByte && element_type <= kVtInt64);
}

// Strings, error codes and nested variants are the element types held as TVariant items. kVtString
// is not accepted as an element type; text elements have to be kVtOleStr.
bool IsArrayElementType(uint16_t element_type) {
  return IsRawBlockElementType(element_type) || element_type == kVtOleStr ||
         element_type == kVtError || element_type == kVtVariant;
}

// Heap strings are wiped when released, because call arguments may carry password digests.
TVariant::StringBlock* TVariant::StringBlock::Make(std::string_view bytes) {
  // The length is kept in 32 bits, so a longer string is refused before it could be truncated.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::bad_alloc();
  }
  // Header and characters share one allocation, so Free needs a single delete. No terminator is
  // added; the length in the header is the only end mark.
  void* memory = ::operator new(sizeof(StringBlock) + bytes.size());
  auto* block = new (memory) StringBlock{static_cast<uint32_t>(bytes.size())};
  if (!bytes.empty()) {
    std::memcpy(block->Data(), bytes.data(), bytes.size());
  }
  return block;
}

void TVariant::StringBlock::Free(StringBlock* block) noexcept {
  SecureZero(block->Data(), block->size);
  ::operator delete(block);
}

// Within TVariant's own members the name finds this function; the free one above serves the
// file-local helpers.
void TVariant::ThrowConversion() { throw EngError("Invalid variant type conversion."); }

TVariantStringArena::~TVariantStringArena() {
  for (Block& block : blocks_) {
    // Just the part handed out can hold string data, so the wipe stops at `used`.
    SecureZero(block.data.get(), block.used);
  }
}

// Starts a block and places the request at its beginning. Block sizes double up to
// kLargestBlockSize to keep the number of allocations low, while a request larger than that gets a
// block of exactly its own size.
void* TVariantStringArena::AllocateInNewBlock(size_t size) {
  const size_t next =
      blocks_.empty() ? kFirstBlockSize : std::min(blocks_.back().size * 2, kLargestBlockSize);
  const size_t block_size = std::max(size, next);
  blocks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(block_size), block_size, 0});
  Block& block = blocks_.back();
  void* p = block.data.get() + block.used;
  block.used += size;
  return p;
}

TVariant::TVariant(const TVariant& other) : type_(kVtEmpty), in_arena_(false), bits_(0) {
  CopyFrom(other);
}

TVariant& TVariant::operator=(const TVariant& other) {
  if (this != &other) {
    // Copying first means that a failed allocation leaves the target with its old value; the move
    // then takes over the finished copy.
    TVariant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Treats everything that is not an array as a heap string, so it may be called only for a variant
// that owns an array or a heap string block.
void TVariant::ReleaseHeap() noexcept {
  if (IsArray()) {
    delete array_;
  } else {
    StringBlock::Free(string_);
  }
}

// Expects a target that owns nothing, because it overwrites the stored value without releasing it.
// A copied string gets a heap block of its own, wherever the source's characters live. The type is
// set last, after the allocations that can throw.
void TVariant::CopyFrom(const TVariant& other) {
  if (other.IsArray()) {
    array_ = new TSafeArray(*other.array_);
  } else if (other.IsString()) {
    string_ = StringBlock::Make(other.StringView());
  } else {
    bits_ = other.bits_;
  }
  type_ = other.type_;
}

TVariant TVariant::Null() {
  TVariant v;
  v.type_ = kVtNull;
  return v;
}
TVariant TVariant::Smallint(int16_t value) { return FromRawBits(kVtSmallint, AsBits(value)); }
TVariant TVariant::Integer(int32_t value) { return FromRawBits(kVtInteger, AsBits(value)); }
TVariant TVariant::Single(float value) { return FromRawBits(kVtSingle, AsBits(value)); }
TVariant TVariant::Double(double value) { return FromRawBits(kVtDouble, AsBits(value)); }
// Takes the amount multiplied by 10000: 12345 stands for 1.2345.
TVariant TVariant::Currency(int64_t scaled) { return FromRawBits(kVtCurrency, AsBits(scaled)); }
TVariant TVariant::Date(double value) { return FromRawBits(kVtDate, AsBits(value)); }
TVariant TVariant::ErrorCode(int32_t value) { return FromRawBits(kVtError, AsBits(value)); }
// True is stored as -1 in 16 bits, so AsInt64 on a true value returns -1, not 1.
TVariant TVariant::Boolean(bool value) {
  return FromRawBits(kVtBoolean, AsBits<int16_t>(value ? -1 : 0));
}
TVariant TVariant::Byte(uint8_t value) { return FromRawBits(kVtByte, value); }
TVariant TVariant::Word(uint16_t value) { return FromRawBits(kVtWord, value); }
TVariant TVariant::LongWord(uint32_t value) { return FromRawBits(kVtLongWord, value); }
TVariant TVariant::Int64(int64_t value) { return FromRawBits(kVtInt64, AsBits(value)); }

TVariant TVariant::OleStr(std::string_view utf8) {
  TVariant v;
  v.string_ = StringBlock::Make(utf8);
  // Set after the allocation: if Make throws, `v` is still empty and its destructor has nothing to
  // release.
  v.type_ = kVtOleStr;
  return v;
}

TVariant TVariant::String(std::string_view bytes) {
  TVariant v;
  v.string_ = StringBlock::Make(bytes);
  v.type_ = kVtString;
  return v;
}

TVariant TVariant::Array(uint16_t element_type, std::vector<TVarArrayBound> bounds) {
  return Array(TSafeArray(element_type, std::move(bounds)));
}

TVariant TVariant::Array(TSafeArray array) {
  TVariant v;
  // Read before the array is moved from on the next line.
  const uint16_t type = kVtArray | array.ElementType();
  v.array_ = new TSafeArray(std::move(array));
  v.type_ = type;
  return v;
}

TVariant TVariant::ArrayOf(std::initializer_list<TVariant> items) {
  return ArrayOf(std::vector<TVariant>(items));
}

TVariant TVariant::ArrayOf(std::vector<TVariant> items) {
  // A bound counts its elements in 32 bits, so a larger size would be cut off by the cast below.
  if (items.size() > std::numeric_limits<uint32_t>::max()) {
    throw EngError("Variant array too large.");
  }
  TVarArrayBound bound{static_cast<uint32_t>(items.size()), 0};
  return Array(TSafeArray::FromItems(kVtVariant, {bound}, std::move(items)));
}

TVariant TVariant::ByteArray(std::span<const uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    throw EngError("Variant array too large.");
  }
  TVarArrayBound bound{static_cast<uint32_t>(bytes.size()), 0};
  return Array(
      TSafeArray::FromRaw(kVtByte, {bound}, std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

bool TVariant::IsNumeric() const { return IsIntegralType(type_) || IsFloatType(type_); }

// The view points into the variant's own block, so it must not outlive the string held there.
// Types other than strings give an empty view instead of an error.
std::string_view TVariant::StringView() const {
  if (!IsString()) {
    return {};
  }
  return {string_->Data(), string_->size};
}

TSafeArray& TVariant::ArrayRef() {
  if (!IsArray()) {
    throw EngError("Variant is not an array.");
  }
  return *array_;
}

const TSafeArray& TVariant::ArrayRef() const {
  if (!IsArray()) {
    throw EngError("Variant is not an array.");
  }
  return *array_;
}

// The common path for integer conversions. Empty counts as 0, while null and arrays end in a
// conversion error.
int64_t TVariant::AsInt64() const {
  switch (type_) {
    case kVtEmpty:
      return 0;
    case kVtSmallint:
    case kVtBoolean:
      return BitsAs<int16_t>(bits_);
    case kVtInteger:
    case kVtError:
      return BitsAs<int32_t>(bits_);
    case kVtByte:
    case kVtWord:
    case kVtLongWord:
      // The unsigned types are stored zero-extended, so the word already is the value.
      return static_cast<int64_t>(bits_);
    case kVtInt64:
      return BitsAs<int64_t>(bits_);
    case kVtSingle:
      return RoundToInt64(BitsAs<float>(bits_));
    case kVtDouble:
    case kVtDate:
      return RoundToInt64(BitsAs<double>(bits_));
    case kVtCurrency: {
      const int64_t scaled = BitsAs<int64_t>(bits_);
      int64_t q = scaled / 10000;
      // The remainder has the sign of the dividend, so negative amounts need their own branch.
      // 25000 (2.5) gives q = 2, r = 5000 and stays 2; 35000 gives 4; -15000 gives q = -1, r =
      // -5000 and, q being odd, becomes -2.
      const int64_t r = scaled % 10000;
      // Half to even, like every other rounding of variants.
      if (r > 5000 || (r == 5000 && (q & 1) != 0)) {
        ++q;
      } else if (r < -5000 || (r == -5000 && (q & 1) != 0)) {
        --q;
      }
      return q;
    }
    case kVtOleStr:
    case kVtString: {
      int64_t value = 0;
      // Integers are tried first because a double would lose digits above 2^53. Text such as "2.5"
      // or "1e3" fails here and takes the route through ParseDouble, giving 2 and 1000.
      if (ParseInteger(StringView(), value)) {
        return value;
      }
      double d = 0;
      if (ParseDouble(StringView(), d)) {
        return RoundToInt64(d);
      }
      ThrowConversion();
    }
    default:
      ThrowConversion();
  }
}

// Narrows AsInt64 with a range check. A LongWord is the exception: 4294967295 comes back as -1,
// where ConvertTo(kVtInteger) would raise an error for the same value.
int32_t TVariant::AsInteger() const {
  const int64_t value = AsInt64();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    // Unsigned 32-bit values keep their bits, as a 32-bit integer conversion does.
    if (type_ == kVtLongWord) {
      return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    ThrowConversion();
  }
  return static_cast<int32_t>(value);
}

double TVariant::AsDouble() const {
  switch (type_) {
    case kVtSingle:
      return BitsAs<float>(bits_);
    case kVtDouble:
    case kVtDate:
      return BitsAs<double>(bits_);
    case kVtCurrency:
      return static_cast<double>(BitsAs<int64_t>(bits_)) / 10000.0;
    case kVtOleStr:
    case kVtString: {
      double d = 0;
      if (ParseDouble(StringView(), d)) {
        return d;
      }
      ThrowConversion();
    }
    default:
      // Integral types and empty go through AsInt64, and null and arrays raise its error. Int64
      // values beyond 2^53 may be rounded to the nearest double.
      return static_cast<double>(AsInt64());
  }
}

// The words are matched in three spellings only. Other strings fall through to AsInt64, so "1" is
// true and "yes" raises a conversion error.
bool TVariant::AsBool() const {
  if (IsString()) {
    const std::string_view s = StringView();
    if (s == "True" || s == "true" || s == "TRUE") {
      return true;
    }
    if (s == "False" || s == "false" || s == "FALSE") {
      return false;
    }
  }
  // Tested without rounding, so a Double of 0.4 is true; AsInt64 would round it to 0 first.
  if (IsFloatType(type_) && type_ != kVtCurrency) {
    return AsDouble() != 0;
  }
  return AsInt64() != 0;
}

// Unlike the numeric conversions, null is accepted here and gives an empty string. Arrays raise
// the conversion error.
std::string TVariant::AsString() const {
  switch (type_) {
    case kVtEmpty:
    case kVtNull:
      return {};
    case kVtOleStr:
    case kVtString:
      return std::string(StringView());
    case kVtBoolean:
      return BitsAs<int16_t>(bits_) != 0 ? "True" : "False";
    case kVtSingle:
    case kVtDouble:
    case kVtDate:
      return FloatText(AsDouble());
    case kVtCurrency: {
      const int64_t scaled = BitsAs<int64_t>(bits_);
      // Negating in unsigned arithmetic also works for the lowest int64_t, whose positive
      // counterpart does not fit in the signed type.
      const uint64_t magnitude =
          scaled < 0 ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
      std::string text = std::to_string(magnitude / 10000);
      uint64_t fraction = magnitude % 10000;
      if (fraction != 0) {
        // Adding 10000 and dropping the leading 1 keeps the zeros after the point. For 10005 the
        // fraction 5 becomes "10005", then "0005", and the text is "1.0005"; for 12050 it is
        // "2050", trimmed to "205", giving "1.205". The trimming loop stops because the fraction
        // is not zero.
        std::string digits = std::to_string(fraction + 10000).substr(1);
        while (digits.back() == '0') {
          digits.pop_back();
        }
        text += "." + digits;
      }
      // The sign is added at the end because the whole part alone would lose it: -5000 has whole
      // part 0 and must read "-0.5".
      return scaled < 0 ? "-" + text : text;
    }
    default:
      if (IsIntegralType(type_)) {
        return std::to_string(AsInt64());
      }
      ThrowConversion();
  }
}

// Returns a converted copy and leaves this variant as it is. An array converts only to its own
// type or to kVtVariant, which means no conversion. Targets outside the cases below, array types
// included, raise the conversion error.
TVariant TVariant::ConvertTo(uint16_t type) const {
  if (type == kVtVariant || type == type_) {
    return *this;
  }
  if (IsArray()) {
    ThrowConversion();
  }
  switch (type) {
    case kVtEmpty:
      return TVariant();
    case kVtNull:
      return Null();
    case kVtOleStr:
      return OleStr(AsString());
    case kVtString:
      return String(AsString());
    case kVtSingle:
      return Single(static_cast<float>(AsDouble()));
    case kVtDouble:
      return Double(AsDouble());
    case kVtDate:
      return Date(AsDouble());
    case kVtCurrency: {
      // Scales by way of a double, so 2.5 becomes 25000. The negated range test rejects NaN along
      // with amounts too large for the scaled integer.
      const double scaled = std::nearbyint(AsDouble() * 10000.0);
      if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) {
        ThrowConversion();
      }
      return Currency(static_cast<int64_t>(scaled));
    }
    case kVtBoolean:
      return Boolean(AsBool());
    default:
      break;
  }
  if (!IsIntegralType(type)) {
    ThrowConversion();
  }
  if (type_ == kVtNull) {
    ThrowConversion();
  }
  // Integer targets are range-checked against this value, never wrapped: 70000 does not convert to
  // Word, and neither does a true Boolean, whose value is -1.
  const int64_t value = AsInt64();
  const auto in_range = [value](int64_t low, int64_t high) {
    return value >= low && value <= high;
  };
  switch (type) {
    case kVtSmallint:
      if (!in_range(INT16_MIN, INT16_MAX)) ThrowConversion();
      return Smallint(static_cast<int16_t>(value));
    case kVtInteger:
      if (!in_range(INT32_MIN, INT32_MAX)) ThrowConversion();
      return Integer(static_cast<int32_t>(value));
    case kVtError:
      if (!in_range(INT32_MIN, INT32_MAX)) ThrowConversion();
      return ErrorCode(static_cast<int32_t>(value));
    case kVtByte:
      if (!in_range(0, UINT8_MAX)) ThrowConversion();
      return Byte(static_cast<uint8_t>(value));
    case kVtWord:
      if (!in_range(0, UINT16_MAX)) ThrowConversion();
      return Word(static_cast<uint16_t>(value));
    case kVtLongWord:
      if (!in_range(0, UINT32_MAX)) ThrowConversion();
      return LongWord(static_cast<uint32_t>(value));
    default:
      // kVtInt64 is the one integral type left at this point, and it needs no range check.
      return Int64(value);
  }
}

// No conversion takes place: an Integer 1 and an Int64 1 differ. Floating values compare by their
// bits, so 0.0 and -0.0 are unequal while a NaN equals one with the same bits.
bool TVariant::operator==(const TVariant& other) const {
  if (type_ != other.type_) {
    return false;
  }
  if (IsArray()) {
    return *array_ == *other.array_;
  }
  if (IsString()) {
    return StringView() == other.StringView();
  }
  return bits_ == other.bits_;
}

// ---------------------------------------------------------------------------------------------

size_t TSafeArray::CountOf(std::span<const TVarArrayBound> bounds) {
  // The product starts at 1, so an empty list of bounds would count as one element; the callers
  // refuse empty bounds themselves. A dimension of length 0 makes the total 0.
  size_t count = 1;
  for (const TVarArrayBound& b : bounds) {
    if (b.High() > std::numeric_limits<int32_t>::max()) {
      throw EngError("Variant array bounds out of range.");
    }
    // Dividing the limit tests for overflow before the multiplication happens, and the zero test
    // protects the division.
    if (b.count != 0 && count > std::numeric_limits<size_t>::max() / b.count) {
      throw EngError("Variant array too large.");
    }
    count *= b.count;
  }
  return count;
}

// Builds an array with its elements filled in: zero bytes for packed types, otherwise a blank item
// for each element.
TSafeArray::TSafeArray(uint16_t element_type, std::vector<TVarArrayBound> bounds)
    : element_type_(element_type), bounds_(std::move(bounds)) {
  if (!IsArrayElementType(element_type_)) {
    throw EngError("Unsupported variant array element type: " + std::to_string(element_type_) +
                   ".");
  }
  if (bounds_.empty()) {
    throw EngError("Variant array without dimensions.");
  }
  count_ = CountOf(bounds_);
  if (IsRawBlockElementType(element_type_)) {
    raw_size_ = VarTypeValueSize(element_type_);
    if (count_ > std::numeric_limits<size_t>::max() / raw_size_) {
      throw EngError("Variant array too large.");
    }
    raw_.assign(count_ * raw_size_, 0);
  } else {
    // The blank has the array's own element type, so that FromItems' rule, each item matching a
    // non-variant element type, also holds for a new array. Variant arrays start with empty items.
    const TVariant blank = element_type_ == kVtOleStr
                               ? TVariant::OleStr("")
                               : (element_type_ == kVtError ? TVariant::ErrorCode(0) : TVariant());
    items_.Reserve(count_);
    for (size_t i = 0; i < count_; ++i) {
      items_.PushBack(TVariant(blank));
    }
  }
}

TSafeArray TSafeArray::FromRaw(uint16_t element_type, std::vector<TVarArrayBound> bounds,
                               std::vector<uint8_t> raw) {
  if (!IsRawBlockElementType(element_type) || bounds.empty()) {
    throw EngError("Invalid variant array.");
  }
  TSafeArray a;
  a.element_type_ = element_type;
  // Counted before the bounds are moved away on the next line.
  a.count_ = CountOf(bounds);
  a.bounds_ = std::move(bounds);
  a.raw_size_ = VarTypeValueSize(element_type);
  // The block must fit exactly: three 4-byte elements need 12 bytes. The division comes first, so
  // the product in the second test cannot overflow.
  if (a.count_ > raw.size() / a.raw_size_ || raw.size() != a.count_ * a.raw_size_) {
    throw EngError("Invalid variant array.");
  }
  a.raw_ = std::move(raw);
  return a;
}

TSafeArray TSafeArray::FromItems(uint16_t element_type, std::vector<TVarArrayBound> bounds,
                                 std::vector<TVariant> items) {
  if (!IsArrayElementType(element_type) || IsRawBlockElementType(element_type) || bounds.empty()) {
    throw EngError("Invalid variant array.");
  }
  TSafeArray a;
  a.element_type_ = element_type;
  a.count_ = CountOf(bounds);
  a.bounds_ = std::move(bounds);
  if (items.size() != a.count_) {
    throw EngError("Invalid variant array.");
  }
  // Arrays of variants may mix types; string and error arrays may not, because other code takes
  // the item's type from the array.
  if (element_type != kVtVariant) {
    for (const TVariant& item : items) {
      if (item.Type() != element_type) {
        throw EngError("Invalid variant array.");
      }
    }
  }
  a.items_.Reserve(items.size());
  for (TVariant& item : items) {
    a.items_.PushBack(std::move(item));
  }
  return a;
}

// Sets the shape now and leaves the items to be appended. count_ already has the full number, and
// the index checks in GetFlat, Item and SetFlat test against it, so elements must not be accessed
// by index before they have been appended.
TSafeArray TSafeArray::ForAppending(uint16_t element_type, std::vector<TVarArrayBound> bounds,
                                    size_t reserve) {
  if (!IsArrayElementType(element_type) || IsRawBlockElementType(element_type) || bounds.empty()) {
    throw EngError("Invalid variant array.");
  }
  TSafeArray a;
  a.element_type_ = element_type;
  a.count_ = CountOf(bounds);
  a.bounds_ = std::move(bounds);
  // `reserve` is a hint capped by the element count, so the memory taken here need not match a
  // large declared size.
  a.items_.Reserve(std::min(reserve, a.count_));
  return a;
}

TSafeArray::Items::Items(const Items& other) {
  Reserve(other.size_);
  for (size_t i = 0; i < other.size_; ++i) {
    PushBack(TVariant(other.data_[i]));
  }
}

TSafeArray::Items& TSafeArray::Items::operator=(const Items& other) {
  if (this != &other) {
    Items copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Releases its own elements, then takes over the other list's memory and leaves that list empty,
// so the memory has one owner at any time.
TSafeArray::Items& TSafeArray::Items::operator=(Items&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    owns_heap_ = std::exchange(other.owns_heap_, false);
  }
  return *this;
}

// Grows to exactly the capacity asked for and never shrinks. The elements may move to new memory,
// so references and pointers to items do not survive a call that grows the list.
void TSafeArray::Items::Reserve(size_t capacity) {
  if (capacity <= capacity_) {
    return;
  }
  if (capacity > std::numeric_limits<size_t>::max() / sizeof(TVariant)) {
    throw std::bad_alloc();
  }
  auto* data = static_cast<TVariant*>(::operator new(capacity * sizeof(TVariant)));
  // A variant moves by its bits and leaves an empty one behind, which needs no destruction.
  for (size_t i = 0; i < size_; ++i) {
    new (data + i) TVariant(std::move(data_[i]));
  }
  ::operator delete(data_);
  data_ = data;
  capacity_ = capacity;
}

void TSafeArray::Items::Release() noexcept {
  // Elements that own nothing end without their destructors.
  if (owns_heap_) {
    for (size_t i = 0; i < size_; ++i) {
      data_[i].~TVariant();
    }
  }
  ::operator delete(data_);
  // Resetting the fields leaves a valid empty list that can be filled or released again.
  data_ = nullptr;
  size_ = capacity_ = 0;
  owns_heap_ = false;
}

bool TSafeArray::Items::operator==(const Items& other) const {
  if (size_ != other.size_) {
    return false;
  }
  for (size_t i = 0; i < size_; ++i) {
    if (!(data_[i] == other.data_[i])) {
      return false;
    }
  }
  return true;
}

int32_t TSafeArray::LowBound(size_t dim) const {
  if (dim >= bounds_.size()) {
    throw EngError("Variant array index out of bounds.");
  }
  return bounds_[dim].low;
}

int64_t TSafeArray::HighBound(size_t dim) const {
  if (dim >= bounds_.size()) {
    throw EngError("Variant array index out of bounds.");
  }
  return bounds_[dim].High();
}

// Turns one index per dimension into a position in the flat storage, with the first dimension
// varying fastest. For bounds 3 by 4 starting at 0, indices {2, 1} give 2 + 1 * 3 = 5.
size_t TSafeArray::FlatIndex(std::span<const int32_t> indices) const {
  if (indices.size() != bounds_.size()) {
    throw EngError("Variant array index out of bounds.");
  }
  size_t index = 0;
  size_t stride = 1;
  for (size_t d = 0; d < bounds_.size(); ++d) {
    // Subtracting in 64 bits keeps a far-off index or a negative low bound from overflowing before
    // the range check.
    const int64_t offset = static_cast<int64_t>(indices[d]) - bounds_[d].low;
    if (offset < 0 || offset >= static_cast<int64_t>(bounds_[d].count)) {
      throw EngError("Variant array index out of bounds.");
    }
    index += static_cast<size_t>(offset) * stride;
    stride *= bounds_[d].count;
  }
  return index;
}

TVariant TSafeArray::GetFlat(size_t index) const {
  if (index >= count_) {
    throw EngError("Variant array index out of bounds.");
  }
  if (raw_size_ != 0) {
    // Cleared first because narrower elements fill only part of the word, and equality compares
    // all of it.
    uint64_t bits = 0;
    std::memcpy(&bits, raw_.data() + index * raw_size_, raw_size_);
    return TVariant::FromRawBits(element_type_, bits);
  }
  return items_[index];
}

// Returns a reference, so it works only for arrays that hold items. Packed elements have no
// TVariant to refer to and raise the same error as a bad index; GetFlat serves both forms.
const TVariant& TSafeArray::Item(size_t index) const {
  if (index >= count_ || raw_size_ != 0) {
    throw EngError("Variant array index out of bounds.");
  }
  return items_[index];
}

void TSafeArray::SetFlat(size_t index, const TVariant& value) { SetFlat(index, TVariant(value)); }

// Stores a value, converting it to the element type where needed. Conversion finishes before the
// element is written, so a conversion error leaves the old element in place.
void TSafeArray::SetFlat(size_t index, TVariant&& value) {
  if (index >= count_) {
    throw EngError("Variant array index out of bounds.");
  }
  if (raw_size_ != 0) {
    const TVariant converted = value.ConvertTo(element_type_);
    const uint64_t bits = converted.RawBits();
    std::memcpy(raw_.data() + index * raw_size_, &bits, raw_size_);
  } else if (element_type_ == kVtVariant || value.Type() == element_type_) {
    items_.Set(index, std::move(value));
  } else {
    items_.Set(index, value.ConvertTo(element_type_));
  }
}

// Low bounds count as well as lengths, so arrays with equal elements but different starting
// indices are unequal.
bool TSafeArray::operator==(const TSafeArray& other) const {
  return element_type_ == other.element_type_ && bounds_ == other.bounds_ && raw_ == other.raw_ &&
         items_ == other.items_;
}

}  // namespace pelorin
