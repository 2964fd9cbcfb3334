#include "gui/text/text_file.h"

#include <fcntl.h>

#include "gui/languages/resource_strings.h"
#include "platform/files/checked_io.h"
#include "platform/system/system_error.h"

namespace pelorin {

void WriteTextFile(const std::string& file_name, const std::string& text) {
  UniqueFd fd(::open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.IsOpen()) {
    ThrowLastSystemError(FormatText(LoadResString("Cannot create file \"%s\"."), {file_name}));
  }
  WriteAll(fd.Get(), text, file_name);
  fd.Close(file_name);
}

}  // namespace pelorin
