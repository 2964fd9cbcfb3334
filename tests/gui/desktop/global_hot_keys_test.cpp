// Global hot keys: without an X11 session (here the offscreen platform, as under Wayland)
// nothing is registered and the caller hears so.
#include "gui/desktop/global_hot_keys.h"

#include <gtest/gtest.h>

namespace pelorin::gui {
namespace {

TEST(GlobalHotKeysTest, NothingIsRegisteredWithoutAnX11Session) {
  ASSERT_FALSE(GlobalHotKeys::Available());
  GlobalHotKeys keys;
  EXPECT_FALSE(keys.Register(1, 'S', ModifierKeys{false, true, true, false}));
  keys.Unregister(1);
  keys.UnregisterAll();
}

}  // namespace
}  // namespace pelorin::gui
