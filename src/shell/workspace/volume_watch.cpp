/*
 * Refreshes the database tree when something is mounted or unmounted at, above or below a database
 * folder. On each tick of the main timer the watch asks its source whether the mount table
 * changed, compares the mount points with the set it kept from before, and holds those that came
 * or went against the folders. A match raises a pending flag, which outlasts the tick while a
 * command holds the refresh lock.
 */
#include "shell/workspace/volume_watch.h"

#include <memory>
#include <utility>

#include "gui/auto_refresh.h"
#include "platform/app_paths.h"
#include "platform/database_locations.h"
#include "platform/mount_table.h"
#include "shell/commands/main_form_handlers.h"
#include "shell/dragdrop/view_refresh.h"

namespace pelorin::shell {

namespace {

// Strictly below the folder. The slash looked for after the prefix keeps "/mnt/database" from
// counting as inside "/mnt/data"; the root already ends in that slash, so it has a test of its
// own.
bool Inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

VolumeWatch::Source VolumeWatch::SystemSource() {
  // Copies of the callback share this one table watch and keep it alive.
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
  if (!source_.changed()) return false;
  std::set<std::string> now;
  for (std::string& point : source_.mount_points()) now.insert(std::move(point));
  std::set<std::string> came_or_went;
  for (const std::string& point : now) {
    if (!known_.contains(point)) came_or_went.insert(point);
  }
  for (const std::string& point : known_) {
    if (!now.contains(point)) came_or_went.insert(point);
  }
  // Kept before the folders are compared, so that the early return below cannot make the same
  // mount count again at the next call.
  known_ = std::move(now);
  for (const std::string& point : came_or_went) {
    for (const std::string& folder : folders) {
      if (MountConcernsFolder(point, folder)) return true;
    }
  }
  return false;
}

std::vector<std::string> WatchedDatabaseFolders() {
  std::vector<std::string> folders;
  for (const DatabaseFolder& folder : DatabaseFolders()) {
    // Inside expects no slash at the end: with "/data/" it would look for a second one and miss
    // "/data/x".
    folders.push_back(WithoutTrailingSlash(ExpandAppPath(folder.path)));
  }
  return folders;
}

void CheckVolumeChanges(TMainForm& mf, VolumeWatch& watch, bool& pending) {
  // Asked even while the lock is held, so that the change is remembered in the flag.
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
  auto state = std::make_shared<State>(std::move(source));
  // The handler set before is moved into the new one and still runs first at each tick.
  handlers.MainTimerTick = [earlier = std::move(handlers.MainTimerTick), state](TMainForm& mf) {
    if (earlier) earlier(mf);
    CheckVolumeChanges(mf, state->watch, state->pending);
  };
}

}  // namespace pelorin::shell
