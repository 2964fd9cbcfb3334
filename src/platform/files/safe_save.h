#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/system/system_error.h"

namespace pelorin {

// The steps of a safe save. A replacing save runs CreateTemporary, Write, Flush, Close, Replace
// and FlushFolder. A save in place runs CreateTemporary, Write, Flush, then RecordRewrite (the
// flushed copy becomes a recovery copy), Close, RewriteInPlace, FlushTarget, RemoveCopy and
// FlushFolder.
enum class SafeSaveStep {
  CreateTemporary,
  Write,
  Flush,
  Close,
  Replace,
  FlushFolder,
  RewriteInPlace,
  FlushTarget,
  RecordRewrite,
  RemoveCopy,
};

// How the new content reached the target.
enum class SafeSaveMethod {
  // A new file, given the old one's owner, group, mode and extended attributes (ACLs among
  // them), was renamed over it.
  Replaced,
  // The old file could not be replaced without losing its owner, group, attributes or other
  // hard links, so its own bytes were rewritten, with a complete copy kept beside it until the
  // rewrite was on disk: a recovery copy (rewrite_in_place.h), from which the next open
  // finishes a rewrite that stopped part way (FinishInterruptedRewrite).
  RewrittenInPlace,
};

struct SafeSaveResult {
  SafeSaveMethod method = SafeSaveMethod::Replaced;
  // For RewrittenInPlace: why the file was not replaced ("it has 2 hard links", ...).
  std::string reason;
};

struct SafeSaveOptions {
  // Mode of a new file; a file that exists keeps its own mode.
  mode_t mode = 0600;
  // Prefix of the temporary file made beside the target.
  std::string temp_prefix = "ZQTF";
  // Test seam: called before each step; a non-zero result makes that step fail with this errno.
  // RewriteInPlace is asked after the first part of the target was rewritten, so that a fault
  // there leaves the target damaged, as a crash in the middle of the rewrite would. A fault at
  // RemoveCopy leaves the recovery copy behind, as a crash there would; the save is done.
  std::function<int(SafeSaveStep)> fault_injector;
  // How long a rewrite in place waits for the readers of the target (see RewriteTurn).
  uint32_t reader_wait_ms = 30000;
};

// A save that failed. The message names the file that holds a complete copy: the previous
// content when the failure came before the new content reached the target, the new content
// after (the target itself, or the copy kept beside it when a rewrite in place failed). It says
// the system's message once, with the step that met it.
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
// An existing target's owner, group, mode and extended attributes pass to the new file. Where
// they cannot (the saver may not give the file its owner or group, or may not set one of its
// attributes) or the target has further hard links, which a rename would part from it, the
// target's own bytes are rewritten instead: the flushed temporary file (given the target's group
// and mode, so that whoever may write the target may finish the rewrite) becomes a recovery
// copy that names the target, then, once its readers are done (RewriteTurn, up to
// `reader_wait_ms`), the target is rewritten from it and flushed, and the copy removed. A
// symbolic link as target is followed, so the link stays a link.
SafeSaveResult SaveFileSafely(const std::string& target, const std::string& content,
                              const SafeSaveOptions& options = {});
// Same, with the content written by `write` to the temporary file's descriptor.
SafeSaveResult SaveFileSafely(
    const std::string& target,
    const std::function<void(int fd, const std::string& temp_path)>& write,
    const SafeSaveOptions& options = {});

}  // namespace pelorin
