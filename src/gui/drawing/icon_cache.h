#pragma once

// Shared by the layer's own sources only: the style's standard icons and the icon theme's icons,
// each looked up once. Qt decodes every size of such an icon when it is made, so asking again
// for the same picture costs a lookup instead of a file search and several image decodes.
// Nothing outside src/gui includes this header.

#include <QIcon>
#include <QImage>
#include <QStyle>

namespace pelorin::gui::detail {

// The application style's icon `which`.
const QIcon& CachedStandardIcon(QStyle::StandardPixmap which);
// The icon theme's icon `name`; a null icon when the theme has none, and when the desktop chose
// no icon theme (see DesktopIconTheme).
const QIcon& CachedThemeIcon(const char* name);
// The icon's picture of `width` x `height` pixels as an image of the layer: made for a device
// pixel ratio of 1 whatever the screen's, so that it fills exactly that many logical pixels
// where it is drawn (a picture made for a scaled screen would be drawn shrunk into a corner).
QImage IconPicture(const QIcon& icon, int width, int height);
// Whether `theme` is an icon theme a desktop chose. Without one Qt's theme is "hicolor", where
// programs put their own icons and no desktop keeps its command pictures: looking there reads
// an index of hundreds of folders (a good part of the start-up) to find nothing.
bool DesktopIconTheme(const QString& theme);

}  // namespace pelorin::gui::detail
