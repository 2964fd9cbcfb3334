#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logclient/manual_reset_event.h"
#include "logclient/owner_thread_link.h"
#include "logclient/packet.h"
#include "logclient/transport.h"
#include "logclient/variant.h"
#include "logclient/variant_codec.h"

namespace pelorin {

// Carries many conversations over one transport: typed, checksummed packets on channels with
// sequence numbers; any thread may send a request and wait for its reply, which one reading
// thread (the owner thread) hands over.
class TngMultiIO {
 public:
  using PacketHandler = std::function<void(TngPacketPtr)>;
  using ExceptionHandler = std::function<void(const std::exception&)>;
  // Writes a packet's body straight to the transport.
  using BodyWriter = std::function<void(TngTransport&)>;

  // ReceiveLoop flags and results.
  static constexpr int kReturnAfterPacket = 1;
  static constexpr int kPumpMessages = 2;
  static constexpr int kLoopPacketHandled = 0;
  static constexpr int kLoopTimeout = 1;
  static constexpr int kLoopClosed = 2;
  static constexpr int kLoopQuit = 3;
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;
  // The receive loop looks for data in steps of this many ms.
  static constexpr uint32_t kPollInterval = 200;

  TngMultiIO(std::unique_ptr<TngTransport> transport, uint32_t default_timeout);
  virtual ~TngMultiIO();
  TngMultiIO(const TngMultiIO&) = delete;
  TngMultiIO& operator=(const TngMultiIO&) = delete;

  TngTransport* Transport() const { return transport_.get(); }
  // Closes and frees the current transport when it is a different one; takes the new one.
  void SetTransport(std::unique_ptr<TngTransport> transport);

  void SetOnPacket(PacketHandler handler) { on_packet_ = std::move(handler); }
  void SetOnException(ExceptionHandler handler) { on_exception_ = std::move(handler); }
  // Where the multiplexer notes what it tells nobody waiting: why it dropped a connection whose
  // framing broke (the waiting calls only see the connection closed). Unset: standard error,
  // the program's log. Set before the connection opens.
  using LogHandler = std::function<void(const std::string& text)>;
  void SetOnLog(LogHandler handler) { on_log_ = std::move(handler); }

  uint32_t DefaultTimeout() const { return default_timeout_; }
  void SetDefaultTimeout(uint32_t milliseconds) { default_timeout_ = milliseconds; }
  std::thread::id OwnerThreadId() const { return owner_thread_id_.load(); }
  // Waiting calls keep the user interface drawn through the owner-thread link.
  bool ProcessMessages() const { return process_messages_; }
  void SetProcessMessages(bool value) { process_messages_ = value; }
  // Text goes out as single-byte strings (always, in this program).
  bool OleStrAsString() const { return ole_str_as_string_; }
  void SetOleStrAsString(bool value) { ole_str_as_string_ = value; }
  // Received file packets are stored in TempDir; off unless set (nothing in the program sets it).
  bool AllowFileTransfer() const { return allow_file_transfer_; }
  void SetAllowFileTransfer(bool value) { allow_file_transfer_ = value; }
  const std::string& TempDir() const { return temp_dir_; }
  void SetTempDir(std::string folder) { temp_dir_ = std::move(folder); }
  const TngLimits& Limits() const { return limits_; }
  void SetLimits(const TngLimits& limits) { limits_ = limits; }
  void SetOwnerThreadLink(std::shared_ptr<OwnerThreadLink> link) { link_ = std::move(link); }
  const std::shared_ptr<OwnerThreadLink>& Link() const { return link_; }

