#pragma once

#include <string>

#include "platform/checked_io.h"

namespace pelorin {

// A temporary file made with mkstemp in a given folder: "<folder>/<prefix>XXXXXX<suffix>",
// mode 0600, close-on-exec. Removed on destruction unless Keep() was called.
class TempFile {
 public:
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  ~TempFile();

  const std::string& Path() const { return path_; }
  int Fd() const { return fd_.Get(); }
  UniqueFd& Descriptor() { return fd_; }
  // The file stays on disk (it was renamed into place or handed on).
  void Keep() { path_.clear(); }
  // Closes the descriptor and removes the file now.
  void Remove() noexcept;

 private:
  friend TempFile CreateTempFile(const std::string&, const std::string&, const std::string&);
  std::string path_;
  UniqueFd fd_;
};

TempFile CreateTempFile(const std::string& folder, const std::string& prefix,
                        const std::string& suffix = ".tmp");

}  // namespace pelorin
