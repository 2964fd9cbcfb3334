#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// `text` in double quotes with C-style escapes: \" \\ \n \r \t, and \xNN for the other control
// characters; bytes from 0x80 up (UTF-8) stay as they are. Written into text files that people
// and tests read line by line, where a value must stay on its line.
std::string QuotedText(std::string_view text);

}  // namespace pelorin
