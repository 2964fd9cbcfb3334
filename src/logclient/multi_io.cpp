/*
 * Carries many requests and their replies over one connection. A waiting SendPacket enters a slot
 * from its own stack in the pending list, writes the packet under the send lock and waits; the
 * reading thread runs ReceiveLoop, builds packets with ReadPacket and passes them to the slot that
 * matches by channel and sequence number, or else to DispatchPacket. The reading thread is the one
 * that constructed the object until RunListener takes the role over, and it waits for its own
 * replies by reading. The pending lock guards both the list and the handover of results, so a slot
 * outlives whoever fills it.
 */
#include "logclient/multi_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "logclient/errors.h"
#include "platform/files/checked_io.h"
#include "platform/files/temp_file.h"
#include "platform/system/system_error.h"
#include "platform/text_time/clock.h"

namespace pelorin {

namespace {

// A waiting call looks at its event and the clock in steps of this many ms (and pumps messages
// between them when it does).
constexpr uint32_t kPumpInterval = 50;

// The error_code form does not throw when the system names no usable folder; /tmp is taken then.
std::string DefaultTempDir() {
  std::error_code error;
  const auto folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : folder.string();
}

// The file-name part of a name sent by the peer, or empty when it names no plain file.
std::string PlainFileName(std::string_view name) {
  // Both separators count, whatever system the peer runs: "..\logs/a.txt" gives "a.txt", and
  // "logs/" gives empty, for which ReadFileBody makes up a name.
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    name = name.substr(slash + 1);
  }
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
    return {};
  }
  return std::string(name);
}

// The name of a file as it is sent: its last part, at most 255 bytes, cut between characters.
std::string SentFileName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // The length travels in one byte, hence 255. name[cut] is the first byte left out; while it
  // continues a character, the cut moves back to that character's start.
  if (name.size() > 255) {
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    name.resize(cut);
  }
  return name;
}

}  // namespace

TngMultiIO::TngMultiIO(std::unique_ptr<TngTransport> transport, uint32_t default_timeout)
    : temp_dir_(DefaultTempDir()),
      default_timeout_(default_timeout),
      owner_thread_id_(std::this_thread::get_id()) {
  SetTransport(std::move(transport));
}

TngMultiIO::~TngMultiIO() {
  SetTransport(nullptr);
  std::lock_guard lock(pending_lock_);
  pending_.clear();
}

void TngMultiIO::SetTransport(std::unique_ptr<TngTransport> transport) {
  // Also covers null for null, as when an object without a transport is destroyed.
  if (transport == transport_) {
    return;
  }
  if (transport_) {
    // Closed while this object is still its owner, then detached, so the old transport keeps no
    // pointer to it.
    transport_->Close();
    transport_->SetOwner(nullptr);
    transport_.reset();
  }
  transport_ = std::move(transport);
  if (transport_) {
    transport_->SetOwner(this);
  }
}

// ---- pending requests -----------------------------------------------------------------------

int TngMultiIO::FindPendingLocked(uint16_t channel, uint8_t seq) const {
  // Oldest first: with (9, 1) and (9, 2) pending, a packet (9, 2) finds the second, while (9, 0)
  // matches any number on channel 9 and finds the first. The caller holds pending_lock_.
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].channel == channel && (pending_[i].seq == seq || seq == 0)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int TngMultiIO::FindPending(uint16_t channel, uint8_t seq) {
  std::lock_guard lock(pending_lock_);
  return FindPendingLocked(channel, seq);
}

// One above the highest number still waiting on the channel: 1 and 3 give 4, none gives 1. A gap
// is not filled. The caller must keep the lock until its request is in the list, or two requests
// could get the same number.
uint8_t TngMultiIO::NextSequenceLocked(uint16_t channel) const {
  int highest = -1;
  for (const PendingRequest& request : pending_) {
    if (request.channel == channel) {
      highest = std::max(highest, static_cast<int>(request.seq));
    }
  }
  return highest < 0 ? 1 : static_cast<uint8_t>(highest + 1);
}

