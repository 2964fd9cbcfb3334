#pragma once

// A small file system that a test fills up, for the behaviour on a full disk: a tmpfs in a
// mount namespace of a child process of its own, so that nothing of it outlives the child.
// Mounting needs root (CAP_SYS_ADMIN); without it the child exits with kNoSmallFileSystem and
// the test is skipped.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/child_process.h"

namespace pelorin::testing {

inline constexpr int kNoSmallFileSystem = 77;

// Runs `body` in a child with a file system of `kib` KiB mounted on the folder `at` (which
// exists); returns the child's exit code (see ExitCode).
template <class F>
int WithSmallFileSystem(const std::string& at, int kib, F body) {
  return ExitCode(Spawn([&] {
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return kNoSmallFileSystem;
    }
    return body();
  }));
}

// Fills the file system of `folder` with the file `folder`/fill until only `left` bytes are free
// (in whole pages). False when that fails.
inline bool FillLeaving(const std::string& folder, size_t left) {
  const std::string path = folder + "/fill";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
  }
  struct stat st;
  const bool done = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= left &&
                    ::ftruncate(fd, st.st_size - static_cast<off_t>(left)) == 0;
  return ::close(fd) == 0 && done;
}

}  // namespace pelorin::testing
