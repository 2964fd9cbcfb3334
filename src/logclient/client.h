#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "logclient/client_packets.h"
#include "logclient/multi_io.h"

namespace pelorin {

// The action-log server's port; the transport's SetPort overrides it (tests use a free one).
inline constexpr char kLogServerPort[] = "12461";

// The client of a remote-call server: connects and introduces itself (hello, client
// information), logs in, attaches a service and calls its methods with variant arguments. A
// listener thread of its own reads the connection, answers pings and collects the errors the
// server reports; those errors are queued and raised on the thread of the waiting or the next
// call, as ECIOError with the server's message and code.
//
// Failures of a call (raised on the calling thread): a queued server error, "Connection was
// closed by remote peer.", "Server reply timeout (%d seconds).".
//
// Destroy a client on the thread that uses it (the owner thread of its link), never from its own
// listener (an event handler).
class TngClient : public TngMultiIO {
 public:
  using EventHandler = std::function<void(const TngPacket&)>;
  static constexpr uint32_t kListenerStartTimeout = 10000;

  TngClient(std::unique_ptr<TngTransport> transport, uint32_t default_timeout,
            bool threaded = true);
  ~TngClient() override;

  // A transport is attached and active.
  bool IsConnected() const;
  // True: connect, start the listener, send hello and client information (nothing happens
  // without a transport or when connected). False: stop and join the listener (its socket is
  // shut down so it returns at once), then close; every waiting call wakes without a reply.
  virtual void SetActive(bool active);

  void SendHello();
  virtual void SendClientInfo(const uint8_t* buffer, size_t size);
  virtual void Login(std::string_view user, std::string_view credential);
  void AttachService(std::string_view service);
  // Calls a method of the attached service; returns its result (empty when not waiting).
  // Timeout 0 means DefaultTimeout.
  TVariant CallMethod(std::string_view method, const TVariant& arguments, bool wait = true,
                      uint32_t timeout = 0);
  TVariant CallMethodWithArgs(std::string_view method, std::span<const TVariant> arguments,
                              bool wait = true, uint32_t timeout = 0);
  TVariant CallMethodWithArgs(std::string_view method, std::initializer_list<TVariant> arguments,
                              bool wait = true, uint32_t timeout = 0) {
    return CallMethodWithArgs(
        method, std::span<const TVariant>(arguments.begin(), arguments.size()), wait, timeout);
  }

  // Raises the oldest queued error as ECIOError and removes it; nothing when none is queued.
  virtual void RaiseQueuedError();
  size_t QueuedErrorCount();

  // Every request goes through here: the multiplexer's send, then CheckReply.
  TngPacketPtr SendPacket(uint8_t kind, uint16_t channel, uint8_t seq, const void* data,
                          int32_t length, bool wait, uint32_t timeout,
                          const BodyWriter& body = {}) override;

  bool Threaded() const { return threaded_; }
  uint32_t HelloFlags() const { return hello_flags_; }
  void SetHelloFlags(uint32_t flags) { hello_flags_ = flags; }
  const std::string& AppName() const { return app_name_; }
  void SetAppName(std::string name) { app_name_ = std::move(name); }
  // Packets of the event channel, on the listener thread.
  void SetOnEvent(EventHandler handler) { on_event_ = std::move(handler); }
  // Id of the running listener thread; none when no listener runs.
  std::thread::id ListenerThreadId() const { return listener_thread_id_.load(); }
  bool ListenerRunning() const { return ListenerThreadId() != std::thread::id(); }

 protected:
  // Packets on channels that answer no request and have no meaning here; move the packet out
  // to keep it.
  virtual void HandleOtherPacket(TngPacketPtr& packet);
  // Errors taken off the queue on the owner thread (posted while no call waited) and, without
  // a listener, errors met while reading. Does nothing here.
  virtual void HandleError(const std::exception& e);
  void HandleException(const std::exception& e) override;
  void DispatchPacket(TngPacketPtr packet) override;
  bool PumpMessages(bool paint_only) override;
  // Raises the queued error, then the missing reply of a waiting call.
  void CheckReply(const TngPacketPtr& reply, bool wait, uint32_t timeout);

 private:
  struct QueuedError {
    std::string message;
    int32_t code;
  };
  // What a task posted to the owner thread holds: the client, cleared when it is destroyed.
  struct PostToken {
    std::mutex mutex;
    TngClient* client;
  };

  void ListenerMain();
  void StopListener();
  void DropQueuedErrorOnOwnerThread();

  std::thread listener_;
  std::atomic<std::thread::id> listener_thread_id_;
  std::atomic<bool> stop_listener_{false};
  ManualResetEvent listener_started_;
  std::deque<QueuedError> error_queue_;
  std::mutex error_lock_;
  bool threaded_;
  uint32_t hello_flags_ = 0;
  EventHandler on_event_;
  std::string app_name_;
  std::shared_ptr<PostToken> post_token_;
};

}  // namespace pelorin
