#include "shell/databases/database_discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "crypto/secure_wipe.h"
#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "platform/files/checked_io.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/policies.h"
#include "platform/settings/settings_store.h"
#include "platform/system/parallel_runs.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/text.h"
#include "shell/databases/custom_icons.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/open_database.h"
#include "shell/databases/restrictions.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/shell_state.h"
#include "shell/workspace/folder_listing.h"
#include "shell/workspace/folder_watch.h"
#include "shell/workspace/known_paths.h"

namespace pelorin::shell {

namespace {

// How many database objects, and their paths, are asked for before they are used, where many
// are gone through: they lie apart in memory, and the misses then overlap.
constexpr size_t kObjectsAhead = 8;
constexpr size_t kPathsAhead = 4;
// The known files' statuses of a folder are taken on up to this many threads, each taking
// about this many: one status costs a few microseconds, starting a thread some tens.
constexpr unsigned kStatusThreads = 4;
constexpr size_t kStatusesPerThread = 128;
// A folder search that fails after this long marks the folder as slow.
constexpr uint32_t kSlowFolderMs = 5000;
// How long a scan waits for the lock of a shared database that may be in another's save.
constexpr int32_t kConcurrentLockSeconds = 3;

std::unique_ptr<IniFile>& AdminIniSlot() {
  static std::unique_ptr<IniFile> ini;
  return ini;
}

// The status of each listed database's file as the current refresh's folder scan found it, by
// list position, so that deciding what to read again costs no second look at the file.
struct ScannedStatus {
  // The status is left unset until taken: a list of many databases would be cleared for
  // nothing at every refresh.
  ScannedStatus() : known(false) {}
  bool known;
  struct stat st;
};
std::vector<ScannedStatus>& ScannedStatuses() {
  static std::vector<ScannedStatus> statuses;
  return statuses;
}

bool IsSlowFolder(const std::string& folder) {
  const std::vector<std::string>& slow = ShellRunState().SlowFolders;
  return std::find(slow.begin(), slow.end(), folder) != slow.end();
}

std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') {
    dir += '/';
  }
  return dir;
}

// Ordinary files only (a link counts by what it points to); sub-folders and the like are not
// databases.
bool IsOrdinaryFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A read for the list of closed databases (when `listing`): the file's plain part only as far
// as the list shows it, without the tree. Reads that other parts of the program make later
// (the report of expired records, the fill wizard) get the plain tree as before.
class ListingRead {
 public:
  ListingRead(TPwdBase& database, bool listing) : database_(database) {
    if (listing) database_.SetReadsPlainTree(false);
  }
  ~ListingRead() { database_.SetReadsPlainTree(true); }
  ListingRead(const ListingRead&) = delete;
  ListingRead& operator=(const ListingRead&) = delete;

 private:
  TPwdBase& database_;
};

// Reads a kept database again (a closed one only for its plain part). An open one whose read
// fails is closed by the engine and its items freed: the views let go of them (`shown`, taken
// before the first database of the refresh was read again, tells whether they show its items),
// and the failure is noted for the user. A closed one whose plain part cannot be read stays
// listed as it was; nothing of it is lost, and opening it tells why.
void ReadAgain(TPwdBase& d, const DatabasesShown& shown, ReloadFailures& failures) {
  if (!d.IsOpen()) {
    try {
      const ListingRead listing(d, true);
      d.Reload();
      d.Close();
    } catch (const std::exception&) {
      if (d.IsOpen()) {
        d.Close();
      }
    }
    return;
  }
  const std::string name = d.Name();
  const bool on_view = shown.Holds(d);
  try {
    d.Reload();
  } catch (const std::exception& e) {
    if (d.IsOpen()) {
      d.Close();
    }
    LetGoOfDatabaseItems(MainForm() != nullptr ? MainForm()->Ui().Tree : nullptr, d, on_view);
    failures.push_back({&d, name, e.what()});
  }
}

