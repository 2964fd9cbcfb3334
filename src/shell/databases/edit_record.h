#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::gui {
class ListView;
class TreeView;
}  // namespace pelorin::gui
namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::shell {

enum class EditMode : bool { kCreate = false, kEdit = true };
enum class DialogChoice : bool { kShowDialog = false, kNoDialog = true };

// The single path that creates or changes a record: with kEdit it changes `record` (nullptr: the
// record of the list's first selected row in the tree's selected database), with kCreate it makes
// a record in `folder`. `values` is a values text (see values_text.h) applied before the window
// shows; `files` are added as attachments (names may hold any byte but NUL). kNoDialog stores
// the prepared values without showing the window; the rights "I" (new) and "U" (edit) are checked
// by the engine on that path too. Returns the record, or nullptr when the user cancelled, the
// lock was refused, there was no record to edit or an error occurred (it is shown).
TPwdPassword* EditRecord(EditMode mode, std::string_view values, TPwdFolder* folder,
                         const std::vector<std::string>* files, DialogChoice dialog,
                         TPwdPassword* record, gui::ListView* list, gui::TreeView* tree);

// How record editing reaches the workspace of databases. The defaults use the main window's
// workspace (lock with the Retry/Cancel question, save with a backup, rescan and refill of the
// tree); tests put their own in place for the life of a RecordEditingScope.
struct RecordEditingWorkspace {
  // The exclusive lock of a shared database (true without locking for the others).
  std::function<bool(TPwdBase& db, int32_t seconds)> Lock;
  std::function<void(TPwdBase& db)> Unlock;
  std::function<void(TPwdBase& db)> SaveWithBackup;
  // Re-reads what other programs saved and shows it; true when `db`'s file was read again (its
  // items were replaced). `db` may be freed by it when its file went away: the caller finds the
  // database again by file name.
  std::function<bool(TPwdBase& db, gui::TreeView* tree, gui::ListView* list)> Reread;
  // Opens a closed database for a command with the password it brought (empty: none), asking
  // for one as the workspace does; true when it is open and logged on afterwards.
  std::function<bool(TPwdBase& db, gui::TreeView* tree, std::string_view password,
                     std::string_view prompt)>
      Open;
};
// The workspace the record editing goes through (a test may put its own); used on the GUI
// thread, the only one that may touch it.
RecordEditingWorkspace& CurrentRecordEditingWorkspace();
class RecordEditingScope {
 public:
  explicit RecordEditingScope(RecordEditingWorkspace workspace);
  ~RecordEditingScope();
  RecordEditingScope(const RecordEditingScope&) = delete;
  RecordEditingScope& operator=(const RecordEditingScope&) = delete;

 private:
  RecordEditingWorkspace previous_;
};

}  // namespace pelorin::shell
