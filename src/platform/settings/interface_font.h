#pragma once

#include <string>

namespace pelorin {

// Interface font and scaling of the run, derived at start-up from the settings "UiFont" and
// "UiScaling"; empty and 0 until ApplyInterfaceFont runs. The start-up sets them on the GUI
// thread, and only the code that builds and lays out windows reads them, on that thread: no
// other thread may touch this object.
struct InterfaceFontState {
  std::string UiFontName;
  double UiScaleX = 0;
  double UiScaleY = 0;
};

// The interface font's state of the run.
InterfaceFontState& InterfaceFontRunState();

// What ApplyInterfaceFont needs to know about fonts and the screen; the GUI layer implements it.
class FontMetricsProvider {
 public:
  virtual ~FontMetricsProvider() = default;
  virtual bool FontExists(const std::string& family) = 0;
  // Dots per inch the scaling is computed against. With a toolkit that already applies the
  // device pixel ratio this is the logical DPI (96 when nothing else is asked for), so the
  // interface is not scaled twice.
  virtual int ScreenDpi() = 0;
  // Width of `text` in the font `family` at the given font height (negative: character height
  // in pixels, as the settings use it).
  virtual double TextWidth(const std::string& family, int height, const std::string& text) = 0;
};

// Sample text and reference font of the width ratio.
inline constexpr const char kFontSampleText[] = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr const char kReferenceFont[] = "MS Sans Serif";
inline constexpr const char kPreferredFont[] = "Tahoma";
inline constexpr int kSampleFontHeight = -11;

// Reads "UiFont" and "UiScaling" from the global settings store and sets the interface font's
// state.
void ApplyInterfaceFont(FontMetricsProvider& fonts);

}  // namespace pelorin
