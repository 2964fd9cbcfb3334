/*
 * Encodes and reads the record that ends a recovery copy, and copies the content before it over
 * the target's own bytes. RewriteRecord::Encode lays the fields out in a fixed order that ReadFrom
 * takes apart again, starting from the end of the file. FileIdentity ties a record to one
 * particular file, not just to a name. RewriteFromCopy makes room first, then overwrites the
 * target from the start and cuts it to length last. Reads and writes here give explicit offsets,
 * so the descriptors' file positions neither matter nor move.
 */
#include "platform/files/rewrite_in_place.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "crypto/sha256.h"
#include "platform/files/checked_io.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

// The record: magic, version, content size, target identity, name, digest of all that, the
// record's own size and the magic again (read first, from the end of the file).
constexpr std::string_view kMagic = "PELORIN REWRITE\n";
constexpr uint32_t kVersion = 1;
constexpr size_t kDigestSize = 16;
// The record's size without the name: 16 + 4 + 8 + 8 + 8 + 8 + 4 + 16 + 4 + 16 = 92 bytes. With a
// name of 5 bytes the record takes 97.
constexpr size_t kFixedSize =
    kMagic.size() + 4 + 8 + 8 + 8 + 8 + 4 + kDigestSize + 4 + kMagic.size();
constexpr size_t kMaxName = NAME_MAX;
constexpr size_t kCopyPiece = 64 * 1024;

// Lowest byte first, whatever the machine's own byte order: 0x0102 in 4 bytes becomes 02 01 00 00.
// Get reads the same order back.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t Get(const char* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<uint8_t>(at[i]);
  }
  return value;
}

// SHA-256 cut to its first kDigestSize bytes.
std::string Digest(std::string_view bytes) {
  TDCP_sha256 hash;
  hash.Init();
  hash.Update(bytes.data(), bytes.size());
  std::string digest(32, '\0');
  hash.Final(digest.data());
  digest.resize(kDigestSize);
  return digest;
}

// Reaching the end of the file before `size` bytes are read is a failure too, so true means the
// buffer is full.
bool PreadAll(int fd, char* data, size_t size, uint64_t at) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return true;
}

// The device's major number goes into the upper 32 bits, so 8:17 becomes 0x800000011. The birth
// time stays 0 unless the file system reported one in stx_mask.
std::optional<FileIdentity> IdentityOf(int dirfd, const char* path, int flags) {
  struct statx st {};
  if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  id.inode = st.stx_ino;
  if ((st.stx_mask & STATX_BTIME) != 0) {
    id.birth_ns = static_cast<int64_t>(st.stx_btime.tv_sec) * 1'000'000'000 + st.stx_btime.tv_nsec;
  }
  return id;
}

}  // namespace

std::optional<FileIdentity> FileIdentity::OfFd(int fd) { return IdentityOf(fd, "", AT_EMPTY_PATH); }

std::optional<FileIdentity> FileIdentity::OfPath(const std::string& path) {
  return IdentityOf(AT_FDCWD, path.c_str(), 0);
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  // A birth time that one side does not know cannot tell the files apart.
  return device == other.device && inode == other.inode &&
         (birth_ns == 0 || other.birth_ns == 0 || birth_ns == other.birth_ns);
}

std::string RewriteRecord::Encode() const {
  std::string out(kMagic);
  Put(out, kVersion, 4);
  Put(out, content_size, 8);
  Put(out, target.device, 8);
  Put(out, target.inode, 8);
  Put(out, static_cast<uint64_t>(target.birth_ns), 8);
  Put(out, target_name.size(), 4);
  out += target_name;
  out += Digest(out);
  // The size counts this field and the closing magic as well. With a name of 5 bytes, 77 bytes
  // stand before it, and 77 + 4 + 16 gives 97.
  Put(out, out.size() + 4 + kMagic.size(), 4);
  out += kMagic;
  return out;
}

