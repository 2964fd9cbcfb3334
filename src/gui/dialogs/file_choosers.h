#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelorin::gui {

class Form;

// The file-open dialog: `filter` in the pairs notation "Icons (*.ico)|*.ico|Bitmaps (*.bmp)|
// *.bmp"; only existing files can be chosen. Returns the chosen files' full paths in order,
// empty when the user cancelled.
struct OpenFileRequest {
  std::string title;
  std::string filter;
  bool multi_select = false;
  std::string start_folder;
};
std::vector<std::string> RunOpenFileDialog(Form* owner, const OpenFileRequest& request);

// The folder dialog: the chosen folder, empty when the user cancelled.
std::string RunFolderDialog(Form* owner, const std::string& title, const std::string& start_folder);

// Test seam: answers for the next dialogs, taken in order instead of showing one (an empty
// list cancels; a folder dialog takes the first entry).
void QueueFileDialogAnswer(std::vector<std::string> paths);
size_t PendingFileDialogAnswers();
void ClearFileDialogAnswers();

// The Qt filter text of a pairs filter ("Icons (*.ico);;Bitmaps (*.bmp)").
std::string QtFileFilter(const std::string& pairs);

}  // namespace pelorin::gui
