#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin::testing {

// A shell for the editors' tests, in the registry for its lifetime: the shared image list holds
// a distinct picture per index (a coloured square with the index's bits along its top), so
// icon boxes and image grids show what they picked; locks always succeed and are counted.
class FakeImageShell : public gui::ShellServices {
 public:
  explicit FakeImageShell(int32_t custom_images = 0)
      : images_(16, 16), slot_(gui::Services().shell, this) {
    for (int32_t i = 0; i < gui::BuiltInIconCount + custom_images; ++i) images_.Add(Picture(i));
  }

  // Image `index`: a square in a colour of its own, its number in binary dots along the top.
  static gui::Image Picture(int32_t index) {
    const uint32_t hue = static_cast<uint32_t>(index * 47) % 360;
    auto channel = [hue](uint32_t offset) {
      const uint32_t h = (hue + offset) % 360;
      const uint32_t d = h < 180 ? h : 360 - h;
      return d < 60 ? 230u : (d < 120 ? 230u - (d - 60) * 3 : 50u);
    };
    const uint32_t fill = 0xFF000000u | channel(0) << 16 | channel(120) << 8 | channel(240);
    gui::Image image = gui::Image::Blank(16, 16, 0);
    for (int y = 1; y < 15; ++y) {
      for (int x = 1; x < 15; ++x) {
        const bool edge = x == 1 || y == 1 || x == 14 || y == 14;
        image.SetPixel(x, y, edge ? 0xFF202020u : fill);
      }
    }
    for (int bit = 0; bit < 6; ++bit) {
      if ((index >> bit & 1) != 0) image.SetPixel(12 - 2 * bit, 4, 0xFFFFFFFFu);
    }
    return image;
  }

  gui::ImageList* AppImages() override { return &images_; }
  std::vector<TPwdBase*> DatabaseList() override { return databases; }
  bool LockDatabase(TPwdBase&, int32_t, bool) override {
    ++locks;
    return true;
  }
  void UnlockDatabase(TPwdBase&, bool) override { ++unlocks; }
  bool RebuildTreeAndList(bool, bool, bool, bool) override { return on_rebuild && on_rebuild(); }
  void LoadCustomIcons() override { ++custom_icon_loads; }
  void CopySecretToClipboard(std::string_view text) override { copied_secrets.emplace_back(text); }

  std::vector<TPwdBase*> databases;
  std::function<bool()> on_rebuild;
  int locks = 0;
  int unlocks = 0;
  int custom_icon_loads = 0;
  // What reached the one-paste clipboard.
  std::vector<std::string> copied_secrets;

 private:
  gui::ImageList images_;
  gui::ServiceSlot<gui::ShellServices> slot_;
};

}  // namespace pelorin::testing
