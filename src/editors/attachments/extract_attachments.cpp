/*
 * Saves a set of attachments into a folder the user picks, one after the other. The chosen folder
 * is stored before the writing starts, then each target name is checked on disk, the user is asked
 * when it is taken, and WriteAttachmentInto does the write. An exception ends the run and is
 * shown, while files already written stay. The progress display and the archive caching belong to
 * the database of the first attachment.
 */
#include "editors/attachments/extract_attachments.h"

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "editors/attachments/attachment_files.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/file_choosers.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/files/path_exists.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr const char kLastSaveFolder[] = "LastSaveFolder";

}  // namespace

int AskOverwrite(const std::string& name, bool several) {
  const std::string text = FormatText("File '%s' already exists.\r\rOverwrite it?", {name});
  if (!several) return MsgBox(text, MB_YESNO | MB_ICONQUESTION);
  const MsgBoxButtons buttons = {std::string("Yes"),        IDYES | kMsgBoxDefaultMark,
                                 std::string("Yes to all"), kAnswerYesToAll,
                                 std::string("No"),         IDNO,
                                 std::string("Cancel"),     IDCANCEL};
  return MsgBoxEx(text, "", "", buttons, MB_ICONQUESTION, 0, "");
}

void ExtractAttachments(const std::vector<TPwdFileAttach*>& attachments) {
  if (attachments.empty()) return;
  std::string start;
  {
    // The group is closed again before the dialog runs, as it is needed just for this read.
    SettingsGroup group(false);
    if (group) start = AppSettings().ReadString("", kLastSaveFolder, "");
  }
  const std::string folder = gui::RunFolderDialog(nullptr, "Select folder to save files:", start);
  if (folder.empty()) return;
  BusyScope busy;
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
  try {
    SettingsGroup group(true);
    if (group) AppSettings().WriteString("", kLastSaveFolder, folder);
  } catch (const std::exception&) {
    // The folder is only a suggestion for next time.
  }
  int64_t total = 0;
  for (const TPwdFileAttach* file : attachments) total += file->Size;
  TPwdBase* base = attachments.front()->GetBase();
  if (gui::ShellServices* shell = gui::Services().shell) shell->SetProgressToFront(false);
  const bool several = attachments.size() > 1;
  struct Scope {
    TPwdBase* base;
    bool caching;
    // Runs on every way out, so progress and caching are closed after a cancel or an exception
    // too.
    ~Scope() {
      if (base == nullptr) return;
      base->Progress().EndProgress();
      if (caching) base->Archive().EndCaching();
    }
  } scope{base, false};
  try {
    if (base != nullptr) {
      base->Progress().BeginProgress(static_cast<int32_t>((total + 1023) / 1024),
                                     "Extracting files");
      if (several) {
        base->Archive().BeginCaching();
        // Set after BeginCaching has returned: if that call throws, EndCaching is not run.
        scope.caching = true;
      }
    }
    bool yes_to_all = false;
    int32_t ordinal = 0;
    for (TPwdFileAttach* file : attachments) {
      ++ordinal;
      const std::string name = AttachmentTargetName(file->Name, ordinal);
      const std::string target = folder + (folder.back() == '/' ? "" : "/") + name;
      TExistingFile existing = TExistingFile::kKeep;
      // A dangling link counts as existing too. Two attachments of one name also meet here: the
      // second finds the file the first has just written, and the question comes up for it.
      if (PathExists(target, Links::DoNotFollow)) {
        if (!yes_to_all) {
          const int answer = AskOverwrite(name, several);
          if (answer == IDNO) continue;
          // Cancel ends the loop, whereas No passes over this one attachment.
          if (answer != IDYES && answer != kAnswerYesToAll) break;
          yes_to_all = answer == kAnswerYesToAll;
        }
        // Without a question the mode stays kKeep, so a file that appears after the check makes
        // the write fail instead of being overwritten.
        existing = TExistingFile::kReplace;
      }
      (void)WriteAttachmentInto(*file, folder, name, existing);
    }
  } catch (const std::exception&) {
    ShowError("");
  }
}

}  // namespace pelorin
