#pragma once

#include <optional>
#include <string>

namespace pelorin {

// The command of a desktop entry's "Exec" key (freedesktop desktop entry rules) that starts the
// program at `program_path` with `arguments` (given as they stand, already in the entry's
// form): the path in double quotes, where '"', '`', '$' and '\' take a backslash, then the
// value's own escaping, which doubles every backslash, and '%' doubled. Nothing when the path
// holds a control character or is not UTF-8, which no entry can hold.
std::optional<std::string> DesktopExecCommand(const std::string& program_path,
                                              const std::string& arguments);

}  // namespace pelorin
