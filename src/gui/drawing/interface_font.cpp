#include "gui/drawing/interface_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include "gui/application/qt_internal.h"
#include "gui/dialogs/message_box.h"
#include "platform/text_time/text.h"

namespace pelorin {

bool QtFontMetricsProvider::FontExists(const std::string& family) {
  return QFontDatabase::hasFamily(gui::detail::ToQt(family));
}

double QtFontMetricsProvider::TextWidth(const std::string& family, int height,
                                        const std::string& text) {
  if (SameText(family, kReferenceFont) && !FontExists(family) && text == kFontSampleText &&
      height == kSampleFontHeight) {
    return kReferenceSampleWidth;
  }
  QFont font(gui::detail::ToQt(family));
  font.setPixelSize(gui::FontPixelSize(height));
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(gui::detail::ToQt(text));
}

void ApplyInterfaceFont() {
  QtFontMetricsProvider fonts;
  ApplyInterfaceFont(fonts);
  InterfaceFontState& state = InterfaceFontRunState();
  if (!fonts.FontExists(state.UiFontName)) {
    // Neither the configured nor the usual dialog fonts are installed: Qt would substitute a
    // font anyway; take the desktop's own and scale the layouts by its width.
    // The font actually drawn for the desktop's font (its family may be an alias).
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const std::string family = gui::detail::FromQt(QFontInfo(system).family());
    if (!family.empty()) {
      state.UiFontName = family;
      double ratio =
          fonts.TextWidth(family, kSampleFontHeight, kFontSampleText) / kReferenceSampleWidth;
      if (ratio < 1.05) {
        ratio = 1.0;
      }
      state.UiScaleX = ratio * state.UiScaleY;
    }
  }
  SetMsgBoxInterface(state.UiFontName, state.UiScaleX, state.UiScaleY);
}

}  // namespace pelorin