// Reserves nothing: until a request is entered, the next caller gets the same number.
uint8_t TngMultiIO::NextSequence(uint16_t channel) {
  std::lock_guard lock(pending_lock_);
  return NextSequenceLocked(channel);
}

size_t TngMultiIO::PendingCount() {
  std::lock_guard lock(pending_lock_);
  return pending_.size();
}

// Returns whether anybody was waiting, which tells the caller whether the news still has to go
// elsewhere. Channel 0 with a packet is an ordinary lookup.
bool TngMultiIO::CompletePending(uint16_t channel, uint8_t seq, TngPacketPtr packet) {
  std::lock_guard lock(pending_lock_);
  if (channel == 0 && !packet) {
    // Wake everyone: every waiting request ends without a reply.
    const bool any = !pending_.empty();
    for (PendingRequest& request : pending_) {
      request.slot->event.Set();
    }
    pending_.clear();
    return any;
  }
  const int index = FindPendingLocked(channel, seq);
  if (index < 0) {
    return false;
  }
  // The slot pointer is copied first, since erasing moves the later entries.
  WaitSlot* slot = pending_[static_cast<size_t>(index)].slot;
  pending_.erase(pending_.begin() + index);
  slot->result = std::move(packet);
  // Set after the result is stored, because the waiter reads it without the lock. The slot cannot
  // vanish meanwhile: its owner has to pass CompleteOwn, which needs the lock held here.
  slot->event.Set();
  return true;
}

// Returns null when a waiter took the packet, otherwise the packet itself for the caller to
// dispatch.
TngPacketPtr TngMultiIO::DeliverToWaiter(TngPacketPtr packet) {
  // A received packet goes to one waiter at most; channel 0 is no wake-everyone here.
  std::lock_guard lock(pending_lock_);
  const int index = FindPendingLocked(packet->channel, packet->seq);
  if (index < 0) {
    return packet;
  }
  WaitSlot* slot = pending_[static_cast<size_t>(index)].slot;
  pending_.erase(pending_.begin() + index);
  slot->result = std::move(packet);
  slot->event.Set();
  return nullptr;
}

// Called by the request's own thread when it stops waiting. Once it returns, no other thread can
// reach the slot, so the stack frame may go. If the reply came first, the entry is already gone
// and only the event is set again.
void TngMultiIO::CompleteOwn(WaitSlot& slot) {
  // By identity: a sequence number of 0 would match another request on the channel.
  std::lock_guard lock(pending_lock_);
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&slot](const PendingRequest& r) { return r.slot == &slot; });
  if (it != pending_.end()) {
    pending_.erase(it);
  }
  slot.event.Set();
}

// Lets a long reply outlast the time-out: WaitForReply trades this mark for another full period.
// Nothing happens when the request has stopped waiting.
void TngMultiIO::MarkDataArriving(uint16_t channel, uint8_t seq) {
  std::lock_guard lock(pending_lock_);
  const int index = FindPendingLocked(channel, seq);
  if (index >= 0) {
    pending_[static_cast<size_t>(index)].slot->data_arriving = true;
  }
}

// ---- sending --------------------------------------------------------------------------------

