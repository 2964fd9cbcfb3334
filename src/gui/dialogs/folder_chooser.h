#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pelorin::gui {

class Form;

// The system's folder chooser over `owner`, titled `title`, starting in `start_folder`: the
// chosen folder, or nothing when the user cancels.
std::optional<std::string> ChooseFolder(Form* owner, const std::string& title,
                                        const std::string& start_folder);

// Test seam: answers the chooser instead of showing it (given the title and the start folder).
// Returns the answer it replaces; an empty function shows the chooser again.
using FolderChooserAnswer =
    std::function<std::optional<std::string>(const std::string& title, const std::string& start)>;
FolderChooserAnswer SetFolderChooserAnswer(FolderChooserAnswer answer);

}  // namespace pelorin::gui
