/*
 * Runs an open or save dialog from the settings stored in a FileDialog and writes the chosen path
 * back to file_name, so the next run proposes it again. An installed answerer takes the place of
 * the real dialog.
 */
#include "gui/dialogs/file_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// Shared by all FileDialog objects, so an answerer stays in force until SetAnswerer replaces it.
FileDialog::Answerer answerer;

// "Backup files (*.zqb)|*.zqb|All files (*.*)|*.*" -> "Backup files (*.zqb);;All files (*.*)".
QString QtFilter(const std::string& filter) {
  const QStringList parts = detail::ToQt(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    entries.append(parts[i].contains(QLatin1Char('('))
                       ? parts[i]
                       : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace

// Hands back the previous answerer so that the caller can put it back afterwards.
FileDialog::Answerer FileDialog::SetAnswerer(Answerer a) {
  Answerer previous = std::move(answerer);
  answerer = std::move(a);
  return previous;
}

bool FileDialog::Execute(FileDialogMode mode) {
  if (answerer) {
    std::string path;
    // A refusal leaves file_name untouched, just as cancelling the real dialog does.
    if (!answerer(*this, mode, path)) {
      return false;
    }
    file_name = path;
    return true;
  }
  QFileDialog dialog(owner != nullptr ? owner->Native() : nullptr, detail::ToQt(title),
                     detail::ToQt(initial_folder), QtFilter(filter));
  dialog.setAcceptMode(mode == FileDialogMode::kSave ? QFileDialog::AcceptSave
                                                     : QFileDialog::AcceptOpen);
  // Saving takes AnyFile even with file_must_exist set, since a new file's name has to be
  // accepted.
  dialog.setFileMode(mode == FileDialogMode::kOpen && options.file_must_exist
                         ? QFileDialog::ExistingFile
                         : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(detail::ToQt(default_extension));
  // Qt asks before overwriting by default and its option switches that off, hence the negation.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwrite_prompt);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!file_name.empty()) {
    dialog.selectFile(detail::ToQt(file_name));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return false;
  }
  file_name = detail::FromQt(dialog.selectedFiles().front());
  return true;
}

}  // namespace pelorin::gui
