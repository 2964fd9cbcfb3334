#include "platform/shared_objects/shared_mapping.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "crypto/exception.h"
#include "platform/shared_objects/object_namespace.h"
#include "platform/shared_objects/runtime_folder.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

constexpr mode_t kOwnerOnly = 0600;

enum class Standing {
  kUsable,     // this user's, private to the user, of at least the size asked for
  kBeingMade,  // this user's and private, not sized yet: its maker is between creating and sizing
  kForeign,    // another user's, open to others, or smaller than asked
};

Standing StandingOf(int fd, size_t size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0 || info.st_size < 0) {
    return Standing::kForeign;
  }
  if (info.st_size == 0) return Standing::kBeingMade;
  return static_cast<size_t>(info.st_size) >= size ? Standing::kUsable : Standing::kForeign;
}

[[noreturn]] void ThrowCannotCreate(std::string_view name, int error) {
  throw SystemError("Cannot create the shared memory '" + std::string(name) + "'.", error);
}

// A link in the folder is never followed: the object is the file itself or nothing.
constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

}  // namespace

std::string UserObjectPath(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw Exception("Invalid name of a shared object: '" + std::string(name) + "'.");
  }
  // Tests (and end-to-end runs) keep their objects apart from each other's and from a running
  // program's with a namespace of their own.
  const std::string file = NamespacedName(name);
  if (file.size() > NAME_MAX) {
    throw Exception("The name of a shared object is too long: '" + std::string(name) + "'.");
  }
  return UserRuntimeFolder() + "/" + file;
}

std::unique_ptr<SharedMapping> SharedMapping::Create(std::string_view name, size_t size) {
  const std::string path = UserObjectPath(name);
  UniqueFd fd(::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kOwnerOnly));
  if (!fd.IsOpen()) {
    const int error = errno;
    if (error != EEXIST) ThrowCannotCreate(name, error);
    fd.Reset(::open(path.c_str(), kOpenFlags));
    if (!fd.IsOpen()) ThrowCannotCreate(name, errno == ENOENT ? EEXIST : errno);
    switch (StandingOf(fd.Get(), size)) {
      case Standing::kBeingMade:
        // Sizing it here too is harmless: both makers give the contract's size, and the block
        // stays zero-filled.
        if (::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) ThrowCannotCreate(name, errno);
        [[fallthrough]];
      case Standing::kUsable:
        return std::unique_ptr<SharedMapping>(new SharedMapping(std::move(fd), size, false));
      case Standing::kForeign:
        break;
    }
    ThrowCannotCreate(name, EACCES);
  }
  // The mode may not depend on the umask; ftruncate fills the new block with zeros.
  if (::fchmod(fd.Get(), kOwnerOnly) != 0 || ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    ThrowCannotCreate(name, error);
  }
  return std::unique_ptr<SharedMapping>(new SharedMapping(std::move(fd), size, true));
}

std::unique_ptr<SharedMapping> SharedMapping::Open(std::string_view name, size_t size) {
  std::string path;
  try {
    path = UserObjectPath(name);
  } catch (const Exception&) {
    errno = EACCES;  // no runtime folder of the user's own: nothing of the user's is there
    return nullptr;
  }
  UniqueFd fd(::open(path.c_str(), kOpenFlags));
  if (!fd.IsOpen()) {
    if (errno == ELOOP) errno = EACCES;  // a link someone put in the name's place
    return nullptr;
  }
  switch (StandingOf(fd.Get(), size)) {
    case Standing::kUsable:
      break;
    case Standing::kBeingMade:
      errno = ENOENT;  // nothing in it yet
      return nullptr;
    case Standing::kForeign:
      errno = EACCES;
      return nullptr;
  }
  return std::unique_ptr<SharedMapping>(new SharedMapping(std::move(fd), size, false));
}

void SharedMapping::Remove(std::string_view name) {
  try {
    ::unlink(UserObjectPath(name).c_str());
  } catch (const Exception&) {
    // Without a runtime folder there is nothing to take away.
  }
}

std::unique_ptr<SharedMappingView> SharedMapping::Map() const {
  std::unique_ptr<GuardedMapping> mapping = GuardedMapping::Map(fd_.Get(), size_);
  if (mapping == nullptr) return nullptr;
  return std::unique_ptr<SharedMappingView>(new SharedMappingView(std::move(mapping)));
}

SharedMappingView::~SharedMappingView() = default;

}  // namespace pelorin