  // Writes one packet (under the send lock) and, when `wait`, waits for the reply on the same
  // channel with the next sequence number; returns it, or nothing on time-out or close.
  // Timeout 0 means DefaultTimeout. Raises Exception "Transport is not open." when inactive.
  // Without a body writer, `length` bytes at `data` are the body (never for kind 3).
  virtual TngPacketPtr SendPacket(uint8_t kind, uint16_t channel, uint8_t seq, const void* data,
                                  int32_t length, bool wait, uint32_t timeout,
                                  const BodyWriter& body = {});
  TngPacketPtr SendData(uint16_t channel, const void* data, int32_t length, bool wait,
                        uint32_t timeout);
  TngPacketPtr SendInteger(uint16_t channel, int32_t value, bool wait, uint32_t timeout);
  TngPacketPtr SendVariantPacket(uint16_t channel, const TVariant& value, bool wait,
                                 uint32_t timeout);
  // Kind 2: the length is the file size; the body is the name (when asked) and the content.
  TngPacketPtr SendFile(uint16_t channel, uint8_t seq, const std::string& file_name, bool send_name,
                        bool wait, uint32_t timeout);
  TngPacketPtr SendFileShort(uint16_t channel, const std::string& file_name, bool send_name,
                             bool wait, uint32_t timeout) {
    return SendFile(channel, 0, file_name, send_name, wait, timeout);
  }

  TVariant RequestData(uint16_t channel, const void* data, int32_t length, bool wait,
                       uint32_t timeout);
  TVariant RequestInteger(uint16_t channel, int32_t value, bool wait, uint32_t timeout);
  TVariant RequestVariant(uint16_t channel, const TVariant& value, bool wait, uint32_t timeout);
  TVariant RequestFile(uint16_t channel, const std::string& file_name, bool send_name, bool wait,
                       uint32_t timeout);

  // Kind 3 on the request's channel and sequence number, the value in the length field.
  void SendReply(const TngPacket& request, int32_t value);

  // Reads and handles packets while the transport is active; see the result constants.
  int ReceiveLoop(uint32_t timeout, int flags);
  // Makes the calling thread the owner, sets `started` and runs the receive loop without a
  // time limit, pumping messages.
  void RunListener(ManualResetEvent& started);

  uint8_t NextSequence(uint16_t channel);
  // Index of the pending request this (channel, seq) answers (seq 0: the first on the channel),
  // -1 when none.
  int FindPending(uint16_t channel, uint8_t seq);
  // Hands `packet` to the first matching pending request (or, with channel 0 and no packet,
  // wakes every waiting request without a reply); true when any matched.
  bool CompletePending(uint16_t channel, uint8_t seq, TngPacketPtr packet);
  size_t PendingCount();

 protected:
  // Failures met while reading; default: OnException when set.
  virtual void HandleException(const std::exception& e);
  // Packets that answer no request; default: OnPacket when set, which owns the packet.
  virtual void DispatchPacket(TngPacketPtr packet);
  // Lets the owner thread handle its messages; false when a quit request was taken.
  virtual bool PumpMessages(bool paint_only);
  void SetOwnerThreadId(std::thread::id id) { owner_thread_id_ = id; }
  // Reads one packet from the transport; nothing when the bytes that arrived held no data.
  TngPacketPtr ReadPacket();
  // Reports the failure and closes the transport (its framing cannot be trusted any more).
  void FailConnection(const std::exception& e);

 private:
  friend class TngTransport;
  struct WaitSlot {
    ManualResetEvent event;
    std::atomic<bool> data_arriving{false};
    TngPacketPtr result;
  };
  struct PendingRequest {
    uint16_t channel;
    uint8_t seq;
    WaitSlot* slot;
  };

  int FindPendingLocked(uint16_t channel, uint8_t seq) const;
  uint8_t NextSequenceLocked(uint16_t channel) const;
  // The packet back when no request waits for it.
  TngPacketPtr DeliverToWaiter(TngPacketPtr packet);
  void CompleteOwn(WaitSlot& slot);
  void MarkDataArriving(uint16_t channel, uint8_t seq);
  void WaitForReply(WaitSlot& slot, uint32_t timeout);
  void ReadFileBody(TngPacket& packet);

  std::unique_ptr<TngTransport> transport_;
  std::mutex send_lock_;
  PacketHandler on_packet_;
  ExceptionHandler on_exception_;
  LogHandler on_log_;
  std::string temp_dir_;
  std::vector<PendingRequest> pending_;
  std::mutex pending_lock_;
  uint32_t default_timeout_;
  std::atomic<std::thread::id> owner_thread_id_;
  bool process_messages_ = true;
  bool ole_str_as_string_ = true;
  bool allow_file_transfer_ = false;
  TngLimits limits_;
  std::shared_ptr<OwnerThreadLink> link_;
};

}  // namespace pelorin
