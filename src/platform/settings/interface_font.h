#pragma once

#include <string>

namespace pelorin {

// Interface font and scaling, derived at start-up from the settings "UiFont" and "UiScaling".
// Empty and 0 until ApplyInterfaceFont runs.
extern std::string UiFontName;
extern double UiScaleX;
extern double UiScaleY;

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

// Reads "UiFont" and "UiScaling" from the global settings store and sets the three globals.
void ApplyInterfaceFont(FontMetricsProvider& fonts);

}  // namespace pelorin
