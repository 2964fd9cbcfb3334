#pragma once

// Shared by the layer's own sources only: the style's standard icons and the icon theme's icons,
// each looked up once. Qt decodes every size of such an icon when it is made, so asking again
// for the same picture costs a lookup instead of a file search and several image decodes.
// Nothing outside src/gui includes this header.

#include <QIcon>
#include <QStyle>

namespace pelorin::gui::detail {

// The application style's icon `which`.
const QIcon& CachedStandardIcon(QStyle::StandardPixmap which);
// The icon theme's icon `name`; a null icon when the theme has none.
const QIcon& CachedThemeIcon(const char* name);

}  // namespace pelorin::gui::detail
