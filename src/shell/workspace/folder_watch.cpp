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
#include <tuple>

namespace pelorin::shell {

namespace {

class InotifyChangeSource final : public FolderChangeSource {
 public:
  explicit InotifyChangeSource(int fd) : fd_(fd) {}
  ~InotifyChangeSource() override { ::close(fd_); }
  InotifyChangeSource(const InotifyChangeSource&) = delete;
  InotifyChangeSource& operator=(const InotifyChangeSource&) = delete;

  bool TakeChange() override {
    // Drain everything queued; any event at all is a change of the folder.
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) {
        break;
      }
      changed = true;
    }
    return changed;
  }

 private:
  int fd_;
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
      s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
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
  return std::make_unique<InotifyChangeSource>(fd);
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
  slots_.clear();
  for (const std::string& folder : folders) {
    if (folder.empty()) {
      slots_.push_back(nullptr);
    } else {
      slots_.push_back(factory_ ? factory_(folder) : NewFolderChangeSource(folder));
    }
  }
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