TngPacketPtr TngMultiIO::SendPacket(uint8_t kind, uint16_t channel, uint8_t seq, const void* data,
                                    int32_t length, bool wait, uint32_t timeout,
                                    const BodyWriter& body) {
  TngTransport* transport = transport_.get();
  if (transport == nullptr || !transport->Active()) {
    throw Exception("Transport is not open.");
  }
  WaitSlot slot;
  if (wait) {
    // Entered before anything is written, because the reply can arrive on the listener before the
    // write returns. A sequence number passed in is replaced for a waiting request.
    std::lock_guard lock(pending_lock_);
    seq = NextSequenceLocked(channel);
    pending_.push_back({channel, seq, &slot});
  }
  // The request leaves the pending list on every way out of this call.
  struct Forget {
    TngMultiIO& io;
    WaitSlot& slot;
    bool active;
    ~Forget() {
      if (active) io.CompleteOwn(slot);
    }
  } forget{*this, slot, wait};

  {
    // Keeps header and body together: the listener's ping answers are written through here too and
    // must not land in the middle of a request.
    std::lock_guard lock(send_lock_);
    const uint64_t sent_before = transport->BytesSent();
    try {
      uint8_t header[kPacketHeaderSize];
      EncodePacketHeader({kind, channel, seq, length}, header);
      transport->WriteExact(header, sizeof(header));
      if (body) {
        body(*transport);
      } else if (kind != kPacketInteger && data != nullptr && length > 0) {
        transport->WriteExact(data, static_cast<size_t>(length));
      }
      transport->Flush(false);
    } catch (...) {
      transport->Flush(true);
      // Part of the packet went out: the peer would read what follows as its rest.
      if (transport->BytesSent() != sent_before) {
        transport->Close();
      }
      throw;
    }
  }
  if (!wait) {
    return nullptr;
  }
  WaitForReply(slot, timeout == 0 ? default_timeout_ : timeout);
  // Done by hand here because the return value is built before the guard's destructor runs. Left
  // to the guard, a late reply could be written into the slot while its result is being moved out.
  // One that arrives just after the time-out but before CompleteOwn is still returned.
  forget.active = false;
  CompleteOwn(slot);
  return std::move(slot.result);
}

// Returns without saying why; the caller tells a reply from a failure by slot.result, which stays
// null after a time-out, a quit or a closed connection.
void TngMultiIO::WaitForReply(WaitSlot& slot, uint32_t timeout) {
  // If this thread slept on the event, nobody would read the reply.
  if (std::this_thread::get_id() == owner_thread_id_.load()) {
    // The reading thread waits by reading.
    const int flags = kReturnAfterPacket | (process_messages_ ? kPumpMessages : 0);
    for (;;) {
      const int result = ReceiveLoop(timeout, flags);
      // The packet was an event, a ping or someone else's reply, so reading goes on. ReceiveLoop
      // starts its own clock, so the time-out counts anew after such a packet.
      if (result == kLoopPacketHandled && !slot.event.IsSet()) {
        continue;
      }
      return;
    }
  }
  // The time-out is measured by the program's clock, read once a round (every pump interval);
  // data of the reply that arrived within the last time-out gives it another.
  const bool pump = process_messages_ && link_;
  uint32_t start = GetTickCount();
  for (;;) {
    if (pump && !PumpMessages(true)) {
      return;
    }
    const uint32_t now = GetTickCount();
    if (TickElapsed(now, start, timeout)) {
      // The exchange clears the mark, so a further period needs fresh data within this one.
      if (!slot.data_arriving.exchange(false)) {
        return;
      }
      start = now;
    }
    // Unsigned subtraction stays right when the tick counter wraps. With a time-out of 120 and no
    // reply, the waits are 50, 50 and 20 ms, so the last round does not overshoot.
    const uint32_t left = timeout - (now - start);
    if (slot.event.WaitFor(std::min(kPumpInterval, left))) {
      return;
    }
  }
}

TngPacketPtr TngMultiIO::SendData(uint16_t channel, const void* data, int32_t length, bool wait,
                                  uint32_t timeout) {
  return SendPacket(kPacketData, channel, 0, data, length, wait, timeout);
}

TngPacketPtr TngMultiIO::SendInteger(uint16_t channel, int32_t value, bool wait, uint32_t timeout) {
  // The value takes the place of the length; with no data there is nothing more to write.
  return SendPacket(kPacketInteger, channel, 0, nullptr, value, wait, timeout);
}

