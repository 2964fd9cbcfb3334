/*
 * Shows Qt's file-open and folder dialogs and returns the chosen paths as plain strings, with an
 * empty result for cancel. Both dialogs first look into one queue of prepared answers and show
 * nothing while it holds one. Filters in pairs notation are split and rebuilt in Qt's notation on
 * the way.
 */
#include "gui/dialogs/file_choosers.h"

#include <QFileDialog>
#include <deque>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// One queue serves both kinds of dialog, so answers have to be queued in the order in which the
// dialogs will run.
std::deque<std::vector<std::string>>& Answers() {
  static std::deque<std::vector<std::string>> answers;
  return answers;
}

// Returns false when nothing is queued; an empty list that was queued still returns true and so
// counts as a cancel.
bool TakeAnswer(std::vector<std::string>& out) {
  if (Answers().empty()) return false;
  out = std::move(Answers().front());
  Answers().pop_front();
  return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that a separator at the very end yields a last empty part: "a|" gives "a"
  // and "".
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

// "Images|*.ico;*.bmp" becomes "Images (*.ico *.bmp)"; a name that already has a "(" is kept as it
// is, and a last part without a partner is dropped.
std::string QtFileFilter(const std::string& pairs) {
  const std::vector<std::string> parts = Split(pairs, '|');
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    if (!out.empty()) out += ";;";
    out += parts[i];
    if (parts[i].find('(') == std::string::npos) out += " (" + patterns + ")";
  }
  return out;
}

std::vector<std::string> RunOpenFileDialog(Form* owner, const OpenFileRequest& request) {
  std::vector<std::string> out;
  if (TakeAnswer(out)) return out;
  QWidget* parent = owner != nullptr ? owner->Native() : nullptr;
  const QString title = detail::ToQt(request.title);
  const QString start = detail::ToQt(request.start_folder);
  const QString filter = detail::ToQt(QtFileFilter(request.filter));
  if (request.multi_select) {
    for (const QString& name : QFileDialog::getOpenFileNames(parent, title, start, filter)) {
      out.push_back(detail::FromQt(name));
    }
  } else {
    const QString name = QFileDialog::getOpenFileName(parent, title, start, filter);
    if (!name.isEmpty()) out.push_back(detail::FromQt(name));
  }
  return out;
}

std::string RunFolderDialog(Form* owner, const std::string& title,
                            const std::string& start_folder) {
  std::vector<std::string> answer;
  if (TakeAnswer(answer)) return answer.empty() ? std::string() : answer.front();
  return detail::FromQt(
      QFileDialog::getExistingDirectory(owner != nullptr ? owner->Native() : nullptr,
                                        detail::ToQt(title), detail::ToQt(start_folder)));
}

void QueueFileDialogAnswer(std::vector<std::string> paths) {
  Answers().push_back(std::move(paths));
}
size_t PendingFileDialogAnswers() { return Answers().size(); }
void ClearFileDialogAnswers() { Answers().clear(); }

}  // namespace pelorin::gui
