/*
 * Carries out the "add" and "sync" commands that arrive as option text. Each command parses its
 * options, finds the local database, opens it if it is closed, does its work and then saves what
 * was modified. Both bodies run inside RunRemoteCommand, which turns an exception into a shown
 * error and a false result. Opening or refreshing can replace the objects in the database list, so
 * the bodies keep the file name and look the database up again afterwards.
 */
#include "shell/messages/remote_commands.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/text.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/edit_record.h"
#include "shell/databases/save_database.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/messages/app_message_hook.h"
#include "shell/program/command_line.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// Runs a command's body the way both commands end: an error is shown, and the command failed.
template <class F>
bool RunRemoteCommand(F&& body) {
  try {
    return body();
  } catch (...) {
    // AddData ends the wait begun by AddDataCommand only once the database has been found. An
    // error before that point leaves the wait open, so it is reset before the error is shown.
    ResetWait();
    ShowError(std::string(), std::current_exception());
    return false;
  }
}

// A list that already has entries is used as it stands; the folders are scanned only when it is
// empty.
void RefreshDatabasesWhenNone() {
  if (DatabaseList().empty()) static_cast<void>(RefreshDatabases({}));
}

// The application window is shown for the command and hidden again afterwards.
class ShownForCommand {
 public:
  explicit ShownForCommand(TMainForm* main_form) {
    if (main_form != nullptr && Applet() != nullptr && !Applet()->Visible()) {
      // Records that this object did the showing, so the destructor leaves alone an application
      // that was already visible.
      hidden_ = true;
      SendAppMessage(app_message::kRestoreApp);
    }
  }
  ~ShownForCommand() {
    if (hidden_) MinimizeApp();
  }
  ShownForCommand(const ShownForCommand&) = delete;
  ShownForCommand& operator=(const ShownForCommand&) = delete;

 private:
  bool hidden_ = false;
};

gui::TreeView* TreeOf(TMainForm* main_form) {
  return main_form != nullptr ? main_form->Ui().Tree : nullptr;
}

bool AddData(TMainForm* main_form, const std::string& options, const std::string& record_text) {
  RefreshDatabasesWhenNone();
  const CommandOptions parsed(options);
  TPwdBase* db = &FindDatabaseByName(parsed.Value("DbName"));
  gui::TreeView* tree = TreeOf(main_form);
  gui::ListView* list = main_form != nullptr ? main_form->Ui().RecordList : nullptr;
  // Ends the wait begun in AddDataCommand, since windows may open from here on.
  EndWait();
  RecordEditingWorkspace& ws = CurrentRecordEditingWorkspace();
  if (!db->IsOpen()) {
    // Copied before Open, because the object that `db` points to may be replaced while opening.
    const std::string file = db->FileName();
    if (!ws.Open(*db, tree, parsed.Value("DbPassword"), {})) return false;
    // Opening may have refreshed the list of databases.
    if (TPwdBase* again = FindDatabaseByFileName(file)) db = again;
    // Checked again because `db` may now be a different object from the one passed to Open.
    if (!db->IsOpen()) return false;
  }
  // Without "DbFolder" the record goes into the database's own top level, as the database is
  // itself a folder.
  TPwdFolder* folder = db;
  const std::string folder_name = parsed.Value("DbFolder");
  if (!folder_name.empty()) {
    // A backslash in the option selects the search by path: "Mail\Work" is compared with whole
    // paths, "Work" with folder names at any depth.
    folder = FindFolderByName(*db, folder_name, folder_name.find('\\') != std::string::npos);
    if (folder == nullptr) {
      throw Exception(FormatText(LoadResString("Folder '%s' is not found in database '%s'."),
                                 {folder_name, db->Name()}));
    }
  }
  const DialogChoice dialog =
      parsed.Flag("confirm") ? DialogChoice::kShowDialog : DialogChoice::kNoDialog;
  TPwdPassword* record =
      EditRecord(EditMode::kCreate, record_text, folder, nullptr, dialog, nullptr, list, tree);
  // No record was made, for example after a cancelled dialog; the command fails without a further
  // message.
  if (record == nullptr) return false;
  // A shared database may have been read again meanwhile: the record knows its database.
  TPwdBase* stored_in = record->GetBase();
  if (stored_in->Modified()) ws.SaveWithBackup(*stored_in);
  if (!parsed.Flag("silent")) {
    MsgBox(FormatText(LoadResString("Data was successfully saved into database '%s'."),
                      {stored_in->Name()}),
           MB_ICONINFORMATION);
  }
  return true;
}

