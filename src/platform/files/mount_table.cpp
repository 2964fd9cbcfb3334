/*
 * Turns the kernel's mountinfo text into entries and tells when the mount table changes.
 * ReadMountTable reads the text and hands it to ParseMountInfo, which splits it into lines and
 * fields, undoes the octal escapes and drops lines it cannot use. MountTableWatch works apart from
 * that: it holds its own descriptor open and polls it without reading, so a caller told of a
 * change has to read the table again.
 */
#include "platform/files/mount_table.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>

#include "platform/files/checked_io.h"

namespace pelorin {

namespace {

// mountinfo is small; a text beyond this is cut (its last lines are not mounts we would miss).
constexpr size_t kMaxMountInfoSize = 4u << 20;

// Runs of spaces yield no empty fields. The views point into the caller's text and are good only
// while that text lives.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t end = line.find(' ', pos);
    const size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > pos) fields.push_back(line.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return fields;
}

// The kernel writes space, tab, line feed and backslash of a path as "\ooo".
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape takes four characters, so a backslash nearer the end is copied as it is. "\040" is
    // octal 40, which is 32, a space.
    if (text[i] == '\\' && text.size() - i >= 4) {
      const std::string_view digits = text.substr(i + 1, 3);
      unsigned value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + 3, value, 8);
      // All three digits must be octal and the value must fit a byte: "\09x" and "\777" (511) stay
      // as written.
      if (error == std::errc() && end == digits.data() + 3 && value < 256) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Both numbers must fill their side of the colon: "8:17" gives 8 and 17, while "8:17x" is refused.
bool ParseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto a = std::from_chars(text.data(), text.data() + colon, major);
  const auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
  return a.ec == std::errc() && a.ptr == text.data() + colon && b.ec == std::errc() &&
         b.ptr == text.data() + text.size();
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string_view> fields = SplitFields(line);
    // The optional fields vary in number, so the dash is searched for from index 6. Without
    // optional fields it stands at 6, with the type at 7 and the source at 8.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 6 || dash + 2 >= fields.size()) continue;
    MountEntry mount;
    if (!ParseDeviceNumber(fields[2], mount.major, mount.minor)) continue;
    mount.root = Unescape(fields[3]);
    mount.mount_point = Unescape(fields[4]);
    mount.fs_type = Unescape(fields[dash + 1]);
    mount.source = Unescape(fields[dash + 2]);
    if (mount.mount_point.empty() || mount.mount_point.front() != '/') continue;
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<MountEntry> ReadMountTable(const std::string& path) {
  try {
    return ParseMountInfo(ReadFileBytes(path, kMaxMountInfoSize));
  } catch (const std::exception&) {
    return {};
  }
}

MountTableWatch::MountTableWatch(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

MountTableWatch::~MountTableWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool MountTableWatch::TakeChange() {
  if (fd_ < 0) return false;
  pollfd entry{fd_, POLLPRI, 0};
  // The kernel reports a change to one poll only; the next waits for the next change.
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (entry.revents & (POLLPRI | POLLERR)) != 0;
}

}  // namespace pelorin
