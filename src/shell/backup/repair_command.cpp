/*
 * Checks the file attachments of the current database by reading each readable record's files to
 * the end, and removes those whose reading fails. The command asks first, takes the database lock,
 * reloads what others changed, and only then runs the check, so that it works on the latest state.
 * The names of removed attachments collect in one report string, which also decides what happens
 * afterwards: an empty report means nothing was removed. Saving happens while the lock is still
 * held, and the result is shown after its release.
 */
#include "shell/backup/repair_command.h"

#include <array>
#include <cstring>
#include <exception>
#include <memory>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/stream.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/progress_window.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/shell_services.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

// Reads the attachment's content to its end; a content that ends early is damaged too.
void ReadThrough(TPwdFileAttach& file) {
  std::unique_ptr<TStream> data = file.OpenData();
  std::array<uint8_t, 1 << 16> buffer{};
  // Clears the attachment's content from the stack buffer on every exit, including the exceptions
  // thrown while reading. It is declared after the buffer, so it is destroyed first.
  struct Wipe {
    std::array<uint8_t, 1 << 16>& bytes;
    ~Wipe() { explicit_bzero(bytes.data(), bytes.size()); }
  } wipe{buffer};
  uint64_t left = file.Size;
  while (left > 0) {
    // The last request is cut to what remains: for 100000 bytes and full reads the loop asks for
    // 65536, then 34464.
    const size_t want = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
    const size_t got = data->Read(buffer.data(), want);
    // No bytes before the recorded size is reached means the content is cut short; the exception
    // makes the caller treat it like any other read failure.
    if (got == 0) throw EReadError();
    left -= got;
  }
}

// The progress of the database shown in the progress window while the check runs.
class ProgressScope {
 public:
  // Moves the database's own progress handler aside for the scope's lifetime. The replacement
  // captures this object's address, which is why copying is forbidden.
  explicit ProgressScope(TPwdBase& db) : db_(db), kept_(std::move(db.Progress().OnProgress)) {
    db_.Progress().OnProgress = [this](int32_t value, const std::string& text, int32_t mode) {
      display_(value, text, mode);
    };
  }
  ~ProgressScope() {
    // Ends the progress while the window's handler is still installed, then puts the earlier
    // handler back. This also covers a check that was left by an exception.
    db_.Progress().EndProgress();
    db_.Progress().OnProgress = std::move(kept_);
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  TPwdBase& db_;
  TPwdProgressEvent kept_;
  ProgressDisplay display_;
};

}  // namespace

void RemoveDamagedAttachments(TPwdBase& db, std::string& report) {
  int64_t total = 0;
  for (const TPwdFileAttach* file : db.Archive().Attachments()) {
    total += static_cast<int32_t>(file->Size);
  }
  // Rounds the byte total up to whole KB: 1025 bytes give (1025 + 1023) / 1024 = 2.
  db.Progress().BeginProgress(static_cast<int32_t>((total + 1023) / 1024),
                              LoadResString("Checking files"));
  TPwdItemsList& records = db.AllRecords();
  for (int32_t r = 0; r < records.Count(); ++r) {
    auto* record = dynamic_cast<TPwdPassword*>(records.GetItem(r));
    // Records whose files the session may not extract are passed over, so that a refused read is
    // not mistaken for damage and the attachment deleted.
    if (record == nullptr || !record->HasFiles() || !record->HasRight("S", true)) continue;
    TPwdFilesList& files = record->GetFiles();
    // A removal moves the next attachment to the same index.
    int32_t k = 0;
    while (k < files.Count()) {
      TPwdFileAttach& file = files.GetItem(k);
      try {
        ReadThrough(file);
      } catch (const UserCanceledError&) {
        // A cancel must not reach the next handler, which would count it as damage and delete an
        // intact attachment.
        throw;
      } catch (const std::exception&) {
        // The name is taken before the deletion, while the entry behind the reference is still in
        // the list.
        report += "\r\n" + file.Name;
        files.Delete(k);
        continue;
      }
      ++k;
    }
  }
  db.Progress().EndProgress();
}

void RepairCommand(TMainForm& mf) {
  if (MsgBox(
          LoadResString("Do you want to check the database and remove corrupted file attachments?"),
          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen()) return;
  // Kept as a copy because the database is looked up again by this name after the reload and when
  // unlocking.
  const std::string file_name = db->FileName();
  if (!LockDatabase(*db, gui::kLockWaitSeconds, false)) return;
  std::string report;
  {
    // Declared before the unlock guard and so destroyed after it: automatic refresh stays held
    // until the lock has been released.
    const AutoRefreshHold hold;
    struct Unlock {
      std::string file_name;
      ~Unlock() {
        if (TPwdBase* locked = FindDatabaseByFileName(file_name)) UnlockDatabase(*locked, false);
      }
    } unlock{file_name};
    if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
    std::exception_ptr failure;
    {
      const BusyScope busy;
      static_cast<void>(ReloadIfChangedByOthers());
      // A reload keeps the database object; the lookup guards against a list made anew.
      db = FindDatabaseByFileName(file_name);
      // Leaving here still runs the guards, so the lock is given back if the database can be
      // found.
      if (db == nullptr || !db->IsOpen()) return;
      try {
        const ProgressScope progress(*db);
        RemoveDamagedAttachments(*db, report);
      } catch (const std::exception&) {
        // Only stored here; the message is shown once the progress and the busy state have ended.
        failure = std::current_exception();
      }
    }
    if (failure) {
      ResetBusy();
      ShowError(std::string(), failure);
      // With removals already made, the command goes on after the error, so that they are saved
      // and reported.
      if (report.empty()) return;
    }
    SaveIfModified(db);
  }
  if (report.empty()) {
    MsgBox(LoadResString("The database is not corrupted."), MB_ICONINFORMATION);
    return;
  }
  if (!db->ConcurrentWrite()) RefreshTree(mf, true, false);
  MsgBox(LoadResString("The database has been repaired.\r\nThe following corrupted file "
                       "attachments were removed:") +
             report,
         MB_ICONINFORMATION);
}

}  // namespace pelorin::shell
