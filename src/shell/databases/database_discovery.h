#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/workspace/folder_listing.h"

namespace pelorin {
class IniFile;
class TPwdBase;
}  // namespace pelorin

namespace pelorin::shell {

// Every database file found in the database folders, open or not, in the order the scans
// found them (new files are appended). Owns the database objects. The scans and the commands
// that open, close and free databases run on the GUI thread, the only one that may touch it.
using TDatabaseList = std::vector<std::unique_ptr<TPwdBase>>;
TDatabaseList& DatabaseList();
// The administrator's "RJV.ini" of the first scanned folder that has one, or nullptr. The scans
// make and drop it and the restrictions read it, on the GUI thread: no other thread may touch
// it.
IniFile* AdminIni();

// What the current scan knows of a database, kept in the database object's Tag.
enum class ScanMark : uintptr_t {
  kNotSeen = 0,      // not found by the current scan (yet)
  kNewOrReread = 1,  // new, or read again because its file changed
  kUnchanged = 2,    // found and unchanged
};
ScanMark GetScanMark(const TPwdBase& database);
void SetScanMark(TPwdBase& database, ScanMark mark);

// A database that a refresh could not read again: another program changed its password, or left
// its file cut or damaged. An open one was closed by the failed read, and the views were made to
// let go of its items first.
struct ReloadFailure {
  TPwdBase* database = nullptr;  // still listed
  std::string name;              // as it was listed before the read
  std::string reason;            // what the read said
};
using ReloadFailures = std::vector<ReloadFailure>;
// What tells the user which databases could not be read again and why, one paragraph each.
std::string ReloadFailuresText(const ReloadFailures& failures);
// Tells it in one error box (nothing when there are none), while no automatic refresh can run.
void ReportReloadFailures(const ReloadFailures& failures);

struct RefreshOptions {
  // Keep the existing database objects (they may be open) and only add, remove and re-read;
  // otherwise the list is made afresh (only when no database can be open).
  bool keep_list = false;
  // Re-read only the files whose save counter changed.
  bool changed_only = false;
  // Keep the plain item tree of every newly found database instead of dropping it.
  bool keep_loaded = false;
  // Where the open databases that could not be read again are told; nullptr: the refresh tells
  // the user itself at its end.
  ReloadFailures* failures = nullptr;
};

// Scans every database folder, updates DatabaseList and renews the folder watches. True when
// a database was added, removed or read again (also when the read failed: the database was
// closed then).
[[nodiscard]] bool RefreshDatabases(const RefreshOptions& options);
// One folder of the scan: marks the known databases found there, adds the new files. With
// KeptListing::kUse a folder unchanged since its last listing is not read again. `spares` as
// for AddDatabaseFile.
void ScanDatabaseFolder(const std::string& folder, const std::string& name_template,
                        bool keep_loaded, KeptListing listing = KeptListing::kUse,
                        TDatabaseList* spares = nullptr);
// Reads the file's plain part and appends a database object for it; a file that throws while
// read is not listed. `spares` are closed databases that a refresh making the list afresh
// dropped: the last of them is destroyed and the new object made in its memory (none left, or
// none given: a new allocation).
void AddDatabaseFile(const std::string& file_name, bool keep_loaded,
                     TDatabaseList* spares = nullptr);
// The file-name template of databases (policy, then setting, default "RJV*.dat"), always with
// one "*".
std::string GetDbFileNameTemplate();
// Whether a file name matches the template ("*" any text, "?" one character), without
// regard to case.
bool MatchesFileNameTemplate(const std::string& name, const std::string& name_template);
// The known database of that file (full path, without regard to case), or nullptr.
TPwdBase* FindDatabaseByFileName(const std::string& path);
// Frees every database, front first, until the list is empty.
void FreeDatabaseList();
// Frees the list, the administrator's ini file, the slow folders and the folder watches.
void FreeDiscovery();

}  // namespace pelorin::shell