TngPacketPtr TngMultiIO::SendVariantPacket(uint16_t channel, const TVariant& value, bool wait,
                                           uint32_t timeout) {
  // Serialised first: a value without a wire form fails before any byte leaves.
  SecureBuffer body;
  body.reserve(256);
  SendVariant(value, ole_str_as_string_, body);
  // The lambda may hold the local buffer by reference because SendPacket runs it before it
  // returns.
  return SendPacket(
      kPacketVariant, channel, 0, nullptr, kVariantPacketLength, wait, timeout,
      [&body](TngTransport& transport) { transport.WriteExact(body.data(), body.size()); });
}

// The body is a name length byte, the name and the contents; the packet's length counts the
// contents alone. The size is fixed here, so a file that grows later is sent up to its old size.
TngPacketPtr TngMultiIO::SendFile(uint16_t channel, uint8_t seq, const std::string& file_name,
                                  bool send_name, bool wait, uint32_t timeout) {
  UniqueFd fd(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    ThrowLastSystemError("Cannot open file \"" + file_name + "\"");
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    ThrowLastSystemError("Cannot read file \"" + file_name + "\"");
  }
  // The length field is a signed 32-bit number, which sets the largest size. Pipes and devices are
  // refused because they have no size to announce.
  if (!S_ISREG(info.st_mode) || info.st_size > std::numeric_limits<int32_t>::max()) {
    throw EngError("File \"" + file_name + "\" cannot be sent.");
  }
  const auto size = static_cast<size_t>(info.st_size);
  const std::string name = send_name ? SentFileName(file_name) : std::string();
  return SendPacket(kPacketFile, channel, seq, nullptr, static_cast<int32_t>(size), wait, timeout,
                    [&](TngTransport& transport) {
                      // Without a name a single 0 byte goes out, and the receiver picks a name.
                      const auto name_length = static_cast<uint8_t>(name.size());
                      transport.WriteExact(&name_length, 1);
                      transport.WriteExact(name.data(), name.size());
                      std::vector<uint8_t> chunk(64 * 1024);
                      size_t left = size;
                      while (left > 0) {
                        // The offset follows from what is left: 150000 bytes are read at 0, 65536
                        // and 131072, the last time 18928 bytes. A short read just moves the next
                        // offset less far.
                        const ssize_t n =
                            ::pread(fd.Get(), chunk.data(), std::min(left, chunk.size()),
                                    static_cast<off_t>(size - left));
                        if (n < 0 && errno == EINTR) {
                          continue;
                        }
                        // 0 means that the file has become shorter than announced. The promised
                        // length can no longer be met, so the throw lets SendPacket close the
                        // connection if bytes have gone out.
                        if (n <= 0) {
                          throw EngError("Cannot read file \"" + file_name + "\".");
                        }
                        transport.WriteExact(chunk.data(), static_cast<size_t>(n));
                        left -= static_cast<size_t>(n);
                      }
                    });
}

TVariant TngMultiIO::RequestData(uint16_t channel, const void* data, int32_t length, bool wait,
                                 uint32_t timeout) {
  return PacketToVariant(SendData(channel, data, length, wait, timeout));
}

TVariant TngMultiIO::RequestInteger(uint16_t channel, int32_t value, bool wait, uint32_t timeout) {
  return PacketToVariant(SendInteger(channel, value, wait, timeout));
}

TVariant TngMultiIO::RequestVariant(uint16_t channel, const TVariant& value, bool wait,
                                    uint32_t timeout) {
  return PacketToVariant(SendVariantPacket(channel, value, wait, timeout));
}

TVariant TngMultiIO::RequestFile(uint16_t channel, const std::string& file_name, bool send_name,
                                 bool wait, uint32_t timeout) {
  return PacketToVariant(SendFileShort(channel, file_name, send_name, wait, timeout));
}

