#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin::shell {

class TMainForm;

// What the messages about items carry. Items are named by GUID (the item may be gone, or have
// been read again, by the time the message runs) and the note is owned by this process: the
// message itself carries only the ticket of the note, so that no message can name memory.

// A folder was renamed in the tree (or a new one named); its name is to be stored.
struct FolderRenamedNote {
  TGuid database;
  TGuid folder;
  bool new_folder = false;
};

// Files were dropped on the record list: a new record in the folder with them, or attached to
// the record.
struct FilesDroppedNote {
  TGuid database;
  TGuid folder;
  std::optional<TGuid> record;  // none: a new record
  std::vector<std::string> files;
};

// Posts the note to the main window (WM_FOLDERRENAMED, WM_FILESDROPPED).
void PostFolderRenamed(TMainForm& mf, FolderRenamedNote note);
void PostFilesDropped(TMainForm& mf, FilesDroppedNote note);
// The message's side: the note of a ticket, taken out of the table; none for a ticket that
// names no note (already taken, or never posted by this process).
std::optional<FolderRenamedNote> TakeFolderRenamed(intptr_t ticket);
std::optional<FilesDroppedNote> TakeFilesDropped(intptr_t ticket);

}  // namespace pelorin::shell
