#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// Volumes mounted or unmounted where the database folders lie, so that databases on a stick
// appear and vanish without a manual refresh: a mount point that came or went counts when it
// is a database folder, lies inside one, or holds one.
class VolumeWatch {
 public:
  struct Source {
    // Whether the mount table changed since the last ask (never waits).
    std::function<bool()> changed;
    // The mount points there are now.
    std::function<std::vector<std::string>()> mount_points;
  };
  // Over the process's mount table.
  static Source SystemSource();

  // Learns the mount points there are now.
  explicit VolumeWatch(Source source);
  // True when the mount table changed since the last call (or since the watch was made) by a
  // mount point of `folders` (as above). A folder counts by its path and by the real path it
  // leads to (through symbolic links), now or at the previous call: the mount table names real
  // paths, and a link into a volume that went leads nowhere any more.
  [[nodiscard]] bool TakeChangeOf(const std::vector<std::string>& folders);

 private:
  Source source_;
  std::set<std::string> known_;
  // The folders of the previous call and the real paths they led to then.
  std::vector<std::string> folders_;
  std::set<std::string> resolved_;
  bool resolved_known_ = false;
};

// Whether a mount point concerns a database folder: the same folder, one inside it, or one
// that holds it.
bool MountConcernsFolder(const std::string& mount_point, const std::string& folder);

// The database folders as the watch compares them: expanded, without a trailing separator.
std::vector<std::string> WatchedDatabaseFolders();

// The main timer's look at the volumes: a change that concerns a database folder rebuilds the
// tree and the list as "Refresh list" does, once the automatic refreshes are no longer held off.
// `watch` is the main window's.
void CheckVolumeChanges(TMainForm& mf, VolumeWatch& watch, bool& pending);

// Puts the look at the volumes into the main timer's tick, after what the tick did before.
void InstallVolumeHandlers(MainFormHandlers& handlers,
                           VolumeWatch::Source source = VolumeWatch::SystemSource());

}  // namespace pelorin::shell