std::optional<RewriteRecord> RewriteRecord::ReadFrom(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto file_size = static_cast<uint64_t>(st.st_size);
  if (file_size < kFixedSize) return std::nullopt;
  std::array<char, 4 + kMagic.size()> tail{};
  if (!PreadAll(fd, tail.data(), tail.size(), file_size - tail.size())) return std::nullopt;
  if (std::string_view(tail.data() + 4, kMagic.size()) != kMagic) return std::nullopt;
  const uint64_t record_size = Get(tail.data(), 4);
  // Checked before the size is used: a damaged value can neither ask for a huge buffer nor put the
  // start of the record before the start of the file.
  if (record_size < kFixedSize || record_size > kFixedSize + kMaxName || record_size > file_size) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(record_size), '\0');
  if (!PreadAll(fd, bytes.data(), bytes.size(), file_size - record_size)) return std::nullopt;
  const char* at = bytes.data();
  if (std::string_view(at, kMagic.size()) != kMagic) return std::nullopt;
  at += kMagic.size();
  if (Get(at, 4) != kVersion) return std::nullopt;
  RewriteRecord record;
  record.content_size = Get(at + 4, 8);
  record.target.device = Get(at + 12, 8);
  record.target.inode = Get(at + 20, 8);
  record.target.birth_ns = static_cast<int64_t>(Get(at + 28, 8));
  const uint64_t name_size = Get(at + 36, 4);
  // The name must fill exactly what the fixed fields leave. This also keeps the name and the
  // digest behind it inside `bytes`.
  if (name_size == 0 || name_size != record_size - kFixedSize) return std::nullopt;
  const size_t digested = kMagic.size() + 40 + static_cast<size_t>(name_size);
  record.target_name.assign(bytes.data() + kMagic.size() + 40, static_cast<size_t>(name_size));
  if (Digest(std::string_view(bytes.data(), digested)) !=
      std::string_view(bytes.data() + digested, kDigestSize)) {
    return std::nullopt;
  }
  // The content and the record must make up the whole file: 1000 bytes of content and a 97-byte
  // record need a file of 1097. The name must be a plain entry of the copy's folder, so it cannot
  // lead to another one.
  if (record.content_size != file_size - record_size ||
      record.target_name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
      record.target_name == "." || record.target_name == "..") {
    return std::nullopt;
  }
  return record;
}

std::string ResolveSaveTarget(const std::string& path) {
  struct stat st;
  // Only a link at the end of the path is resolved. When realpath fails, as for a dangling link,
  // the path comes back unchanged.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

void MakeRoomForRewrite(int target_fd, uint64_t size, const std::string& target) {
  if (size == 0) return;
  struct stat st;
  if (::fstat(target_fd, &st) != 0) ThrowLastSystemError("Cannot read the state of " + target);
  int result = 0;
  do {
    result = ::fallocate(target_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return;
  // Kept now, because the calls below may overwrite errno.
  const int error = errno;
  // Blocks taken beyond the end before the space ran out go back with a cut at the file's size,
  // which leaves the content as it is.
  struct stat now;
  if (::fstat(target_fd, &now) == 0 && now.st_blocks > st.st_blocks) {
    (void)::ftruncate(target_fd, st.st_size);
  }
  throw SystemError("Cannot make room for the new content in " + target, error);
}

void RewriteFromCopy(int source, const std::string& source_path, uint64_t size, int target_fd,
                     const std::string& target, const std::function<void()>& after_first_piece) {
  MakeRoomForRewrite(target_fd, size, target);
  std::vector<char> buffer(kCopyPiece);
  uint64_t done = 0;
  bool asked = false;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    const ssize_t n = ::pread(source, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastSystemError("Cannot read " + source_path);
    }
    // The source is shorter than promised. Without this check the loop would never end, since
    // `done` would stop growing.
    if (n == 0) throw SystemError("Cannot read " + source_path + ", it ends early", EIO);
    size_t written = 0;
    // pwrite may take only part of a piece, so the rest is written again from where it stopped.
    while (written < static_cast<size_t>(n)) {
      const ssize_t w =
          ::pwrite(target_fd, buffer.data() + written, static_cast<size_t>(n) - written,
                   static_cast<off_t>(done + written));
      if (w < 0) {
        if (errno == EINTR) continue;
        ThrowLastSystemError("Cannot write " + target);
      }
      written += static_cast<size_t>(w);
    }
    done += static_cast<uint64_t>(n);
    // An exception from the callback leaves here with the first piece already in the target, so
    // the caller must treat the target as damaged.
    if (!asked && after_first_piece) {
      asked = true;
      after_first_piece();
    }
  }
  if (!asked && after_first_piece) after_first_piece();
  // Shrinking comes last. When 70 KiB replace 100 KiB, pieces of 64 and 6 KiB are written, and the
  // old last 30 KiB stay until this cut.
  if (::ftruncate(target_fd, static_cast<off_t>(size)) != 0) {
    ThrowLastSystemError("Cannot set the size of " + target);
  }
}

// Only the size of `b` is compared, since `a` may carry a record behind its content. A failed read
// counts as different.
bool SameContent(int a, uint64_t size, int b) {
  struct stat st;
  if (::fstat(b, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) return false;
  std::vector<char> left(kCopyPiece);
  std::vector<char> right(kCopyPiece);
  for (uint64_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left.size(), size - at));
    if (!PreadAll(a, left.data(), want, at) || !PreadAll(b, right.data(), want, at)) return false;
    if (std::memcmp(left.data(), right.data(), want) != 0) return false;
    at += want;
  }
  return true;
}

}  // namespace pelorin
