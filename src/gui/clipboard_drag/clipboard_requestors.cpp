#include "gui/clipboard_drag/clipboard_requestors.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pelorin::gui {

namespace {

constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t ClipboardAtom(xcb_connection_t* connection) {
  static constexpr char kName[] = "CLIPBOARD";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
  if (reply == nullptr) return kNoAtom;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

class ClipboardRequestors::Filter final : public QAbstractNativeEventFilter {
 public:
  void Install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app == installed_in_.data()) {
      return;
    }
    app->installNativeEventFilter(this);
    installed_in_ = app;
    connection_ = Connection();
    clipboard_ = connection_ != nullptr ? ClipboardAtom(connection_) : kNoAtom;
    windows_.clear();
    current_.reset();
  }

  std::optional<uint64_t> Current() const {
    return installed_in_.isNull() ? std::nullopt : current_;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || message == nullptr) {
      return false;
    }
    current_.reset();
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
      case XCB_SELECTION_REQUEST: {
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (clipboard_ == kNoAtom || request->selection == clipboard_) {
          current_ = Identify(request->requestor);
        }
        break;
      }
      case XCB_DESTROY_NOTIFY:
        windows_.erase(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        break;
      default:
        break;
    }
    return false;  // the toolkit handles every event as before
  }

 private:
  // The id of a requestor window; empty when the window is already gone.
  std::optional<uint64_t> Identify(xcb_window_t window) {
    if (const auto known = windows_.find(window); known != windows_.end()) {
      return known->second;
    }
    if (connection_ != nullptr && !IsOurs(window)) {
      // Its end is told to us (DestroyNotify) before any request of a later window that gets
      // its number. What the toolkit already listens to on it (the property changes of a
      // long transfer) is kept.
      xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window), nullptr);
      if (attributes == nullptr) {
        return std::nullopt;  // gone already
      }
      const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      std::free(attributes);
      const xcb_void_cookie_t cookie =
          xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &mask);
      xcb_discard_reply(connection_, cookie.sequence);  // a window gone meanwhile: no warning
    }
    const uint64_t id = ++last_id_;
    windows_[window] = id;
    return id;
  }

  // A window of this program's own connection: the toolkit chose what it listens to.
  bool IsOurs(xcb_window_t window) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
  }

  QPointer<QCoreApplication> installed_in_;
  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t clipboard_ = kNoAtom;
  std::map<xcb_window_t, uint64_t> windows_;
  uint64_t last_id_ = 0;
  std::optional<uint64_t> current_;
};

ClipboardRequestors::ClipboardRequestors() : filter_(std::make_unique<Filter>()) {}
ClipboardRequestors::~ClipboardRequestors() = default;

void ClipboardRequestors::Install() { filter_->Install(); }

std::optional<uint64_t> ClipboardRequestors::Current() const { return filter_->Current(); }

}  // namespace pelorin::gui