// Repeats the request's channel and sequence number, by which the peer finds its waiting call. In
// TngClient the overridden send would raise queued errors on the listener thread.
void TngMultiIO::SendReply(const TngPacket& request, int32_t value) {
  // Straight to the multiplexer's send: a reply is no request of the calling thread.
  TngMultiIO::SendPacket(kPacketInteger, request.channel, request.seq, nullptr, value, false, 0);
}

// ---- receiving ------------------------------------------------------------------------------

void TngMultiIO::HandleException(const std::exception& e) {
  if (on_exception_) {
    on_exception_(e);
  }
}

void TngMultiIO::DispatchPacket(TngPacketPtr packet) {
  if (on_packet_) {
    on_packet_(std::move(packet));
  }
}

bool TngMultiIO::PumpMessages(bool paint_only) {
  return link_ ? link_->PumpMessages(paint_only) : true;
}

void TngMultiIO::FailConnection(const std::exception& e) {
  // Closed before the error is reported: whoever it wakes sees both.
  const bool closed = transport_ && transport_->Deactivate();
  HandleException(e);
  if (closed) {
    transport_->AnnounceClosed();
  }
}

// Null means that there is no packet: either nothing has arrived yet or the header was bad and the
// connection is now closed. Failures while reading are thrown to ReceiveLoop.
TngPacketPtr TngMultiIO::ReadPacket() {
  TngTransport& transport = *transport_;
  uint8_t raw[kPacketHeaderSize];
  // Bytes may have arrived that held no data (TLS session tickets): then there is no packet
  // yet, and nothing is waited for.
  const size_t got = transport.ReadAvailable(raw, sizeof(raw));
  if (got == 0) {
    return nullptr;
  }
  // Once a first byte is there a packet has begun, so the rest of the header is waited for.
  if (got < sizeof(raw)) {
    transport.ReadExact(raw + got, sizeof(raw) - got);
  }
  const auto header = DecodePacketHeader(raw);
  if (!header) {
    // The stream is out of step: the connection is closed and the packet dropped. Waiting
    // calls see a closed connection; the reason goes to the log.
    const std::string reason = "Invalid packet: bad check byte.";
    if (on_log_) {
      on_log_(reason);
    } else {
      std::fprintf(stderr, "pelorin: log server connection closed: %s\n", reason.c_str());
    }
    transport.Close();
    return nullptr;
  }
  auto packet = std::make_unique<TngPacket>();
  packet->kind = header->kind;
  packet->channel = header->channel;
  packet->seq = header->seq;
  packet->length = header->length;
  // Tells the transport which packet the coming bytes belong to; the guard below takes that back
  // even when reading the body throws.
  transport.SetCurrentPacket(true, packet->channel, packet->seq);
  struct ClearCurrent {
    TngTransport& transport;
    ~ClearCurrent() { transport.SetCurrentPacket(false); }
  } clear{transport};
  if (packet->kind == kPacketFile) {
    ReadFileBody(*packet);
  } else {
    ReadPacketBody(transport, *packet, limits_);
  }
  return packet;
}

