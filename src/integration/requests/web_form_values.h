#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// A values text for the record window: comma-separated pairs "name"="value", each part in
// double quotes with inner quotes doubled.
class ValuesText {
 public:
  void Add(std::string_view name, std::string_view value);
  // The text; the object is empty afterwards.
  std::string Take();

 private:
  std::string text_;
};

}  // namespace pelorin
