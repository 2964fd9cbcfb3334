#pragma once

namespace pelorin::shell {

class TMainForm;

// The release of a record drag: the selected records are moved (copied with Ctrl) into the
// accepted tree node's folder, under the locks of both databases. The records handled before
// an error stay handled and are saved; the error is raised with the failing record selected.
void RecordsDrop(TMainForm& mf);
// The release of a folder drag: the dragged folder is moved (copied with Ctrl) into the
// accepted node's folder or database, also into another database.
void FolderDrop(TMainForm& mf);

}  // namespace pelorin::shell