void TngMultiIO::ReadFileBody(TngPacket& packet) {
  if (!allow_file_transfer_) {
    // The body stays unread in the stream: the connection is closed by the caller.
    throw EngError("File transfer is disabled on receiving side.");
  }
  if (packet.length < 0) {
    throw EngError("Invalid packet: negative length " + std::to_string(packet.length) + ".");
  }
  TngTransport& transport = *transport_;
  uint8_t name_length = 0;
  transport.ReadExact(&name_length, 1);
  std::string sent_name(name_length, '\0');
  transport.ReadExact(sent_name.data(), sent_name.size());
  // The peer chooses this name, so only its last part is used, and the file stays in temp_dir_.
  const std::string name = PlainFileName(sent_name);

  // Never through a link or over a file that is not ours: a name that exists gets a fresh one.
  UniqueFd fd;
  std::string path;
  if (!name.empty()) {
    path = temp_dir_ + "/" + name;
    struct stat info {};
    // A plain file of this user, such as one from an earlier transfer, is replaced. Anything else
    // stays, and O_EXCL then makes the open fail, which leads to the generated name below.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
      ::unlink(path.c_str());
    }
    fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  if (!fd.IsOpen()) {
    TempFile temp = CreateTempFile(temp_dir_, "MIO", "");
    path = temp.Path();
    // fd takes the descriptor over, so both ways of naming the file continue with the same path
    // and fd.
    fd.Reset(temp.Descriptor().Release());
    temp.Keep();
  }
  bool write_failed = false;
  std::vector<uint8_t> chunk(64 * 1024);
  try {
    auto left = static_cast<size_t>(packet.length);
    // Read in pieces of at most 64 KiB, so the announced length does not decide how much memory is
    // taken.
    while (left > 0) {
      const size_t n = std::min(left, chunk.size());
      transport.ReadExact(chunk.data(), n);
      if (!write_failed) {
        try {
          WriteAll(fd.Get(), chunk.data(), n, path);
        } catch (const std::exception&) {
          // The rest of the body is still read, so the stream stays in step.
          write_failed = true;
        }
      }
      left -= n;
    }
  } catch (...) {
    // The body broke off: the partial file is removed, and the rethrown error makes ReceiveLoop
    // fail the connection.
    fd.Reset();
    ::unlink(path.c_str());
    throw;
  }
  fd.Reset();
  if (write_failed) {
    ::unlink(path.c_str());
  }
  packet.file_name = path;
}

// One round pumps messages, waits briefly for data, handles at most one packet and looks at the
// clock. The result tells why it ended: connection closed, quit request, packet handled or
// time-out. Only the reading thread may run it, since two readers would split packets between
// them.
int TngMultiIO::ReceiveLoop(uint32_t timeout, int flags) {
  const int result = kLoopClosed;
  const uint32_t start = GetTickCount();
  while (transport_ && transport_->Active()) {
    if ((flags & kPumpMessages) != 0 && !PumpMessages(false)) {
      return kLoopQuit;
    }
    // The messages just pumped may have closed the connection.
    if (!transport_->Active()) {
      return result;
    }
    TngPacketPtr packet;
    try {
      // The short wait brings the loop back to the quit request and the time-out even when the
      // connection is silent.
      if (transport_->DataWaiting(kPollInterval) && transport_->Active()) {
        packet = ReadPacket();
      }
    } catch (const EIOTransportError& e) {
      // The peer hanging up is an ordinary end: it is not reported as an error, and in TngClient
      // the waiting calls are woken when the listener leaves.
      if (e.Code() == kTransportPeerClosed) {
        transport_->Close();
        return result;
      }
      FailConnection(e);
      // FailConnection has deactivated the transport, so the loop condition ends the loop with
      // kLoopClosed.
      continue;
    } catch (const std::exception& e) {
      FailConnection(e);
      continue;
    }
    if (packet) {
      try {
        packet = DeliverToWaiter(std::move(packet));
        if (packet) {
          DispatchPacket(std::move(packet));
        }
      } catch (const std::exception& e) {
        // The packet was read whole and the stream is in step, so a failing handler or a reported
        // server error does not cost the connection.
        HandleException(e);
      }
      if ((flags & kReturnAfterPacket) != 0) {
        return kLoopPacketHandled;
      }
    }
    // Checked after reading, so a time-out of 0 still gets one try. The start is not moved by
    // packets: without kReturnAfterPacket, steady traffic does not prolong the call.
    if (timeout != kInfinite && TickElapsed(GetTickCount(), start, timeout)) {
      return kLoopTimeout;
    }
  }
  return result;
}

void TngMultiIO::RunListener(ManualResetEvent& started) {
  // Must precede Set: whoever waits for the event may send at once, and WaitForReply decides by
  // this id whether to read or to sleep.
  owner_thread_id_ = std::this_thread::get_id();
  started.Set();
  ReceiveLoop(kInfinite, kPumpMessages);
}

}  // namespace pelorin
