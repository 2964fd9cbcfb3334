/*
 * Lets the first instance of a program own a Unix stream socket and later ones hand it requests.
 * The second instance's side opens a new connection for each request, sends it whole and, unless
 * it is a post, waits for an eight-byte reply. The first instance's side takes the endpoint under
 * a file lock, replacing a socket that nobody answers, and then serves the waiting connections one
 * after another on the caller's thread. Its listening socket does not block, so the owner calls
 * ServePending when connections wait.
 */
#include "platform/instance/program_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/shared_objects/runtime_folder.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

using Clock = std::chrono::steady_clock;

// Zeroing the whole structure supplies the NUL after the copied path, which is why the path must
// be shorter than the array. An empty path is refused because Linux does not treat it as a file
// name.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    throw Exception("The instance socket path is too long: " + path);
  }
  return address;
}

// Connects to the socket at `path`; errno tells why not.
UniqueFd Connect(const std::string& path, bool nonblocking) {
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    // No system call has failed here, so errno is set by hand for callers that read it.
    errno = ENAMETOOLONG;
    return UniqueFd();
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0));
  if (!fd.IsOpen()) return fd;
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return UniqueFd();
  }
  return fd;
}

// Gives poll's timeout: -1 waits without limit when there is no deadline, and 0 stands for one
// that has passed. Fractions are cut off, so 0.9 ms left also gives 0.
int RemainingMs(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes. Fewer when the peer closed, the deadline passed or reading failed.
size_t ReadExactly(int fd, char* out, size_t size, std::optional<Clock::time_point> deadline) {
  size_t done = 0;
  while (done < size) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Ends on a timeout (0) as well as on an error; the caller sees both as a short count.
    if (ready <= 0) break;
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    // poll may report data that is gone by the time of the read, so EAGAIN goes back to waiting
    // under the same deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a peer that has closed shows up as an error here instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      // Arises on a non-blocking socket with a full buffer. The two seconds apply to each wait,
      // not to the whole transfer.
      if (::poll(&p, 1, 2000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Eight bytes, low byte first, the order that DecodeReply undoes: -2 becomes FE followed by seven
// FF.
std::string EncodeReply(int64_t result) {
  std::string out(8, '\0');
  const auto bits = static_cast<uint64_t>(result);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return out;
}

int64_t DecodeReply(const char* in) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(in[i]);
  return static_cast<int64_t>(bits);
}

// Held while an instance checks the endpoint and takes it, so two starting at once do not both
// remove a stale socket and listen.
class EndpointLock {
 public:
  // The lock sits on a file of its own beside the socket, because the socket file itself may be
  // removed and made anew while the lock is held.
  explicit EndpointLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (!fd_.IsOpen()) ThrowLastSystemError("Cannot open " + path + ".lock");
    while (::flock(fd_.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) ThrowLastSystemError("Cannot lock " + path + ".lock");
    }
  }

 private:
  // Closing the descriptor releases the lock. The lock file stays behind, so that later instances
  // lock the same file.
  UniqueFd fd_;
};

}  // namespace

std::string InstanceSocketFolder() { return UserRuntimeFolder(); }

std::string InstanceSocketPath(std::string_view window_class, std::string_view title) {
  std::string name = std::string(window_class) + "-" + std::string(title);
  // Replacing "/" keeps the name a single component inside the folder. The test works on bytes:
  // "My App" becomes "My_App", and a two-byte UTF-8 character becomes two underscores.
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) c = '_';
  }
  return InstanceSocketFolder() + "/" + name + ".sock";
}

// ---- the second instance's side

std::optional<InstanceLink> InstanceLink::Find(const std::string& path) {
  // The connection serves as a probe and is not kept, since the link stores just the path.
  // ServeOne takes a connection that closes without data for such a look-up.
  UniqueFd fd = Connect(path, false);
  if (!fd.IsOpen()) return std::nullopt;
  return InstanceLink(path);
}

std::optional<int64_t> InstanceLink::Request(const InstanceRequest& request, bool wait_reply,
                                             Timeout timeout) const {
  UniqueFd fd = Connect(path_, false);
  if (!fd.IsOpen()) return std::nullopt;
  if (!SendAll(fd.Get(), EncodeInstanceRequest(request))) return std::nullopt;
  // The 0 is a placeholder that marks the request as sent; Post looks at has_value() alone.
  if (!wait_reply) return 0;
  std::optional<Clock::time_point> deadline;
  // The time starts after the request has been sent, so it limits the wait for the reply and not
  // the connecting or sending.
  if (timeout) deadline = Clock::now() + *timeout;
  char reply[8];
  if (ReadExactly(fd.Get(), reply, sizeof reply, deadline) != sizeof reply) return std::nullopt;
  return DecodeReply(reply);
}

std::optional<int64_t> InstanceLink::Send(uint32_t msg, int64_t wparam, int64_t lparam,
                                          Timeout timeout) const {
  InstanceRequest request;
  request.kind = InstanceRequestKind::kSend;
  request.msg = msg;
  request.wparam = wparam;
  request.lparam = lparam;
  return Request(request, true, timeout);
}

std::optional<int64_t> InstanceLink::SendCopyData(uint32_t kind, const std::string& data,
                                                  Timeout timeout) const {
  // The same conditions that the receiver applies, so an unfit block fails here without a
  // connection being made.
  if (!IsValidInstanceData(data) || data.size() > kMaxInstanceData) return std::nullopt;
  InstanceRequest request;
  request.kind = InstanceRequestKind::kSend;
  request.msg = kInstanceCopyDataMessage;
  request.data_kind = kind;
  request.data = data;
  return Request(request, true, timeout);
}

