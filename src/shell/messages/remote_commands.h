#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {
class TPwdBase;
class TPwdFolder;
}  // namespace pelorin

namespace pelorin::shell {

class TMainForm;

// The two commands a second instance can hand over. Errors never escape: they are shown and the
// command reports false. Nothing of the options is ever logged: they may hold a password.
// "add": stores a record made from `record_text` (a values text) in the database the options
// name ("DbName", "DbPassword", "DbFolder"; flags "confirm" shows the record window first,
// "silent" leaves out the report).
bool AddDataCommand(TMainForm* main_form, const std::string& options,
                    const std::string& record_text);
// "sync": synchronises the database the options name with its copy elsewhere ("DbName",
// "DbPassword", "RemoteDbFileName", "RemotePath", "RemoteDbName"; flags "silent",
// "TwoWaySync"). It always ends with the mobile-device host's signal, with the failure flag
// when it failed.
bool SyncCommand(TMainForm* main_form, const std::string& options);

// The options of a command: one per line (CR LF or LF). A keyed option is "name=value" (the first
// line whose name matches without regard to case gives it, unquoted); a flag is a line equal to
// its name.
class CommandOptions {
 public:
  explicit CommandOptions(std::string_view text);
  std::string Value(std::string_view name) const;
  bool Flag(std::string_view name) const;

 private:
  std::vector<std::string> lines_;
};

// The database a command names: with a name, the first database of the list whose name or full
// file name equals it without regard to case; else, and when none matches, the only database of
// a list of one. Raises "Database '%s' is not found." or "Database is not specified.".
TPwdBase& FindDatabaseByName(std::string_view name);
// Depth first below `folder`: the first folder whose name (by_path: whose path below the root,
// joined with "\") equals `name` without regard to case; nullptr when none does.
TPwdFolder* FindFolderByName(TPwdFolder& folder, std::string_view name, bool by_path);

// The signal to a mobile-device host waiting for a "sync" command: called once at its end with
// failed = the command did not succeed. Empty until the mobile-device support sets it.
std::function<void(bool failed)>& SignalActiveSyncEvent();

}  // namespace pelorin::shell
