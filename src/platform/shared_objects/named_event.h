#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin {

class SharedMappingView;

namespace detail {
struct NamedEventShared;  // the layout of the shared object (named_event.cpp)
}

// How an event goes back to the not-set state.
enum class EventReset {
  kManual,  // stays set until Reset
  kAuto,    // the wait that sees it set resets it
};

// An event that this user's processes share by name, like the named events the other side of a
// contract creates and this program opens and sets. It lives in a shared file of mode 0600
// (UserObjectPath, SharedMapping) holding a process-shared robust mutex, a condition and the
// state; an object that is not the user's own, is open to others or is not an initialised event is
// never used. Waits are bounded.
class NamedEvent {
 public:
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Makes the event, or opens it when it exists already (its own reset kind and state stay
  // then). Throws SystemError when it can be neither made nor opened.
  static std::unique_ptr<NamedEvent> Create(std::string_view name, EventReset reset,
                                            bool initially_set);
  // The existing event, or nullptr when there is none usable by that name.
  static std::unique_ptr<NamedEvent> Open(std::string_view name);
  // Takes the name away; processes that hold the event keep it until they let it go.
  static void Remove(std::string_view name);

  void Set();
  void Reset();
  [[nodiscard]] bool IsSet() const;
  // True when the event was set within the time (an auto-reset event is reset by it).
  [[nodiscard]] bool Wait(uint32_t milliseconds);

 private:
  using Shared = detail::NamedEventShared;
  explicit NamedEvent(std::unique_ptr<SharedMappingView> view);
  std::unique_ptr<SharedMappingView> view_;
  Shared* shared_;
};

}  // namespace pelorin
