#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class TFormData;

// A rectangle as the browser side sends it: left, top, right, bottom.
struct TFormRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// One input of a web form. The Aux values belong to the browser side: the program never looks
// at them and writes them back as they came.
class TEditFieldInfo {
 public:
  TFormRect Rect;  // in client coordinates of the form's window
  TFormData* Owner = nullptr;
  std::string Name;  // the key of field bindings, compared ignoring case
  std::string AuxText1;
  std::string Value;  // as read from the page; the value to fill when written back
  uint32_t AuxNumber = 0;
  bool IsPassword = false;
  bool Skip = false;  // not to be filled
  uint8_t AuxFlag = 0;
  std::string AuxText2;
};

// The web form that the browser side and the program exchange through the shared form-data
// block: the page with its inputs, in their order. Owns its inputs.
class TFormData {
 public:
  TFormData() = default;
  TFormData(const TFormData&) = delete;
  TFormData& operator=(const TFormData&) = delete;
  ~TFormData();

  std::string Url;  // the key of form matching
  TFormRect ScreenRect;
  uint32_t Window = 0;  // 0 when unknown
  std::string Title;
  bool LogByAddress = false;
  std::string Address;
  std::string FocusedName;  // empty when no input has the focus
  bool Quiet = false;
  uint32_t ThreadId = 0;
  uint32_t AuxNumber = 0;

  // A new input owned by this form, appended.
  TEditFieldInfo& AddField();
  // The first input whose name equals `name` ignoring case (locale-aware), or nullptr.
  TEditFieldInfo* FindFieldByName(std::string_view name) const;
  TEditFieldInfo& GetItem(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
  // Frees every input and empties the texts and numbers.
  void Clear();

  // The serialised form (little-endian, texts as u32 length + bytes, each cut to 4,000 bytes).
  [[nodiscard]] std::string SaveToString() const;
  // Clear, then reads a serialised form; throws pelorin::Exception when the data ends early or
  // states more than it holds.
  void LoadFromString(std::string_view data);

 private:
  std::vector<std::unique_ptr<TEditFieldInfo>> fields_;
};

}  // namespace pelorin
