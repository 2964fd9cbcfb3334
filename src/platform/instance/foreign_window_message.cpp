/*
 * Carries fixed-size window messages between processes of one user over Unix datagram sockets. A
 * post turns the target's kind and id into a socket path and sends one encoded datagram there
 * without blocking; the receiving side checks the sender's user id and the layout before it hands
 * a message out. The socket files themselves serve as the register of targets: the existence check
 * and the listing work by connecting to them, so a file left by an ended process does not count.
 * An inbox must be listening before a post to its id can succeed.
 */
#include "platform/instance/foreign_window_message.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "platform/instance/program_instance.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

// Holds no terminating NUL, so its length has to be passed along wherever it is used as text.
constexpr char kMagic[4] = {'P', 'W', 'M', 'S'};
constexpr std::string_view kWindowPrefix = "window-";

// Low byte first whatever the host's byte order: 0x0102 in 4 bytes becomes 02 01 00 00.
void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does no bounds check; the caller must have made sure that `at + bytes` lies within `in`.
uint64_t GetLittleEndian(const std::string& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // Without the step through unsigned char, a byte such as 0xFF could be sign-extended and set
    // the higher bytes as well.
    value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  return value;
}

// Eight digits and the NUL fill the 9 bytes. ListForeignWindows relies on the zero padding and the
// lower case: 0x1A2B must give "00001a2b".
std::string HexId(uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// An address for `path`; false when the path does not fit.
bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The NUL is copied too, so a path exactly as long as the array is already too long.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

UniqueFd DatagramSocket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Whether a receiver is bound at the path (a socket file whose owner ended refuses).
bool InboxAnswers(const std::string& path) {
  sockaddr_un address{};
  if (!MakeAddress(path, address)) return false;
  UniqueFd fd = DatagramSocket();
  if (!fd.IsOpen()) return false;
  // Connecting a datagram socket sends nothing, so this probe leaves no message in the inbox.
  return ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::string EncodeForeignMessage(const ForeignMessage& message) {
  std::string out(kMagic, sizeof kMagic);
  PutLittleEndian(out, message.message, 4);
  // A negative parameter travels as its two's-complement bits: -1 becomes eight FF bytes, and the
  // decoder's cast turns them back into -1.
  PutLittleEndian(out, static_cast<uint64_t>(message.wparam), 8);
  PutLittleEndian(out, static_cast<uint64_t>(message.lparam), 8);
  return out;
}

std::optional<ForeignMessage> DecodeForeignMessage(const std::string& bytes) {
  // The exact size is checked first, because the reads below at offsets 4, 8 and 16 rely on all 24
  // bytes being there.
  if (bytes.size() != kForeignMessageSize || bytes.compare(0, 4, kMagic, 4) != 0) {
    return std::nullopt;
  }
  ForeignMessage message;
  message.message = static_cast<uint32_t>(GetLittleEndian(bytes, 4, 4));
  message.wparam = static_cast<int64_t>(GetLittleEndian(bytes, 8, 8));
  message.lparam = static_cast<int64_t>(GetLittleEndian(bytes, 16, 8));
  return message;
}

std::string ForeignInboxPath(ForeignTarget target, uint32_t id) {
  const char* kind = target == ForeignTarget::kWindow ? "window-" : "thread-";
  return InstanceSocketFolder() + "/" + kind + HexId(id);
}

bool PostForeignMessage(ForeignTarget target, uint32_t id, const ForeignMessage& message) {
  sockaddr_un address{};
  if (!MakeAddress(ForeignInboxPath(target, id), address)) return false;
  UniqueFd fd = DatagramSocket();
  if (!fd.IsOpen()) return false;
  const std::string bytes = EncodeForeignMessage(message);
  // A full queue makes this fail with EAGAIN instead of waiting for the receiver.
  const ssize_t sent = ::sendto(fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<ssize_t>(bytes.size());
}

bool ForeignWindowExists(uint32_t window) {
  return InboxAnswers(ForeignInboxPath(ForeignTarget::kWindow, window));
}

// Gathers the candidates by file name and file status, sorts them by time, and probes them last,
// so the result keeps the sorted order.
std::vector<uint32_t> ListForeignWindows() {
  const std::string folder = InstanceSocketFolder();
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return {};
  // (modification time, window) of every inbox of this user.
  std::vector<std::tuple<int64_t, int64_t, uint32_t>> found;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.size() != kWindowPrefix.size() + 8 || !name.starts_with(kWindowPrefix)) continue;
    const std::string hex(name.substr(kWindowPrefix.size()));
    // Upper-case digits are refused because HexId does not write them. After this check stoul
    // below cannot throw: eight hex digits come to at most 0xffffffff.
    if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    struct stat info {};
    const std::string path = folder + "/" + std::string(name);
    // lstat does not follow links, so a symbolic link to a socket is passed over too.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    found.emplace_back(info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                       static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
  }
  ::closedir(directory);
  // Tuples compare by seconds, then nanoseconds, then window id, so inboxes with equal times come
  // out in order of id.
  std::sort(found.begin(), found.end());
  std::vector<uint32_t> windows;
  for (const auto& [seconds, nanoseconds, window] : found) {
    if (ForeignWindowExists(window)) windows.push_back(window);
  }
  return windows;
}

std::unique_ptr<ForeignMessageInbox> ForeignMessageInbox::Listen(ForeignTarget target,
                                                                 uint32_t id) {
  const std::string path = ForeignInboxPath(target, id);
  sockaddr_un address{};
  if (!MakeAddress(path, address)) {
    throw SystemError("Cannot make the message inbox " + path + ".", ENAMETOOLONG);
  }
  // Must come before the unlink: removing the file of a live inbox would leave its owner bound to
  // a name that posts no longer reach.
  if (InboxAnswers(path)) {
    throw SystemError("Cannot make the message inbox " + path + ".", EADDRINUSE);
  }
  ::unlink(path.c_str());  // a stale inbox of an ended process
  UniqueFd fd = DatagramSocket();
  if (!fd.IsOpen()) ThrowLastSystemError("Cannot make the message inbox " + path + ".");
  const int on = 1;
  // Credentials are switched on before the bind, so that even the first datagram to arrive carries
  // them; Receive drops a datagram without them.
  if (::setsockopt(fd.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ThrowLastSystemError("Cannot make the message inbox " + path + ".");
  }
  return std::unique_ptr<ForeignMessageInbox>(new ForeignMessageInbox(path, std::move(fd)));
}

ForeignMessageInbox::~ForeignMessageInbox() { ::unlink(path_.c_str()); }

std::optional<ForeignMessage> ForeignMessageInbox::Receive(uint32_t milliseconds) {
  // Fixed once for the whole call, so interruptions and dropped datagrams do not start the wait
  // anew.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd_.Get(), POLLIN, 0};
    // poll takes a negative timeout as no limit, so a deadline that has passed must become 0.
    // Datagrams already waiting are still read then.
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    // One byte more than a message, so that a longer datagram is seen as such.
    char buffer[kForeignMessageSize + 1];
    iovec part{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(fd_.Get(), &header, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    // Stays false when no credentials item is found, which drops the datagram.
    bool own_user = false;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
         item = CMSG_NXTHDR(&header, item)) {
      if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS &&
          item->cmsg_len == CMSG_LEN(sizeof(ucred))) {
        ucred sender{};
        // Copied out because the control data need not be aligned for a ucred.
        std::memcpy(&sender, CMSG_DATA(item), sizeof sender);
        own_user = sender.uid == ::geteuid();
      }
    }
    std::optional<ForeignMessage> message;
    // The buffer holds 25 bytes: a datagram of 25 fits and fails the decoder's size check, a
    // longer one sets MSG_TRUNC.
    if (own_user && (header.msg_flags & MSG_TRUNC) == 0) {
      message = DecodeForeignMessage(std::string(buffer, static_cast<size_t>(got)));
    }
    if (message) return message;
    ++dropped_;
  }
}

}  // namespace pelorin