// The remote database object of "sync": the named file, or the first file of the remote folder
// (in directory order) whose database has the wanted name; files that cannot be read are passed
// over.
std::unique_ptr<TPwdBase> FindRemoteDatabase(const CommandOptions& parsed, const TPwdBase& local) {
  const std::string file_name = parsed.Value("RemoteDbFileName");
  if (!file_name.empty()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file_name, error)) {
      throw Exception(FormatText(LoadResString("Database '%s' is not found."), {file_name}));
    }
    auto remote = std::make_unique<TPwdBase>();
    // A file named directly is only assigned here, not read, so its database name plays no part in
    // the choice.
    remote->SetFileName(file_name);
    return remote;
  }
  std::string path = parsed.Value("RemotePath");
  if (path.empty()) throw Exception(LoadResString("Remote path is not specified."));
  std::string wanted = parsed.Value("RemoteDbName");
  if (wanted.empty()) wanted = local.Name();
  if (path.back() != '/') path += '/';
  std::error_code error;
  // The error-code overloads do not throw for file system errors: a folder that cannot be listed
  // ends the loop and leads to the "not found" exception below.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;
    auto candidate = std::make_unique<TPwdBase>();
    try {
      candidate->LoadFromFile(it->path().string());
      // The load serves to learn the name; the candidate is returned closed, like the object made
      // for a directly named file.
      candidate->Close();
    } catch (...) {
      continue;
    }
    if (AnsiSameText(candidate->Name(), wanted)) return candidate;
  }
  throw Exception(FormatText(LoadResString("Database '%s' is not found."), {wanted}));
}

bool Sync(const std::string& options) {
  RefreshDatabasesWhenNone();
  const CommandOptions parsed(options);
  TPwdBase* local = &FindDatabaseByName(parsed.Value("DbName"));
  // The remote side is looked for before any password is asked, so a wrong remote option fails
  // without opening the local database.
  std::unique_ptr<TPwdBase> remote = FindRemoteDatabase(parsed, *local);
  // Remembered so that only a database this command opened is closed again at the end.
  const bool was_open = local->IsOpen();
  if (!was_open) {
    const std::string password = parsed.Value("DbPassword");
    // The application is made visible only when it is hidden and no password was given, which is
    // when the user has to be asked for one.
    const bool show = password.empty() && Applet() != nullptr && !Applet()->Visible();
    if (show) Applet()->SetVisible(true);
    std::string prompt =
        LoadResString("To synchronize this database you must enter its password.") + "\r\n";
    if (ShellRunState().ActiveSyncActive) {
      prompt = FormatText(LoadResString("ActiveSync automatic synchronization is being performed "
                                        "for database \"%s\"."),
                          {local->Name()}) +
               "\r\n\r\n" + prompt;
    }
    const std::string file = local->FileName();
    const bool opened = CurrentRecordEditingWorkspace().Open(
        *local, MainForm() != nullptr ? MainForm()->Ui().Tree : nullptr, password, prompt);
    if (show) Applet()->SetVisible(false);
    // Looked up again even when opening failed, since the list may have been refreshed either way.
    if (TPwdBase* again = FindDatabaseByFileName(file)) local = again;
    if (!opened) return false;
  }
  if (!local->IsOpen()) return false;
  gui::IntegrationServices* integration = gui::Services().integration;
  if (integration == nullptr) {
    throw Exception(LoadResString("Synchronizing databases is not available."));
  }
  const bool done = integration->SynchronizeDatabases(
      *local, *remote,
      parsed.Flag("TwoWaySync") ? SyncDirection::kBothWays : SyncDirection::kLocalOnly,
      parsed.Flag("silent") ? SyncReport::kSilent : SyncReport::kShow);
  if (done) {
    // Saving comes before the close below, which would otherwise meet a database with unsaved
    // changes.
    if (local->Modified()) CurrentRecordEditingWorkspace().SaveWithBackup(*local);
    if (!was_open) {
      if (MainForm() != nullptr) {
        CloseDatabaseAndRefresh(local);
      } else {
        local->Close();
      }
    }
  }
  return done;
}

}  // namespace

