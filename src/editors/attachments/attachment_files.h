#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class TPwdFileAttach;

// The file name an attachment is written under in a folder the user sees: the final plain
// component of its stored name (names come from the database file, possibly written by another
// user, and from Windows, so "/" and "\" both separate), or "attachment-<ordinal>" when nothing
// plain is left ("", ".", "..", a NUL). The stored name is never changed.
std::string AttachmentTargetName(std::string_view stored_name, int32_t ordinal);

// How WriteAttachmentInto treats a file of that name in the folder.
enum class TExistingFile : uint8_t {
  kKeep,     // it is not touched: the write fails with EEXIST
  kReplace,  // it is replaced (never written through: a link there is replaced, not followed)
};

// Writes the attachment's content (with its times) into `folder` under `name` (a plain name):
// into a new private temporary file beside the target first, which then takes the target's
// place, so that no other file is ever written through and a failure leaves no partial file.
// Returns the path written; raises on failure (the temporary file is removed on every path).
std::string WriteAttachmentInto(TPwdFileAttach& attachment, const std::string& folder,
                                const std::string& name, TExistingFile existing);

// A new private folder (mode 0700, unpredictable name) for files handed to other programs:
// under $XDG_RUNTIME_DIR when it is set and a folder, else under the temporary folder.
std::string MakePrivateTempFolder(const std::string& prefix);

// Removes the files (best effort) and then the folder when it is empty.
void RemoveTempFiles(const std::string& folder, const std::vector<std::string>& files) noexcept;

}  // namespace pelorin
