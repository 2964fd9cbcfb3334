/*
 * Runs a session with the server on top of the packet multiplexer: it connects, introduces itself
 * and turns method calls into request packets and replies into values. In threaded mode a listener
 * thread runs the base class's ReceiveLoop, which wakes the waiting caller for a reply and gives
 * other packets to DispatchPacket. An error packet throws there, ReceiveLoop passes the exception
 * to HandleException, and the error queue carries it to CheckReply on a calling thread. Two orders
 * matter: the listener takes over reading before the first request is sent, and an error is queued
 * before the waiting calls are woken.
 */
#include "logclient/client.h"

#include <utility>
#include <vector>

#include "logclient/errors.h"
#include "platform/accounts/accounts.h"

namespace pelorin {

namespace {

const char kConnectionClosed[] = "Connection was closed by remote peer.";

}  // namespace

TngClient::TngClient(std::unique_ptr<TngTransport> transport, uint32_t default_timeout,
                     bool threaded)
    : TngMultiIO(std::move(transport), default_timeout),
      threaded_(threaded),
      post_token_(std::make_shared<PostToken>()) {
  post_token_->client = this;
}

// The token is cleared before the connection goes down, because stopping the listener can still
// post a task. The mutex also makes this wait for a posted task that is using the client at that
// moment.
TngClient::~TngClient() {
  {
    // Tasks posted to the owner thread find no client from now on.
    std::lock_guard lock(post_token_->mutex);
    post_token_->client = nullptr;
  }
  SetActive(false);
  if (listener_.joinable()) {
    listener_.join();
  }
}

bool TngClient::IsConnected() const { return Transport() != nullptr && Transport()->Active(); }

void TngClient::SetActive(bool active) {
  if (!active) {
    StopListener();
    if (Transport() != nullptr) {
      Transport()->Close();
    }
    return;
  }
  // A second activation returns here, so hello and client information are sent once per
  // connection.
  if (Transport() == nullptr || Transport()->Active()) {
    return;
  }
  // A listener that ended with its last connection is gone; a new one serves this connection.
  if (listener_.joinable()) {
    listener_.join();
  }
  Transport()->Open();
  // A server may speak first: read what it sent at once.
  if (Transport()->DataWaiting(10)) {
    // ReceiveLoop looks at its time-out only after a read, so even 0 gives one pass over what has
    // arrived. No listener runs yet, so this thread may read.
    ReceiveLoop(0, kPumpMessages);
    if (!Transport()->Active()) {
      throw Exception(kConnectionClosed);
    }
  }
  if (threaded_ && !ListenerRunning()) {
    listener_started_.Reset();
    stop_listener_ = false;
    listener_ = std::thread([this] { ListenerMain(); });
    // RunListener records itself as the reading thread before it sets this event. Without the
    // wait, SendHello could still take the calling thread for the reader and read the connection
    // alongside the listener.
    listener_started_.WaitFor(kListenerStartTimeout);
  }
  SendHello();
  const auto info = PackClientInfo(LocalAccountDomain(), app_name_);
  SendClientInfo(info.data(), info.size());
}

void TngClient::ListenerMain() {
  // Stored before the event is set, so ListenerRunning is already true when SetActive goes on.
  listener_thread_id_ = std::this_thread::get_id();
  try {
    if (IsConnected()) {
      RunListener(listener_started_);
      // Whoever still waits gets no reply from this connection.
      CompletePending(0, 0, nullptr);
    } else {
      listener_started_.Set();
    }
  } catch (...) {
    // Set on failure too, or SetActive would sit out the whole start time-out.
    listener_started_.Set();
    CompletePending(0, 0, nullptr);
  }
  // From here ListenerRunning is false although the thread is still joinable; the next SetActive
  // or the destructor joins it.
  listener_thread_id_ = std::thread::id();
}

void TngClient::StopListener() {
  if (!threaded_ || !listener_.joinable()) {
    return;
  }
  // The flag comes before the interrupt: a listener that wakes up must find the request when
  // PumpMessages looks at it.
  stop_listener_ = true;
  if (Transport() != nullptr) {
    // Wakes the listener wherever it waits on the connection.
    Transport()->Interrupt();
  }
  if (std::this_thread::get_id() == listener_.get_id()) {
    // Asked from the listener itself: it ends when it returns to its loop.
    return;
  }
  listener_.join();
}

bool TngClient::PumpMessages(bool paint_only) {
  // ReceiveLoop calls this once a round, and false makes it return kLoopQuit. Other threads go on
  // to the link's messages.
  if (std::this_thread::get_id() == listener_thread_id_.load()) {
    // The listener has no messages of its own; a stop request is its quit message.
    return !stop_listener_.load();
  }
  return TngMultiIO::PumpMessages(paint_only);
}

void TngClient::SendHello() {
  // Waits for the server's answer with the default time-out, as the other introductory requests
  // do, so a refusal surfaces here as an exception.
  const auto body = PackHello(threaded_, hello_flags_);
  SendData(kChannelHello, body.data(), static_cast<int32_t>(body.size()), true, 0);
}

void TngClient::SendClientInfo(const uint8_t* buffer, size_t size) {
  SendData(kChannelClientInfo, buffer, static_cast<int32_t>(size), true, 0);
}

void TngClient::Login(std::string_view user, std::string_view credential) {
  const SecureBuffer body = PackLogin(user, credential);
  SendData(kChannelLogin, body.data(), static_cast<int32_t>(body.size()), true, 0);
}

void TngClient::AttachService(std::string_view service) {
  const auto body = PackAttachService(service);
  SendData(kChannelAttach, body.data(), static_cast<int32_t>(body.size()), true, 0);
}

TVariant TngClient::CallMethod(std::string_view method, const TVariant& arguments, bool wait,
                               uint32_t timeout) {
  // The wait flag travels as the third element, so the server also learns whether a reply is
  // expected.
  const TVariant request =
      TVariant::ArrayOf({TVariant::String(method), arguments, TVariant::Boolean(wait)});
  TngPacketPtr reply = SendVariantPacket(kChannelCall, request, wait, timeout);
  if (!wait) {
    return TVariant();
  }
  return PacketToVariant(std::move(reply));
}

TVariant TngClient::CallMethodWithArgs(std::string_view method, std::span<const TVariant> arguments,
                                       bool wait, uint32_t timeout) {
  return CallMethod(method,
                    TVariant::ArrayOf(std::vector<TVariant>(arguments.begin(), arguments.end())),
                    wait, timeout);
}

TngPacketPtr TngClient::SendPacket(uint8_t kind, uint16_t channel, uint8_t seq, const void* data,
                                   int32_t length, bool wait, uint32_t timeout,
                                   const BodyWriter& body) {
  TngPacketPtr reply =
      TngMultiIO::SendPacket(kind, channel, seq, data, length, wait, timeout, body);
  // Runs for requests that do not wait as well, so such a call can raise an error left by an
  // earlier one.
  CheckReply(reply, wait, timeout);
  return reply;
}

void TngClient::CheckReply(const TngPacketPtr& reply, bool wait, uint32_t timeout) {
  // First, because an error wakes the waiting call without a reply; checked later, it would be
  // reported as a time-out or a closed connection.
  RaiseQueuedError();
  if (wait && !reply) {
    if (!IsConnected()) {
      throw ECIOError(kConnectionClosed, 0);
    }
    // The message names the time-out really used, in whole seconds: 1500 gives "1 seconds", and 0
    // stands for the default.
    const uint32_t used = timeout == 0 ? DefaultTimeout() : timeout;
    throw ECIOError("Server reply timeout (" + std::to_string(used / 1000) + " seconds).", 0);
  }
}

void TngClient::RaiseQueuedError() {
  QueuedError error;
  {
    std::lock_guard lock(error_lock_);
    if (error_queue_.empty()) {
      return;
    }
    // One error per call, oldest first; the others stay for later calls.
    error = std::move(error_queue_.front());
    error_queue_.pop_front();
  }
  throw ECIOError(error.message, error.code);
}

size_t TngClient::QueuedErrorCount() {
  std::lock_guard lock(error_lock_);
  return error_queue_.size();
}

void TngClient::HandleException(const std::exception& e) {
  if (!threaded_) {
    // Without a listener the error is met on the thread that reads, so it goes straight to
    // HandleError and is not queued.
    CompletePending(0, 0, nullptr);
    HandleError(e);
    return;
  }
  {
    std::lock_guard lock(error_lock_);
    const std::string message = e.what();
    // A repeat of the newest message is dropped, so a failure reported over and over fills one
    // entry. Only the text is compared, and the first code stays.
    if (error_queue_.empty() || error_queue_.back().message != message) {
      // Only ECIOError brings its code along; a transport error with code -2 is queued with 0.
      const auto* client_error = dynamic_cast<const ECIOError*>(&e);
      error_queue_.push_back({message, client_error != nullptr ? client_error->Code() : 0});
    }
  }
  // The error is already in the queue, so a caller woken here finds it in CheckReply.
  if (!CompletePending(0, 0, nullptr) && Link()) {
    // Nobody waits: the owner thread takes the error off the queue when it gets to it.
    Link()->Post([token = post_token_] {
      // Held during the call, so the destructor cannot clear the pointer halfway through it.
      std::lock_guard lock(token->mutex);
      if (token->client != nullptr) {
        token->client->DropQueuedErrorOnOwnerThread();
      }
    });
  }
}

void TngClient::DropQueuedErrorOnOwnerThread() {
  try {
    // Goes through the throwing path to share its queue handling. If a call has taken the error
    // meanwhile, nothing is thrown and HandleError is not called.
    RaiseQueuedError();
  } catch (const std::exception& e) {
    HandleError(e);
  }
}

void TngClient::HandleError(const std::exception&) {}

void TngClient::HandleOtherPacket(TngPacketPtr&) {}

void TngClient::DispatchPacket(TngPacketPtr packet) {
  // Gets just the packets that no waiting request claimed. What is thrown here, also by an event
  // handler, ends in HandleException and leaves the connection open.
  switch (packet->channel) {
    case kChannelPing:
      SendReply(*packet, 1);
      return;
    case kChannelError: {
      const TVariant& report = packet->variant;
      if (packet->kind != kPacketVariant || !report.IsArray() ||
          report.ArrayRef().ElementCount() < 2) {
        throw ECIOError("The server reported an error in a form that cannot be read.", 0);
      }
      const TSafeArray& items = report.ArrayRef();
      // Code and message are converted separately, so one that cannot be converted keeps its
      // default and the other still reaches the caller.
      int32_t code = 0;
      std::string message;
      try {
        code = items.GetFlat(1).AsInteger();
      } catch (const EngError&) {
      }
      try {
        message = items.GetFlat(0).AsString();
      } catch (const EngError&) {
      }
      throw ECIOError(message, code);
    }
    case kChannelEvent:
      if (on_event_) {
        on_event_(*packet);
      }
      return;
    default:
      HandleOtherPacket(packet);
      return;
  }
}

}  // namespace pelorin
