/*
 * Creates a uniquely named file and ties its life to a TempFile: a path that is not empty means
 * the object still has to unlink it. Moves hand that duty on, and move assignment first removes
 * the file held so far.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/system_error.h"

namespace pelorin {

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)) {
  // A moved-from string may still hold text, and the source's destructor would then unlink the
  // file that now belongs here.
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

TempFile::~TempFile() { Remove(); }

void TempFile::Remove() noexcept {
  fd_.Reset();
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

TempFile CreateTempFile(const std::string& folder, const std::string& prefix,
                        const std::string& suffix) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '/') pattern.push_back('/');
  pattern.append(prefix);
  pattern.append("XXXXXX");
  pattern.append(suffix);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemps fills in the six X's in place, so it needs a writable, terminated buffer, and the
  // suffix length to find them.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) ThrowLastSystemError("Cannot create a temporary file in " + folder);
  TempFile file;
  file.fd_.Reset(fd);
  file.path_.assign(name.data());
  return file;
}

}  // namespace pelorin
