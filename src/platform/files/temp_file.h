#pragma once

#include <string>

#include "platform/files/checked_io.h"

namespace pelorin {

// A temporary file made with mkstemp in a given folder: "<folder>/<prefix>XXXXXX<suffix>",
// mode 0600, close-on-exec. Removed on destruction unless Keep() was called.
//
// From the moment it exists until the object ends (or Remove), the file is marked in use by a
// lock that its writer holds (an open-file-description lock, so it goes with the last copy of
// the descriptor, also when the process dies): whoever clears away stale temporary files asks
// TempFileUseOf and passes a live one by.
class TempFile {
 public:
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  ~TempFile();

  const std::string& Path() const { return path_; }
  int Fd() const { return fd_.Get(); }
  UniqueFd& Descriptor() { return fd_; }
  // The file stays on disk (it was renamed into place or handed on); its in-use mark ends with
  // the object.
  void Keep() { path_.clear(); }
  // Removes the file and closes its descriptors now (the name goes before the mark).
  void Remove() noexcept;

 private:
  friend TempFile CreateTempFile(const std::string&, const std::string&, const std::string&);
  std::string path_;
  UniqueFd fd_;
  // A copy of fd_ that keeps the in-use mark after fd_ is closed with its checked close.
  UniqueFd mark_;
};

TempFile CreateTempFile(const std::string& folder, const std::string& prefix,
                        const std::string& suffix = ".tmp");

enum class TempFileUse {
  Unused,
  InUse,
  // The file system cannot tell (it keeps no locks): it must be taken as in use.
  Unknown,
};

// Whether the temporary file open in `fd` (for reading or writing) is marked in use by a
// TempFile of this or another process.
TempFileUse TempFileUseOf(int fd);

}  // namespace pelorin
