#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace pelorin::gui {

// Who asks for what the program offers on the clipboard. On X11 each request of another
// program is a SelectionRequest event naming the requestor's window; the toolkit answers it at
// once, asking the offer's data object while the event is handled, after the native event
// filters saw it. The requestor counts from its request until the next event, so that a paste
// inside the program (which starts from a key or a click, another event) is not taken for the
// last request.
//
// Each requestor window has an id of its own for as long as it exists: the X server gives the
// numbers of a program that ended to the next program that connects (two pastes by two runs of
// a command-line tool come from the same window number), so the window's end is watched and a
// window that comes later under its number gets a new id. Other platforms of the toolkit send
// no such events: their requests come without a requestor.
class ClipboardRequestors {
 public:
  ClipboardRequestors();
  ~ClipboardRequestors();
  ClipboardRequestors(const ClipboardRequestors&) = delete;
  ClipboardRequestors& operator=(const ClipboardRequestors&) = delete;

  // Starts watching in the running application (again when it is a new one).
  void Install();
  // The requestor of the request being answered now; empty outside one.
  std::optional<uint64_t> Current() const;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace pelorin::gui
