/*
 * Asks the X server about windows of other programs and places a form over one of them.
 * ForeignTopLevelWindow climbs to the outermost window, ForeignWindowRect finds its place on the
 * screen, and PlaceOverForeignWindow uses both to tie and centre the form. Each query waits for
 * the server's reply, and a missing reply counts as no such window.
 */
#include "gui/desktop/foreign_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <limits>
#include <memory>

#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

xcb_connection_t* Connection() {
  // The native X11 connection exists only on Qt's xcb platform; on others the callers get nullptr
  // and report no window.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Frees a reply of the X server's library.
struct ReplyFree {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, ReplyFree>;

// The top-level window that holds `window` (a child of the root window); 0 when there is none.
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t window) {
  // Nesting is shallow; the bound keeps a broken tree from holding the program.
  for (int depth = 0; depth < 64 && window != 0; ++depth) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (tree == nullptr) return 0;
    // With windows nested as root, 10, 20, 30, a start at 30 climbs to 20 and then 10, whose
    // parent is the root, so 10 is returned.
    if (tree->parent == tree->root || tree->parent == 0) return window;
    window = tree->parent;
  }
  return 0;
}

}  // namespace

uintptr_t ForeignTopLevelWindow(uintptr_t window) {
  xcb_connection_t* connection = Connection();
  // X window ids have 32 bits; a larger value would be cut by the cast and could name a different
  // window.
  if (connection == nullptr || window == 0 || window > std::numeric_limits<uint32_t>::max()) {
    return 0;
  }
  return TopLevelOf(connection, static_cast<xcb_window_t>(window));
}

std::optional<Rect> ForeignWindowRect(uintptr_t window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == 0 || window > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  const auto id = static_cast<xcb_window_t>(window);
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
  if (geometry == nullptr) return std::nullopt;
  // The geometry's own x and y are relative to the parent window, so the window's corner (0, 0) is
  // translated to the root's coordinates instead.
  const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
  if (origin == nullptr) return std::nullopt;
  return Rect::FromBounds(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool PlaceOverForeignWindow(Form& form, uintptr_t window) {
  window = ForeignTopLevelWindow(window);
  // A failed climb has made the id 0, for which there is no rectangle, so this one test covers
  // both failures before the form is touched.
  const std::optional<Rect> area = ForeignWindowRect(window);
  if (!area) return false;
  QWidget* native = form.Native();
  // Called for its effect: it creates the native window, without which windowHandle() may be null.
  native->winId();
  if (QWindow* foreign = QWindow::fromWinId(static_cast<WId>(window))) {
    if (QWindow* own = native->windowHandle()) own->setTransientParent(foreign);
    // The stand-in lives as long as the form's window, which refers to it.
    QObject::connect(native, &QObject::destroyed, [foreign] { delete foreign; });
  }
  const Point centre = area->Center();
  const QRect mine = native->frameGeometry();
  // Centred by the frame, title bar included: around a centre x of 500, a form 300 wide goes to
  // 350.
  native->move(centre.x - mine.width() / 2, centre.y - mine.height() / 2);
  return true;
}

}  // namespace pelorin::gui
