#pragma once

#include <functional>
#include <string>

#include "gui/controls/control.h"

namespace pelorin::gui {

class Form;

// Options of a file dialog (the usual open/save flags).
struct FileDialogOptions {
  bool hide_read_only = false;
  bool overwrite_prompt = false;
  bool path_must_exist = false;
  bool file_must_exist = false;
};

enum class FileDialogMode { kOpen, kSave };

// An open or save dialog kept with its settings between runs. The filter is in the
// "Name (*.ext)|*.ext|..." notation.
class FileDialog : public Component {
 public:
  std::string filter;
  std::string default_extension;  // without the dot
  std::string title;
  std::string initial_folder;
  std::string file_name;  // the chosen file after Execute, the proposed one before
  FileDialogOptions options;
  Form* owner = nullptr;

  // Runs the dialog; true when the user chose a file (then in file_name).
  bool Execute(FileDialogMode mode);

  // Test seam: answers the next runs instead of a user (empty: the real dialog). The answer
  // returns false for Cancel, or true with the chosen path.
  using Answerer = std::function<bool(const FileDialog&, FileDialogMode, std::string& path)>;
  static Answerer SetAnswerer(Answerer answerer);
};

inline FileDialog* NewFileDialog(Control& owner) {
  return owner.Own(std::make_unique<FileDialog>());
}

}  // namespace pelorin::gui