CommandOptions::CommandOptions(std::string_view text) {
  size_t start = 0;
  // "DbName=Home\r\nsilent\n" gives the two lines "DbName=Home" and "silent"; the final line break
  // adds no empty third line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    start = end + 1;
  }
}

std::string CommandOptions::Value(std::string_view name) const {
  for (const std::string& line : lines_) {
    // Only the first "=" separates, so "DbPassword=a=b" has the value "a=b". A missing option and
    // one with an empty value both come back as an empty string.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (SameText(std::string_view(line).substr(0, equals), name)) {
      return StripQuotes(std::string_view(line).substr(equals + 1));
    }
  }
  return {};
}

bool CommandOptions::Flag(std::string_view name) const {
  for (const std::string& line : lines_) {
    // The whole line must match, so "silent=1" does not set the flag "silent".
    if (SameText(line, name)) return true;
  }
  return false;
}

// The reference points to an object the list owns. A caller that does anything which may refresh
// the list must find the database again before using it further.
TPwdBase& FindDatabaseByName(std::string_view name) {
  TDatabaseList& list = DatabaseList();
  if (!name.empty()) {
    for (const std::unique_ptr<TPwdBase>& db : list) {
      if (AnsiSameText(db->Name(), name) || AnsiSameText(db->FileName(), name)) return *db;
    }
  }
  if (list.size() == 1) return *list.front();
  if (name.empty()) throw Exception(LoadResString("Database is not specified."));
  throw Exception(FormatText(LoadResString("Database '%s' is not found."), {name}));
}

TPwdFolder* FindFolderByName(TPwdFolder& folder, std::string_view name, bool by_path) {
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (!item->IsFolder()) continue;
    auto* child = static_cast<TPwdFolder*>(item);
    // Each child is compared before its own subfolders are searched, and the starting folder
    // itself is never a match.
    if (AnsiSameText(by_path ? child->GetPath() : child->Name(), name)) return child;
    if (TPwdFolder* found = FindFolderByName(*child, name, by_path)) return found;
  }
  return nullptr;
}

std::function<void(bool failed)>& SignalActiveSyncEvent() {
  static std::function<void(bool failed)> signal;
  return signal;
}

bool AddDataCommand(TMainForm* main_form, const std::string& options,
                    const std::string& record_text) {
  BeginWait();
  AutoRefreshHold hold;
  // Destroyed in reverse order: the application is hidden first, then the refresh hold ends. Both
  // happen after RunRemoteCommand has shown any error, so the message appears while the
  // application is still visible.
  ShownForCommand shown(main_form);
  return RunRemoteCommand([&] { return AddData(main_form, options, record_text); });
}

bool SyncCommand(TMainForm* /*main_form*/, const std::string& options) {
  const bool done = RunRemoteCommand([&] { return Sync(options); });
  // Reached after a failure too, because RunRemoteCommand lets no exception from the body through;
  // a waiting host therefore gets its answer either way.
  if (const auto& signal = SignalActiveSyncEvent()) signal(!done);
  return done;
}

}  // namespace pelorin::shell