// Step 8 of a refresh that keeps the list: what becomes of each known database.
bool UpdateKeptDatabases(const RefreshOptions& options, ReloadFailures& failures) {
  bool changed = false;
  TDatabaseList& list = DatabaseList();
  std::vector<ScannedStatus>& statuses = ScannedStatuses();
  // Asked once, while every item is whole: a database read again frees the items the views
  // may still name until they are filled again.
  const DatabasesShown shown = DatabasesOnView();
  size_t i = 0;
  while (i < list.size()) {
    // Asked ahead, as in the scan's table of paths.
    if (i + kObjectsAhead < list.size()) {
      __builtin_prefetch(&list[i + kObjectsAhead]->Tag);
      __builtin_prefetch(&list[i + kObjectsAhead]->FileName());
    }
    TPwdBase& d = *list[i];
    // A shared database not seen may be in the middle of another's save (its file renamed
    // away for a moment): when its lock can be had, nobody is saving it.
    if (GetScanMark(d) == ScanMark::kNotSeen && d.ConcurrentWrite()) {
      if (d.LockDatabase(kConcurrentLockSeconds)) {
        if (IsOrdinaryFile(d.FileName())) {
          SetScanMark(d, ScanMark::kUnchanged);
        }
        (void)d.UnlockDatabase(false);
      } else {
        SetScanMark(d, ScanMark::kNewOrReread);
      }
    }
    if (GetScanMark(d) == ScanMark::kNotSeen && !d.IsOpen()) {
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      if (i < statuses.size()) {
        statuses.erase(statuses.begin() + static_cast<ptrdiff_t>(i));
      }
      changed = true;
      continue;
    }
    const bool qualifies =
        !d.IsOpen() || (GetScanMark(d) == ScanMark::kUnchanged &&
                        (!d.Modified() || (d.ConcurrentWrite() && options.changed_only)));
    // An unchanged file status spares the read of the save counter; the status is asked only
    // where the counter would be read.
    const auto may_have_changed = [&] {
      return i < statuses.size() && statuses[i].known ? d.FileMayHaveChanged(statuses[i].st)
                                                      : d.FileMayHaveChanged();
    };
    if (qualifies &&
        (!options.changed_only ||
         (may_have_changed() && TPwdBase::ReadSaveCounter(d.FileName()) != d.SaveCounter()))) {
      ReadAgain(d, shown, failures);
      SetScanMark(d, ScanMark::kNewOrReread);
    }
    // What the logged-on user may do comes from the file read again: another program may have
    // taken every change right from them, or given it back.
    if (GetScanMark(d) == ScanMark::kNewOrReread && d.IsOpen() && MainForm() != nullptr) {
      CheckOpenState(d, MainForm()->Ui().Tree, false, true);
    }
    if (GetScanMark(d) == ScanMark::kNewOrReread) {
      changed = true;
    }
    ++i;
  }
  return changed;
}

void RenewFolderWatches() {
  std::vector<std::string> folders;
  for (const DatabaseFolder& entry : DatabaseFolders()) {
    folders.push_back(IsSlowFolder(entry.path) ? std::string() : ExpandAppPath(entry.path));
  }
  FolderWatches().Watch(folders);
}

}  // namespace

TDatabaseList& DatabaseList() {
  static TDatabaseList list;
  return list;
}

IniFile* AdminIni() { return AdminIniSlot().get(); }

ScanMark GetScanMark(const TPwdBase& database) { return static_cast<ScanMark>(database.Tag); }

void SetScanMark(TPwdBase& database, ScanMark mark) { database.Tag = static_cast<uintptr_t>(mark); }

bool MatchesFileNameTemplate(const std::string& name, const std::string& name_template) {
  return MatchesFoldedMask(FoldCase(name), FoldCase(name_template));
}

