#include "shell/activesync/active_sync_export.h"

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/registry.h"
#include "platform/shared_objects/named_event.h"
#include "platform/system/guid.h"
#include "shell/databases/database_discovery.h"
#include "shell/loop/secondary_windows.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_messages.h"
#include "shell/messages/app_message_hook.h"
#include "shell/messages/main_form_message.h"
#include "shell/messages/remote_commands.h"
#include "shell/program/shell_state.h"
#include "shell/saving/close_all.h"

namespace pelorin::shell {

namespace {

enum class MissingKey { kSkip, kFail };

// Opens (makes) the key, runs `write` on it and closes it again, also when writing fails. A key
// that cannot be opened is skipped, or with kFail raises.
template <class F>
void WriteKey(const std::string& key, MissingKey missing, F write) {
  Registry& registry = AppRegistry();
  if (!registry.OpenKey("\\" + key, true)) {
    if (missing == MissingKey::kFail) throw Exception("Cannot open the registry key " + key + ".");
    return;
  }
  try {
    write(registry);
  } catch (...) {
    registry.CloseKey();
    throw;
  }
  registry.CloseKey();
}

// The first configured database folder that exists; the last one tried when none does (empty
// without folders).
std::string NewDatabaseFolder() {
  std::string folder;
  for (const DatabaseFolder& configured : DatabaseFolders()) {
    folder = ExpandAppPath(configured.path);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) break;
  }
  return folder;
}

// `text` as literal text of a printf format: each "%" doubled.
void AppendFormatText(std::string& format, std::string_view text) {
  for (const char c : text) {
    format += c;
    if (c == '%') format += '%';
  }
}

// The host's pattern for a new database's file, a printf format: the folder with a trailing
// separator and the file-name template with a number in place of each "*" of the template (a
// folder may hold a "*" of its own); a "%" of the folder or the template stands doubled, so that
// it is no conversion.
std::string NewDatabaseFileNamePattern() {
  std::string folder = NewDatabaseFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string pattern;
  AppendFormatText(pattern, folder);
  for (const char c : GetDbFileNameTemplate()) {
    if (c == '*') {
      pattern += "%d";
    } else {
      AppendFormatText(pattern, std::string_view(&c, 1));
    }
  }
  return pattern;
}

void SetEvent(const char* name) {
  if (std::unique_ptr<NamedEvent> event = NamedEvent::Open(name)) event->Set();
}

void WriteActiveSyncList(TMainForm* main_form) {
  if (DatabaseList().empty()) static_cast<void>(RefreshDatabases({}));
  for (const auto& db : DatabaseList()) {
    if (db == nullptr || db->Guid().IsNull() || db->LoadFailed()) continue;
    WriteKey(std::string(kActiveSyncKey) + "\\" + GuidToString(db->Guid()), MissingKey::kSkip,
             [&db](Registry& registry) {
               registry.WriteString("File", db->FileName());
               registry.WriteString("Name", db->Name());
             });
  }
  const std::string pattern = NewDatabaseFileNamePattern();
  // Without it the host would be told of a list that was never written.
  WriteKey(kActiveSyncKey, MissingKey::kFail,
           [&pattern](Registry& registry) { registry.WriteString("NewDbFileName", pattern); });
  if (main_form != nullptr && main_form->Ui().Form != nullptr) {
    // The databases are saved once the dialogs that were open have unwound.
    static_cast<void>(CloseSecondaryWindows());
    main_form->Ui().Form->PostMessage(main_form_message::kActiveSyncSave);
  } else {
    SignalActiveSyncEvent(false);
  }
  ShellRunState().ActiveSyncActive = true;
}

}  // namespace

void ExportActiveSyncList(TMainForm* main_form) {
  try {
    WriteActiveSyncList(main_form);
  } catch (...) {
    ResetBusy();
    ShowError("", std::current_exception());
  }
}

void SignalActiveSyncEvent(bool failed) {
  // The host sees the error before it sees the work ended.
  if (failed) SetEvent(kActiveSyncErrorEvent);
  SetEvent(kActiveSyncEvent);
}

void InstallActiveSyncHandlers(MainFormHandlers& /*h*/) {
  ExportActiveSyncList() = [] { ExportActiveSyncList(MainForm()); };
  SignalActiveSyncEvent() = [](bool failed) { SignalActiveSyncEvent(failed); };
  MainFormMessageSteps& steps = MainFormMessageSeams();
  steps.export_active_sync_list = [](TMainForm& mf) { ExportActiveSyncList(&mf); };
  if (!steps.save_all_databases) steps.save_all_databases = [](TMainForm&) { SaveAllDatabases(); };
  steps.signal_active_sync_event = [](bool failed) { SignalActiveSyncEvent(failed); };
}

}  // namespace pelorin::shell
