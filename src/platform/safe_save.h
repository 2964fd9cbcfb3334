#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/system_error.h"

namespace pelorin {

// The steps of a safe save, in order.
enum class SafeSaveStep { CreateTemporary, Write, Flush, Close, Replace, FlushFolder };

struct SafeSaveOptions {
  // Mode of a new file; a file that exists keeps its own mode.
  mode_t mode = 0600;
  // Prefix of the temporary file made beside the target.
  std::string temp_prefix = "ZQTF";
  // Test seam: called before each step; a non-zero result makes that step fail with this errno.
  std::function<int(SafeSaveStep)> fault_injector;
};

// A save that failed. The message names the file that holds a complete copy: the previous
// content when the failure came before the new file was put in place, the new content after.
class SafeSaveError : public SystemError {
 public:
  SafeSaveError(const std::string& message, int error_number, bool new_content_in_place);
  bool NewContentInPlace() const { return new_content_in_place_; }

 private:
  bool new_content_in_place_;
};

// Replaces `target` so that no failure at any point (disk full, crash, power cut) leaves it
// without a complete copy, old or new: the content goes to a temporary file in the same
// folder, which is flushed, closed and renamed over the target; then the folder is flushed.
// A symbolic link as target is followed, so the link stays a link.
void SaveFileSafely(const std::string& target, const std::string& content,
                    const SafeSaveOptions& options = {});
// Same, with the content written by `write` to the temporary file's descriptor.
void SaveFileSafely(const std::string& target,
                    const std::function<void(int fd, const std::string& temp_path)>& write,
                    const SafeSaveOptions& options = {});

}  // namespace pelorin
