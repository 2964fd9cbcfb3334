#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelorin {

// A save that cannot replace its target (see SaveFileSafely) rewrites the target's own bytes
// from a recovery copy beside it: a temporary file that holds the whole new content followed by
// a RewriteRecord saying which file it rewrites. The copy is flushed before the record is
// written and the record is flushed before the first byte of the target changes, so a copy that
// ends in a sound record holds the new content whole. A rewrite that did not end (a crash, a
// kill, a power cut) is finished from it at the next open (see FinishInterruptedRewrite).

// What tells one file from another over time: device, inode and, where the file system keeps
// it, the birth time (so that a new file given a freed inode number is another file).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t birth_ns = 0;  // 0 when unknown

  static std::optional<FileIdentity> OfFd(int fd);
  static std::optional<FileIdentity> OfPath(const std::string& path);
  bool operator==(const FileIdentity& other) const;
};

struct RewriteRecord {
  // How many bytes of new content come before the record.
  uint64_t content_size = 0;
  // The file rewritten: its name in the copy's folder and its identity.
  std::string target_name;
  FileIdentity target;

  // The record's bytes, to be written right behind the content.
  std::string Encode() const;
  // The record at the end of the file open in `fd`; none when the file ends in no sound record
  // (an ordinary temporary file, or a copy whose record was not written whole).
  static std::optional<RewriteRecord> ReadFrom(int fd);
};

// Follows a symbolic link to the file it points to, which is the file a save writes.
std::string ResolveSaveTarget(const std::string& path);

// Takes the disk space that `size` bytes of content need in `target_fd` (the file `target`),
// without changing the file's content or size, so that a full disk fails a rewrite before its
// first byte changes the file. Throws SystemError when the space is not there (what was taken is
// given back); a file system that cannot take space ahead is left to the rewrite itself.
void MakeRoomForRewrite(int target_fd, uint64_t size, const std::string& target);

// Copies `size` bytes from the start of `source` into the start of `target_fd` (the file
// `target`) and cuts the target to that length; the caller flushes it. The room is made first
// (MakeRoomForRewrite). `after_first_piece` (when set) is called once, after the first piece was
// written (or before anything when `size` is 0).
void RewriteFromCopy(int source, const std::string& source_path, uint64_t size, int target_fd,
                     const std::string& target,
                     const std::function<void()>& after_first_piece = nullptr);

// Whether the first `size` bytes of `a` and all of `b` are the same bytes.
bool SameContent(int a, uint64_t size, int b);

}  // namespace pelorin
