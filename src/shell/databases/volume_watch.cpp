/*
 * Notices volumes that come or go around the database folders and refreshes the tree for them. On
 * each main timer tick CheckVolumeChanges asks the VolumeWatch, which compares the mount points it
 * knew with the present ones and tests the differences against the folders' given and resolved
 * paths. A hit is kept in a pending flag until no lock holds automatic refreshes off. The source's
 * two functions stand between the watch and the system's mount table.
 */
#include "shell/databases/volume_watch.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "gui/services/auto_refresh.h"
#include "platform/files/mount_table.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

bool Inside(const std::string& path, const std::string& folder) {
  // The root needs its own test: for "/media" the general one would expect a second slash at index
  // 1 and find "m".
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  // The character after the prefix must be a slash, otherwise "/data/db2" would count as inside
  // "/data/db".
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The real paths the folders lead to: symbolic links followed as far as they lead, "." and
// ".." taken out.
std::set<std::string> ResolvedFolders(const std::vector<std::string>& folders) {
  std::set<std::string> resolved;
  for (const std::string& folder : folders) {
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a folder
    // whose volume is gone can still give a path. One that fails is left out here, but
    // TakeChangeOf still compares its plain path.
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
    if (!error && !real.empty()) resolved.insert(WithoutTrailingSlash(real.string()));
  }
  return resolved;
}

}  // namespace

VolumeWatch::Source VolumeWatch::SystemSource() {
  // Copies of the source share this one table watch, and with it the record of which changes were
  // already taken.
  auto table = std::make_shared<MountTableWatch>();
  return {[table] { return table->TakeChange(); },
          [] {
            std::vector<std::string> points;
            for (const MountEntry& mount : ReadMountTable()) points.push_back(mount.mount_point);
            return points;
          }};
}

VolumeWatch::VolumeWatch(Source source) : source_(std::move(source)) {
  // What is mounted when the watch starts: changes are told from here on.
  if (source_.mount_points) {
    for (std::string& point : source_.mount_points()) known_.insert(std::move(point));
  }
}

bool MountConcernsFolder(const std::string& mount_point, const std::string& folder) {
  if (folder.empty() || mount_point.empty()) return false;
  return mount_point == folder || Inside(mount_point, folder) || Inside(folder, mount_point);
}

bool VolumeWatch::TakeChangeOf(const std::vector<std::string>& folders) {
  if (!source_.changed || !source_.mount_points) return false;
  const bool changed = source_.changed();
  // The folders' real paths are looked up when they may have changed: at the first call, for
  // other folders, and when a volume came or went.
  if (!changed && resolved_known_ && folders == folders_) return false;
  std::set<std::string> places = ResolvedFolders(folders);
  // The earlier real paths are kept for this call: after an unmount a link may resolve elsewhere,
  // and only the old path still matches the vanished mount point.
  std::set<std::string> before = std::exchange(resolved_, places);
  resolved_known_ = true;
  folders_ = folders;
  if (!changed) return false;
  places.insert(folders.begin(), folders.end());
  places.merge(before);
  std::set<std::string> now;
  // Only the difference counts. A volume that left and returned to the same mount point between
  // two calls leaves both sets equal and is not reported.
  for (std::string& point : source_.mount_points()) now.insert(std::move(point));
  std::set<std::string> came_or_went;
  for (const std::string& point : now) {
    if (!known_.contains(point)) came_or_went.insert(point);
  }
  for (const std::string& point : known_) {
    if (!now.contains(point)) came_or_went.insert(point);
  }
  // Stored before the matching, which may return early; otherwise the same difference would be
  // found again at the next change.
  known_ = std::move(now);
  for (const std::string& point : came_or_went) {
    for (const std::string& folder : places) {
      if (MountConcernsFolder(point, folder)) return true;
    }
  }
  return false;
}

std::vector<std::string> WatchedDatabaseFolders() {
  std::vector<std::string> folders;
  for (const DatabaseFolder& folder : DatabaseFolders()) {
    folders.push_back(WithoutTrailingSlash(ExpandAppPath(folder.path)));
  }
  return folders;
}

void CheckVolumeChanges(TMainForm& mf, VolumeWatch& watch, bool& pending) {
  // Asking uses the change up, so the flag is only set here, never cleared by a false answer. A
  // change found while refreshes are held off thus survives to a later tick.
  if (watch.TakeChangeOf(WatchedDatabaseFolders())) pending = true;
  // Not under a command that works on the databases: the refresh waits until it is over.
  if (!pending || AutoRefreshLock() > 0) return;
  pending = false;
  RefreshTree(mf, true, false);
}

void InstallVolumeHandlers(MainFormHandlers& handlers, VolumeWatch::Source source) {
  struct State {
    explicit State(VolumeWatch::Source s) : watch(std::move(s)) {}
    VolumeWatch watch;
    bool pending = false;
  };
  // The handler is a copyable std::function, so its copies share this state instead of each
  // watching on its own.
  auto state = std::make_shared<State>(std::move(source));
  handlers.MainTimerTick = [earlier = std::move(handlers.MainTimerTick), state](TMainForm& mf) {
    if (earlier) earlier(mf);
    CheckVolumeChanges(mf, state->watch, state->pending);
  };
}

}  // namespace pelorin::shell
