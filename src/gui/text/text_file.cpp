/*
 * Hands the write to SaveFileSafely, setting just the mode in its options.
 */
#include "gui/text/text_file.h"

#include "platform/files/safe_save.h"

namespace pelorin {

void WriteTextFile(const std::string& file_name, const std::string& text, mode_t mode) {
  SafeSaveOptions options;
  options.mode = mode;
  SaveFileSafely(file_name, text, options);
}

}  // namespace pelorin
