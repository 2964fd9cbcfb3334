/*
 * Asks for a folder through Qt's directory dialog, or through an installed answer function when
 * there is one.
 */
#include "gui/dialogs/folder_chooser.h"

#include <QFileDialog>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// A function-local static, made at first use and shared by ChooseFolder and
// SetFolderChooserAnswer.
FolderChooserAnswer& Answer() {
  static FolderChooserAnswer answer;
  return answer;
}

}  // namespace

std::optional<std::string> ChooseFolder(Form* owner, const std::string& title,
                                        const std::string& start_folder) {
  if (Answer()) {
    return Answer()(title, start_folder);
  }
  const QString chosen = QFileDialog::getExistingDirectory(
      owner != nullptr ? owner->Native() : nullptr, detail::ToQt(title), detail::ToQt(start_folder),
      QFileDialog::ShowDirsOnly);
  // Qt reports a cancel as an empty string, which becomes nullopt here.
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return detail::FromQt(chosen);
}

FolderChooserAnswer SetFolderChooserAnswer(FolderChooserAnswer answer) {
  FolderChooserAnswer previous = std::move(Answer());
  Answer() = std::move(answer);
  return previous;
}

}  // namespace pelorin::gui
