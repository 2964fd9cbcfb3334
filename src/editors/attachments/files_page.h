#pragma once

#include <string>
#include <vector>

namespace pelorin {

class TPwdFileAttach;
class TPwdPassword;
struct FilesPageHost;

// The "Files" page of the record window over its pending attachments (a working copy of the
// record's, made the first time the page is shown; only MergePendingAttachments carries it
// back).

// Adds the page as the window's last tab, with its toolbar, list, menu and actions.
void BuildFilesPage(FilesPageHost& window);
// Fits the page to the page control and enables "Attach..." for CanModifyFiles.
void FitFilesPage(FilesPageHost& window);
// The page came to the front: makes the pending copy when there is none yet.
void FilesPageShown(FilesPageHost& window);
// The last tab: "Files", or "Files (%d)" with the number of attachments.
void UpdateFilesCaption(FilesPageHost& window);
// Brings the enabling of the page's actions up to date with the selection.
void UpdateFileActions(FilesPageHost& window);

// Full paths, one per line (CR LF or LF).
void AddAttachments(FilesPageHost& window, const std::string& file_names);
// Full paths as a list: a name may hold CR or LF.
void AddAttachmentFiles(FilesPageHost& window, const std::vector<std::string>& paths);
// Carries the pending attachments into the record (in edit or insert state): the ones the user
// removed on the page leave the record, one another user attached meanwhile stays; the record's
// own content stays for each one the page did not replace; one another user removed meanwhile
// goes into the window's LostFiles.
void MergePendingAttachments(FilesPageHost& window, TPwdPassword& record);
// The database file was read or written anew while the window is open: the pending attachments
// follow the contents where they lie now (rows filled again).
void PendingFilesFollowDatabase(FilesPageHost& window);
// Asks "Do you want to remove %s ?" and removes the selected rows' attachments.
void RemoveSelectedAttachments(FilesPageHost& window);
// The attachments of the selected rows, in row order.
std::vector<TPwdFileAttach*> SelectedAttachments(FilesPageHost& window);
// Writes the selected attachments into a private folder and drags them out.
void DragOutAttachments(FilesPageHost& window);
// Sorts by a column (the same column again reverses the direction).
void SortFilesByColumn(FilesPageHost& window, int column);
// "Properties..." for the current row.
void ShowFileProperties(FilesPageHost& window);

// The list row of an attachment, filled: name, size, description on one line.
void FillAttachmentRow(FilesPageHost& window, int row, TPwdFileAttach& file);

}  // namespace pelorin