// True means that the request was handed to the socket; whether the receiver accepts it is not
// reported back.
bool InstanceLink::Post(uint32_t msg, int64_t wparam, int64_t lparam) const {
  InstanceRequest request;
  request.kind = InstanceRequestKind::kPost;
  request.msg = msg;
  request.wparam = wparam;
  request.lparam = lparam;
  return Request(request, false, std::nullopt).has_value();
}

bool InstanceLink::BringToFront(Timeout timeout) const {
  InstanceRequest request;
  // The message number and data stay at their defaults, because the decoder refuses a foreground
  // request with either.
  request.kind = InstanceRequestKind::kForeground;
  return Request(request, true, timeout).has_value();
}

// ---- the first instance's side

InstanceListener::InstanceListener(std::string path, UniqueFd fd, ino_t inode,
                                   InstanceMessageFilter filter)
    : path_(std::move(path)), fd_(std::move(fd)), inode_(inode), filter_(std::move(filter)) {}

InstanceListener::~InstanceListener() {
  // Removes the socket only while it is still ours: a later instance may have replaced it.
  struct stat st {};
  // The inode number tells our socket from one that was later bound at the same path.
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

std::unique_ptr<InstanceListener> InstanceListener::Listen(const std::string& path,
                                                           InstanceMessageFilter filter) {
  const sockaddr_un address = AddressOf(path);
  // Held until return, so that probing, removing and binding form one step towards other instances
  // that start.
  EndpointLock lock(path);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.IsOpen()) ThrowLastSystemError("Cannot make the instance socket");
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  if (::bind(fd.Get(), raw, sizeof address) != 0) {
    if (errno != EADDRINUSE) ThrowLastSystemError("Cannot listen on " + path);
    // Something is there: a live instance answers; anything else is left over and replaced.
    UniqueFd probe = Connect(path, true);
    // The probe does not block, so a live instance with a full backlog gives EAGAIN and still
    // counts as running. Null tells the caller that another instance holds the endpoint.
    if (probe.IsOpen() || errno == EAGAIN) return nullptr;
    struct stat st {};
    // An ordinary file or folder at the path is left alone and reported, instead of being deleted
    // as a stale socket.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      throw Exception("Cannot listen on " + path + ": it is not a socket.");
    }
    // ENOENT is fine: the path is already free, which is all the second bind needs.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      ThrowLastSystemError("Cannot remove the stale socket " + path);
    }
    if (::bind(fd.Get(), raw, sizeof address) != 0) {
      ThrowLastSystemError("Cannot listen on " + path);
    }
  }
  // The mode is set before listen, and connections are refused until then, so no client gets in
  // under the looser mode that bind may have given the file.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.Get(), 16) != 0) {
    // Saved because the unlink may overwrite errno.
    const int error = errno;
    ::unlink(path.c_str());
    throw SystemError("Cannot listen on " + path, error);
  }
  struct stat st {};
  // Notes the inode of the file just bound, which the destructor compares before it removes
  // anything.
  if (::lstat(path.c_str(), &st) != 0) ThrowLastSystemError("Cannot listen on " + path);
  return std::unique_ptr<InstanceListener>(
      new InstanceListener(path, std::move(fd), st.st_ino, std::move(filter)));
}

void InstanceListener::ServePending(const Handler& handler,
                                    std::chrono::milliseconds read_timeout) {
  for (;;) {
    // On Linux an accepted socket does not take over the listener's flags, so they are given
    // again; ReadExactly and SendAll wait by poll instead.
    UniqueFd connection(::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.IsOpen()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // nothing more waits (EAGAIN) or the socket failed
    }
    if (!ServeOne(connection.Get(), handler, read_timeout)) ++dropped_;
  }
}

bool InstanceListener::ServeOne(int connection, const Handler& handler,
                                std::chrono::milliseconds read_timeout) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies the peer's user id, so another user's connection is turned away before a
  // byte of it is read.
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
      peer.uid != ::getuid()) {
    return false;
  }
  // One deadline covers the header and the data block together, so a slow sender cannot gain time
  // by splitting its request.
  const auto deadline = Clock::now() + read_timeout;
  char header[kInstanceRequestHeaderSize];
  const size_t got = ReadExactly(connection, header, sizeof header, deadline);
  if (got == 0) return true;  // a look-up only: connected and went away
  if (got != sizeof header) return false;
  auto decoded = DecodeInstanceRequestHeader(std::string_view(header, sizeof header), filter_);
  if (!decoded) return false;
  InstanceRequest& request = decoded->request;
  if (decoded->data_size > 0) {
    // The decoder lets a size above 0 through for a copy-data request alone and caps it at
    // kMaxInstanceData, which bounds this allocation.
    request.data.resize(decoded->data_size);
    if (ReadExactly(connection, request.data.data(), request.data.size(), deadline) !=
            request.data.size() ||
        !IsValidInstanceData(request.data)) {
      return false;
    }
  }
  const int64_t result = handler(request);
  // A reply that cannot be delivered does not count as dropped, because the handler has already
  // run.
  if (request.kind != InstanceRequestKind::kPost) SendAll(connection, EncodeReply(result));
  return true;
}

}  // namespace pelorin
