#include "shell/workspace/folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "platform/files/file_stamp.h"

namespace pelorin::shell {

namespace {

// The identity of a folder: which folder its path names now.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

bool IdentifyFolder(const std::string& folder, FolderIdentity& identity) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  identity = FolderIdentity{st.st_dev, st.st_ino};
  return true;
}

class InotifyChangeSource final : public FolderChangeSource {
 public:
  InotifyChangeSource(int fd, std::string folder, FolderIdentity identity)
      : fd_(fd), folder_(std::move(folder)), identity_(identity) {}
  ~InotifyChangeSource() override { ::close(fd_); }
  InotifyChangeSource(const InotifyChangeSource&) = delete;
  InotifyChangeSource& operator=(const InotifyChangeSource&) = delete;

  bool TakeChange() override { return Drain(); }

  bool Restart() override {
    (void)Drain();
    // The watch follows the folder it was set on: once that folder is gone, or the path names
    // another one (the folder or a parent moved, something mounted over it), it watches the
    // wrong thing.
    FolderIdentity now;
    return !lost_ && IdentifyFolder(folder_, now) && now == identity_;
  }

 private:
  // Reads everything queued; true when anything was. Any event at all is a change of the
  // folder; the end of the folder itself ends the watch's use.
  bool Drain() {
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) {
        break;
      }
      changed = true;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + at, sizeof event);
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
          lost_ = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      }
    }
    return changed;
  }

  int fd_;
  std::string folder_;
  FolderIdentity identity_;
  bool lost_ = false;  // the watched folder itself was deleted, moved or unmounted
};

// One entry of a folder as the polling compares it.
struct EntryState {
  std::string name;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint32_t mode = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  bool operator==(const EntryState&) const = default;
};

std::vector<EntryState> ReadFolderState(const std::string& folder) {
  std::vector<EntryState> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return entries;
  }
  const int dir_fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    EntryState s{name};
    struct stat st {};
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) {
        continue;  // sub-folders are not watched
      }
      s.size = st.st_size;
      s.mtime_ns = TimespecNs(st.st_mtim);
      s.ctime_ns = TimespecNs(st.st_ctim);
      s.mode = st.st_mode;
      s.uid = st.st_uid;
      s.gid = st.st_gid;
    }
    entries.push_back(std::move(s));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const EntryState& a, const EntryState& b) { return a.name < b.name; });
  return entries;
}

class PollingChangeSource final : public FolderChangeSource {
 public:
  explicit PollingChangeSource(std::string folder)
      : folder_(std::move(folder)), last_(ReadFolderState(folder_)) {}

  bool TakeChange() override {
    std::vector<EntryState> now = ReadFolderState(folder_);
    if (now == last_) {
      return false;
    }
    last_ = std::move(now);
    return true;
  }

 private:
  std::string folder_;
  std::vector<EntryState> last_;
};

}  // namespace

std::unique_ptr<FolderChangeSource> NewInotifyChangeSource(const std::string& folder) {
  FolderIdentity identity;
  if (!IdentifyFolder(folder, identity)) {
    return nullptr;
  }
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  // The events of the folder's files: created, deleted, renamed, written, attributes (which
  // include owner and permissions); the folder itself deleted or moved.
  constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                             IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                             IN_ONLYDIR;
  if (::inotify_add_watch(fd, folder.c_str(), kMask) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyChangeSource>(fd, folder, identity);
}

std::unique_ptr<FolderChangeSource> NewPollingChangeSource(const std::string& folder) {
  return std::make_unique<PollingChangeSource>(folder);
}

bool IsRemoteFileSystem(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) {
    return false;
  }
  // Magic numbers of linux/magic.h (and of the FUSE and CIFS/SMB2 modules).
  constexpr std::array<int64_t, 7> kRemote = {0x6969,       // NFS
                                              0x517B,       // SMB
                                              0xFF534D42,   // CIFS
                                              0xFE534D42,   // SMB2
                                              0x65735546,   // FUSE (sshfs and the like)
                                              0x564C,       // NCP
                                              0x01021997};  // 9P
  const auto type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
  return std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end();
}

std::unique_ptr<FolderChangeSource> NewFolderChangeSource(const std::string& folder) {
  if (!IsRemoteFileSystem(folder)) {
    if (std::unique_ptr<FolderChangeSource> source = NewInotifyChangeSource(folder)) {
      return source;
    }
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return nullptr;  // nothing to watch, as a failed notification call
  }
  return NewPollingChangeSource(folder);
}

void ChangeNotifications::Watch(const std::vector<std::string>& folders) {
  std::vector<std::unique_ptr<FolderChangeSource>> slots;
  slots.reserve(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string& folder = folders[i];
    if (folder.empty()) {
      slots.push_back(nullptr);
    } else if (i < slots_.size() && slots_[i] != nullptr && folders_[i] == folder &&
               slots_[i]->Restart()) {
      slots.push_back(std::move(slots_[i]));
    } else {
      // The old watch goes first, so that the folder is never watched twice.
      if (i < slots_.size()) {
        slots_[i].reset();
      }
      slots.push_back(factory_ ? factory_(folder) : NewFolderChangeSource(folder));
    }
  }
  slots_ = std::move(slots);
  folders_ = folders;
}

bool ChangeNotifications::CheckChanges() {
  bool changed = false;
  for (const std::unique_ptr<FolderChangeSource>& slot : slots_) {
    if (slot != nullptr && slot->TakeChange()) {
      changed = true;
    }
  }
  return changed;
}

ChangeNotifications& FolderWatches() {
  static ChangeNotifications watches;
  return watches;
}

}  // namespace pelorin::shell
