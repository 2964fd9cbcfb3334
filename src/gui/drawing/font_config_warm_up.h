#pragma once

#include <thread>

namespace pelorin::gui {

// Reads the system's font configuration (its files and font caches) on a thread of its own, so
// that the work overlaps whatever the GUI thread does meanwhile (connecting to the display,
// loading the platform plug-ins). The first text the program measures or draws then finds the
// configuration read. The library guards its configuration itself: a use that comes first waits
// for nothing and loses nothing, it only reads the configuration once more. The destructor waits
// for the thread.
class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

 private:
  std::thread thread_;
};

}  // namespace pelorin::gui
