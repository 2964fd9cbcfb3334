#include "gui/drawing/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace pelorin::gui {

FontConfigWarmUp::FontConfigWarmUp() {
  try {
    thread_ = std::thread([] { static_cast<void>(FcInit()); });
  } catch (const std::system_error&) {
    // No thread to spare: the configuration is read where it is first needed, as without this.
  }
}

FontConfigWarmUp::~FontConfigWarmUp() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace pelorin::gui
