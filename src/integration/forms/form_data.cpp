#include "integration/forms/form_data.h"

#include <limits>

#include "crypto/exception.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// The writer stores at most this many bytes of each text.
constexpr size_t kMaxTextBytes = 4000;
// The fewest bytes one stored input takes: three texts, the number, two flags, the rectangle,
// the flag and the last text, all texts empty.
constexpr size_t kMinInputBytes = 4 * 3 + 4 + 1 + 1 + 16 + 1 + 4;

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }

void PutText(std::string& out, const std::string& text) {
  size_t length = std::min(text.size(), kMaxTextBytes);
  // A longer text is cut before a character, never inside one (a UTF-8 character has at most
  // three continuation bytes).
  for (int back = 0; length < text.size() && back < 3 &&
                     (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80;
       ++back) {
    --length;
  }
  PutU32(out, static_cast<uint32_t>(length));
  out.append(text, 0, length);
}

void PutRect(std::string& out, const TFormRect& rect) {
  PutU32(out, static_cast<uint32_t>(rect.Left));
  PutU32(out, static_cast<uint32_t>(rect.Top));
  PutU32(out, static_cast<uint32_t>(rect.Right));
  PutU32(out, static_cast<uint32_t>(rect.Bottom));
}

// Reads the serialised form front to back; running past the end is the stream's read error.
class FormReader {
 public:
  explicit FormReader(std::string_view data) : data_(data) {}

  size_t Remaining() const { return data_.size() - at_; }

  uint32_t U32() {
    const std::string_view bytes = Take(4);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
  bool Flag() { return U8() != 0; }
  // A length of 0 or below (as a signed number) is an empty text.
  std::string Text() {
    const int32_t length = I32();
    if (length <= 0) return {};
    return std::string(Take(static_cast<size_t>(length)));
  }
  TFormRect Rect() {
    TFormRect rect;
    rect.Left = I32();
    rect.Top = I32();
    rect.Right = I32();
    rect.Bottom = I32();
    return rect;
  }

 private:
  std::string_view Take(size_t count) {
    if (count > Remaining()) throw Exception("Stream read error.");
    const std::string_view bytes = data_.substr(at_, count);
    at_ += count;
    return bytes;
  }

  std::string_view data_;
  size_t at_ = 0;
};

}  // namespace

TFormData::~TFormData() = default;

TEditFieldInfo& TFormData::AddField() {
  fields_.push_back(std::make_unique<TEditFieldInfo>());
  fields_.back()->Owner = this;
  return *fields_.back();
}

TEditFieldInfo* TFormData::FindFieldByName(std::string_view name) const {
  for (const auto& field : fields_) {
    if (AnsiCompareText(field->Name, name) == 0) return field.get();
  }
  return nullptr;
}

TEditFieldInfo& TFormData::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ").");
  }
  return *fields_[static_cast<size_t>(index)];
}

void TFormData::Clear() {
  fields_.clear();
  Url.clear();
  ScreenRect = {};
  Window = 0;
  Title.clear();
  LogByAddress = false;
  Address.clear();
  FocusedName.clear();
  Quiet = false;
  ThreadId = 0;
  AuxNumber = 0;
}

std::string TFormData::SaveToString() const {
  std::string out;
  PutText(out, Url);
  PutU32(out, Window);
  PutU8(out, LogByAddress ? 1 : 0);
  PutRect(out, ScreenRect);
  PutText(out, Title);
  PutText(out, Address);
  PutText(out, FocusedName);
  PutU8(out, Quiet ? 1 : 0);
  PutU32(out, AuxNumber);
  PutU32(out, ThreadId);
  PutU32(out, static_cast<uint32_t>(fields_.size()));
  for (const auto& field : fields_) {
    PutText(out, field->Name);
    PutText(out, field->AuxText1);
    PutText(out, field->Value);
    PutU32(out, field->AuxNumber);
    PutU8(out, field->IsPassword ? 1 : 0);
    PutU8(out, field->Skip ? 1 : 0);
    PutRect(out, field->Rect);
    PutU8(out, field->AuxFlag);
    PutText(out, field->AuxText2);
  }
  return out;
}

void TFormData::LoadFromString(std::string_view data) {
  Clear();
  FormReader reader(data);
  Url = reader.Text();
  Window = reader.U32();
  LogByAddress = reader.Flag();
  ScreenRect = reader.Rect();
  Title = reader.Text();
  Address = reader.Text();
  FocusedName = reader.Text();
  Quiet = reader.Flag();
  AuxNumber = reader.U32();
  ThreadId = reader.U32();
  const int32_t count = reader.I32();
  // A count that the remaining bytes cannot hold fails before anything is made for it.
  if (count > 0 && static_cast<size_t>(count) > reader.Remaining() / kMinInputBytes) {
    throw Exception("Stream read error.");
  }
  for (int32_t i = 0; i < count; ++i) {
    TEditFieldInfo& field = AddField();
    field.Name = reader.Text();
    field.AuxText1 = reader.Text();
    field.Value = reader.Text();
    field.AuxNumber = reader.U32();
    field.IsPassword = reader.Flag();
    field.Skip = reader.Flag();
    field.Rect = reader.Rect();
    field.AuxFlag = reader.U8();
    field.AuxText2 = reader.Text();
  }
}

}  // namespace pelorin
