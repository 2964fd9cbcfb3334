#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin::shell {

// Tells whether one database folder changed since it was last asked: a file created, deleted,
// renamed, written, resized, or its attributes or owner changed (sub-folders not included).
class FolderChangeSource {
 public:
  virtual ~FolderChangeSource() = default;
  // True once for every batch of changes seen since the previous call.
  [[nodiscard]] virtual bool TakeChange() = 0;
  // Asked when the folder's watch would be made anew: forgets the changes seen so far, as a
  // new watch would, and goes on watching. False when this watch cannot go on serving the
  // folder (it was deleted, moved or replaced, or the source cannot tell): a new one is made.
  [[nodiscard]] virtual bool Restart() { return false; }
};

// Over inotify: cheap, but blind to changes other machines make on a network share. Nullptr
// when the folder cannot be watched this way.
std::unique_ptr<FolderChangeSource> NewInotifyChangeSource(const std::string& folder);
// Compares the folder's entries (name, size, modification time, mode, owner) with those of
// the previous call. Works on every file system; costs one stat per entry.
std::unique_ptr<FolderChangeSource> NewPollingChangeSource(const std::string& folder);
// True when the folder lies on a file system where inotify misses other machines' changes
// (NFS, SMB/CIFS, FUSE and the like).
bool IsRemoteFileSystem(const std::string& folder);
// The default choice: inotify on a local file system, otherwise (or when inotify fails) the
// polling.
std::unique_ptr<FolderChangeSource> NewFolderChangeSource(const std::string& folder);

// The watches of the database folders: one slot per entry of DatabaseFolders, in that order;
// an empty slot for a slow folder or one that could not be watched.
class ChangeNotifications {
 public:
  using Factory = std::function<std::unique_ptr<FolderChangeSource>(const std::string& folder)>;

  // Closes every watch and empties the slots.
  void Close() {
    slots_.clear();
    folders_.clear();
  }
  // One watch for each folder, nullptr for an empty string (a folder not to watch). A slot
  // that watched the same folder keeps its watch when the watch can restart (setting up an
  // inotify watch costs far more than asking it).
  void Watch(const std::vector<std::string>& folders);
  // True when any folder reported a change since the last call (every slot is asked).
  [[nodiscard]] bool CheckChanges();
  size_t SlotCount() const { return slots_.size(); }
  bool SlotWatched(size_t slot) const { return slot < slots_.size() && slots_[slot] != nullptr; }

  // Tests put their own choice of source in place of NewFolderChangeSource.
  void SetFactory(Factory factory) { factory_ = std::move(factory); }

 private:
  std::vector<std::unique_ptr<FolderChangeSource>> slots_;
  std::vector<std::string> folders_;  // what each slot watches
  Factory factory_;
};

// The watches of the database folders; the discovery sets them and the main timer asks them, on
// the GUI thread, the only one that may touch them.
ChangeNotifications& FolderWatches();

}  // namespace pelorin::shell
