#pragma once

#include <memory>
#include <string>

namespace pelorin {

namespace gui {
class Button;
class Edit;
class Form;
class GroupBox;
class Label;
}  // namespace gui

// The folder dialog of the Options dialog: asks for one database folder (the path may hold
// "%APP%"). OK accepts a path whose folder exists, or one the user confirms; the path is
// handed back as typed.
struct TAddFolderDialog {
  std::unique_ptr<gui::Form> Form;
  gui::GroupBox* Group = nullptr;
  gui::Label* PathLabel = nullptr;
  gui::Edit* PathEdit = nullptr;
  gui::Button* BrowseButton = nullptr;
  gui::Label* NoteLabel = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;

  std::string Path() const;
  void SetPath(const std::string& path);
};

// Builds the dialog over `parent` without showing it (caption "Add folder").
std::unique_ptr<TAddFolderDialog> AddFolderDialog(gui::Form* parent);

}  // namespace pelorin
