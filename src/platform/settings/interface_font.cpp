/*
 * Works out the interface font and its two scale factors from settings, screen and measured text
 * widths, and leaves them in one state object shared by all callers.
 */
#include "platform/settings/interface_font.h"

#include "platform/settings/settings_store.h"

namespace pelorin {

InterfaceFontState& InterfaceFontRunState() {
  static InterfaceFontState state;
  return state;
}

void ApplyInterfaceFont(FontMetricsProvider& fonts) {
  InterfaceFontState& state = InterfaceFontRunState();
  double scale = 1.0;
  {
    SettingsGroup group(false);
    if (group) {
      state.UiFontName = AppSettings().ReadString("", "UiFont", "");
      scale = AppSettings().ReadInteger("", "UiScaling", 100) / 100.0;
    }
    // A store that does not open leaves the font name as it was and the default scaling.
  }
  if (scale == 0) scale = 1.0;
  const int dpi = fonts.ScreenDpi();
  // Screens at 96 dpi or below do not shrink the scale; a setting of 150 at 144 dpi gives 1.5 *
  // 1.5 = 2.25.
  if (dpi > 96) scale = scale * dpi / 96.0;
  if (state.UiFontName.empty()) {
    state.UiFontName = fonts.FontExists(kPreferredFont) ? kPreferredFont : kReferenceFont;
  }
  const double reference = fonts.TextWidth(kReferenceFont, kSampleFontHeight, kFontSampleText);
  const double width = fonts.TextWidth(state.UiFontName, kSampleFontHeight, kFontSampleText);
  double ratio = reference > 0 ? width / reference : 1.0;
  // Narrower fonts and those under 5% wider count as equal; widths 220 and 200 give 1.1.
  if (ratio < 1.05) ratio = 1.0;
  state.UiScaleY = scale;
  state.UiScaleX = ratio * scale;
}

}  // namespace pelorin
