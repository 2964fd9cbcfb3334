#pragma once

#include <string>

#include "platform/settings/interface_font.h"

namespace pelorin {

// Font facts from Qt for the interface-font computation. The screen counts as 96 dpi: Qt
// already applies the screen's pixel ratio, so the layouts are scaled by the font ratio only.
// The reference font of the layouts ("MS Sans Serif", the 8-point dialog font) is seldom
// installed here; its sample width is then the one the layouts were drawn with.
class QtFontMetricsProvider : public FontMetricsProvider {
 public:
  bool FontExists(const std::string& family) override;
  int ScreenDpi() override { return 96; }
  double TextWidth(const std::string& family, int height, const std::string& text) override;
};

// Width of the sample text in the reference font at height -11, as the layouts assume it.
inline constexpr double kReferenceSampleWidth = 196.0;

// Sets UiFontName, UiScaleX and UiScaleY from the settings ("UiFont", "UiScaling") and hands
// them to the message boxes. When neither the configured font nor the preferred and reference
// fonts are installed, the desktop's interface font is used and the ratio measured against it.
void ApplyInterfaceFont();

}  // namespace pelorin
