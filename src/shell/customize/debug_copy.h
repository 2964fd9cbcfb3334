#pragma once

// "Create debug copy...": a copy of the current database whose confidential content is replaced
// by random values of the same kinds, so that a damaged or misbehaving database can be handed
// over for analysis without its secrets.

#include <cstddef>
#include <optional>
#include <string>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

struct DebugCopyOptions {
  bool destroy_titles = true;
  bool destroy_folder_names = true;
  bool destroy_attachments = true;
};

// The password of the next copy: the setting "DebugCopyPassword" (section "Options") when it is
// set, else a random one made for this copy.
std::string DebugCopyPassword();
// Random letters and digits: `length` of them, or 5 to 14 when none is given.
std::string RandomDebugText(std::optional<size_t> length = std::nullopt);

// Replaces the confidential content of an open database in place: every record's values but the
// system fields' (and the title unless asked), each by a random value of its field's type (text
// of the same length, a date, a number, a tick); the names of the folders that hold records
// (each once, the root never); the attachments; the old and new values of the change log; every
// user's password becomes `password`, and so does the database's. The name gets " (DEBUG)".
void DestroySensitiveData(TPwdBase& copy, const DebugCopyOptions& options,
                          const std::string& password);

// Copies the database file of `source` (an open database, saved before) to a new file beside it
// and destroys the copy's sensitive data. Returns the new file, or nullopt when the copy could
// not be locked (the file is deleted then). Any error deletes the new file, after the copy has
// let go of it, and passes on.
std::optional<std::string> MakeDebugCopy(TPwdBase& source, const DebugCopyOptions& options,
                                         const std::string& password);

// The command: for an administrator of the current database, the dialog, then the copy; the
// list of databases is refreshed and the user may have the copy's folder shown.
void CreateDebugCopy(TMainForm& mf);

void InstallDebugCopyHandlers(MainFormHandlers& handlers);

}  // namespace pelorin::shell