std::string GetDbFileNameTemplate() {
  std::string name_template = GetPolicyString("DbFileNameTemplate", "");
  if (name_template.empty()) {
    SettingsGroup group(false);
    name_template = group ? AppSettings().ReadString(kDefaultIniSection, "DbFileNameTemplate",
                                                     kDefaultDbFileNameTemplate)
                          : std::string(kDefaultDbFileNameTemplate);
    if (name_template.empty()) {
      name_template = kDefaultDbFileNameTemplate;
    }
  }
  if (name_template.find('*') == std::string::npos) {
    const size_t dot = name_template.find('.');
    if (dot == std::string::npos) {
      name_template += '*';
    } else {
      name_template.replace(dot, 1, "*.");
    }
  }
  return name_template;
}

TPwdBase* FindDatabaseByFileName(const std::string& path) {
  const std::string folded = FoldCase(path);
  for (const std::unique_ptr<TPwdBase>& d : DatabaseList()) {
    if (FoldCase(d->FileName()) == folded) {
      return d.get();
    }
  }
  return nullptr;
}

namespace {

// A new database object for a file. A refresh that makes the list afresh makes its new objects
// in the memory of the closed ones it drops, each right after that one is destroyed. A folder
// of many files then costs no allocation and no free per database, and the new object is
// written into memory its predecessor has just left in the cache instead of memory that every
// dropped object went through before the first file was read. The memory is wiped in between,
// as a free would wipe it: what the old object held (the short texts its strings kept in
// place, passwords among them) does not live on in the new one.
std::unique_ptr<TPwdBase> NewDatabaseObject(TDatabaseList* spares) {
  if (spares == nullptr || spares->empty()) {
    return std::make_unique<TPwdBase>(TPwdBase::ForFile{});
  }
  TPwdBase* memory = spares->back().release();
  spares->pop_back();
  memory->~TPwdBase();
  SecureZero(memory, sizeof(TPwdBase));
  try {
    return std::unique_ptr<TPwdBase>(new (memory) TPwdBase(TPwdBase::ForFile{}));
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
}

// The databases a refresh that makes the list afresh may make again in their memory: the
// closed ones, which hold no file, lock or log client, so that destroying them a little later
// than the rest changes nothing outside them. The rest are destroyed at once, in list order.
// The spares are kept last first, so that the new objects, made in name order, take them in
// list order.
TDatabaseList DropDatabaseList() {
  TDatabaseList doomed;
  doomed.swap(DatabaseList());
  TDatabaseList spares;
  spares.reserve(doomed.size());
  for (std::unique_ptr<TPwdBase>& d : doomed) {
    const TPwdBase& database = *d;
    if (!database.IsOpen() && !database.FileHeld() && database.LockCount() == 0 &&
        database.LogClient() == nullptr && typeid(database) == typeid(TPwdBase)) {
      spares.push_back(std::move(d));
    } else {
      d.reset();
    }
  }
  std::reverse(spares.begin(), spares.end());
  return spares;
}

}  // namespace

void AddDatabaseFile(const std::string& file_name, bool keep_loaded, TDatabaseList* spares) {
  std::unique_ptr<TPwdBase> database = NewDatabaseObject(spares);
  try {
    SetScanMark(*database, ScanMark::kNewOrReread);
    database->SetFileName(file_name);
    // Without a password only the plain part is read (of the tree only when it is kept); a file
    // that cannot be read still gives an object whose name says why.
    {
      const ListingRead listing(*database, !keep_loaded);
      database->Open({});
    }
    DatabaseList().push_back(std::move(database));
    if (!keep_loaded) {
      DatabaseList().back()->Close();
    }
  } catch (const std::exception&) {
    // Not listed.
  }
}

void ScanDatabaseFolder(const std::string& folder, const std::string& name_template,
                        bool keep_loaded, KeptListing listing, TDatabaseList* spares) {
  if (IsSlowFolder(folder)) {
    return;
  }
  const std::string dir = WithSeparator(ExpandAppPath(folder));
  BusyScope busy;
  const uint32_t t0 = GetTickCount();
  // The folder stays open for the scan: its status tells whether its kept listing holds, and
  // the known files' statuses are taken relative to it.
  const UniqueFd folder_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string_view> names;
  const bool searched =
      folder_fd.IsOpen() &&
      KeptFolderListings().List(dir, folder_fd.Get(), name_template, listing, names);
  if ((!searched || names.empty()) && TickElapsed(GetTickCount(), t0, kSlowFolderMs + 1)) {
    ShellRunState().SlowFolders.push_back(folder);
  }
  // The known databases by their full paths, so that a folder of many files is not searched
  // through the whole list once per file.
  TDatabaseList& list = DatabaseList();
  // A refresh that starts from an empty list knows none of the names.
  const bool none_known = list.empty();
  KnownPaths known(none_known ? names.size() : list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (i + kObjectsAhead < list.size()) {
      __builtin_prefetch(&list[i + kObjectsAhead]->FileName());
    }
    if (i + kPathsAhead < list.size()) {
      __builtin_prefetch(list[i + kPathsAhead]->FileName().data());
    }
    known.Add(list[i]->FileName(), i);
  }
  // Known files are only marked; the new ones are added in name order, which is stable between
  // runs (the platform's search gives no order). They are copied: reading a new file may let
  // the application handle its messages, and the views last only until the folder's next
  // listing.
  std::vector<std::string> fresh;
  // The known files named exactly as their databases, by list position, whose statuses are
  // taken once every name is looked up: the look-ups then run on warm caches, not between
  // system calls.
  struct ToStat {
    size_t at;
    const char* name;  // the listing's, ended by a zero
  };
  std::vector<ToStat> to_stat;
  std::string path;
  for (const std::string_view name : names) {
    if (none_known) {
      fresh.emplace_back(name);
      continue;
    }
    path.assign(dir).append(name);
    const size_t at = known.Find(path);
    if (at == KnownPaths::kNone) {
      fresh.emplace_back(name);
      continue;
    }
    SetScanMark(*list[at], ScanMark::kUnchanged);
    // Only for a database named exactly so: one whose name differs in case from the file's is
    // asked by its own name when its fate is decided.
    if (list[at]->FileName() == path) {
      to_stat.push_back({at, name.data()});
    }
  }
  if (!to_stat.empty()) {
    std::vector<ScannedStatus>& statuses = ScannedStatuses();
    if (statuses.size() < list.size()) {
      statuses.resize(list.size());
    }
    // Relative to the folder: the path's walk is not made again for every file. The calls
    // are independent and each writes its own status: a long list is split over a few
    // threads.
    const int dir_fd = folder_fd.Get();
    ForEachRunInParallel(to_stat.size(), kStatusesPerThread, kStatusThreads,
                         [&to_stat, &statuses, dir_fd](size_t begin, size_t end) {
                           for (size_t i = begin; i < end; ++i) {
                             ScannedStatus& status = statuses[to_stat[i].at];
                             status.known = ::fstatat(dir_fd, to_stat[i].name, &status.st, 0) == 0;
                           }
                         });
  }
  // Sorted by reference: moving the names themselves about costs more than comparing them.
  std::vector<const std::string*> in_order;
  in_order.reserve(fresh.size());
  for (const std::string& name : fresh) {
    in_order.push_back(&name);
  }
  std::sort(in_order.begin(), in_order.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  known.Reserve(list.size() + fresh.size());
  for (const std::string* fresh_name : in_order) {
    const std::string& name = *fresh_name;
    path.assign(dir).append(name);
    // Two new names may differ only in case: the second is the database the first added.
    const KnownPaths::Key key = KnownPaths::KeyOf(path);
    const size_t at = known.Find(path, key);
    if (at != KnownPaths::kNone) {
      SetScanMark(*list[at], ScanMark::kUnchanged);
      continue;
    }
    const size_t before = list.size();
    AddDatabaseFile(path, keep_loaded, spares);
    if (list.size() > before) {
      const std::string& added = list.back()->FileName();
      if (added == path) {
        known.Add(added, list.size() - 1, key);
      } else {
        known.Add(added, list.size() - 1);
      }
    }
  }
  if (AdminIniSlot() == nullptr && IsOrdinaryFile(dir + "RJV.ini")) {
    AdminIniSlot() = std::make_unique<IniFile>(dir + "RJV.ini");
  }
}

bool RefreshDatabases(const RefreshOptions& options) {
  bool changed = false;
  BusyScope busy;
  LockAutoRefresh();
  // Statuses of this refresh's scans only.
  ScannedStatuses().clear();
  struct ForgetStatuses {
    ~ForgetStatuses() { ScannedStatuses().clear(); }
  } forget_statuses;
  struct Unlock {
    ~Unlock() { UnlockAutoRefresh(); }
  } unlock;
  // A database can be read only with its cipher registered.
  if (CryptAlgorithmList().empty()) {
    RegisterDefaultCryptAlgorithms();
  }
  // The closed databases of a list made afresh, whose memory the new ones take; those left
  // over (as many as the files that went) are destroyed with the refresh.
  TDatabaseList spares;
  if (!options.keep_list) {
    spares = DropDatabaseList();
  } else {
    for (const std::unique_ptr<TPwdBase>& d : DatabaseList()) {
      SetScanMark(*d, ScanMark::kNotSeen);
    }
  }
  AdminIniSlot().reset();
  const std::string name_template = GetDbFileNameTemplate();
  // A list made afresh reads every folder afresh too (its listing is kept for the next
  // refresh); one that keeps the list trusts a folder that did not change.
  const KeptListing listing = options.keep_list ? KeptListing::kUse : KeptListing::kIgnore;
  for (const DatabaseFolder& entry : DatabaseFolders()) {
    ScanDatabaseFolder(entry.path, name_template, options.keep_loaded, listing, &spares);
  }
  spares.clear();
  ReloadFailures failures;
  if (options.keep_list && UpdateKeptDatabases(options, failures)) {
    changed = true;
  }
  RenewFolderWatches();
  if (changed) {
    // Databases came, went or were re-read: the positions of their custom images moved.
    LoadCustomIcons();
  }
  // The administrator's file was looked for again: the main window's commands follow what it
  // restricts now.
  if (TMainForm* mf = MainForm()) {
    ApplyRestrictions(*mf);
  }
  if (options.failures != nullptr) {
    options.failures->insert(options.failures->end(), failures.begin(), failures.end());
  } else {
    ReportReloadFailures(failures);
  }
  return changed;
}

std::string ReloadFailuresText(const ReloadFailures& failures) {
  std::string text;
  for (const ReloadFailure& failure : failures) {
    if (!text.empty()) {
      text += "\r\r";
    }
    text +=
        FormatText(LoadResString("The database '%s' could not be read again and was closed.\r%s"),
                   {failure.name, failure.reason});
  }
  return text;
}

void ReportReloadFailures(const ReloadFailures& failures) {
  if (failures.empty()) {
    return;
  }
  // Whatever the box lets run meanwhile must not rebuild the views under the caller.
  const AutoRefreshHold hold;
  MsgBox(ReloadFailuresText(failures), MB_ICONERROR);
}

void FreeDatabaseList() {
  // Taken out of the list first, so that the list is empty while they go (erasing them one by
  // one from the front would move the rest of the list once per database).
  TDatabaseList doomed;
  doomed.swap(DatabaseList());
  for (std::unique_ptr<TPwdBase>& d : doomed) {
    d.reset();
  }
}

void FreeDiscovery() {
  FolderWatches().Close();
  FreeDatabaseList();
  AdminIniSlot().reset();
  ShellRunState().SlowFolders.clear();
  KeptFolderListings().Clear();
}

}  // namespace pelorin::shell
