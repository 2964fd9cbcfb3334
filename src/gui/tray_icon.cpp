/*
 * Keeps a system tray icon in step with the wanted state. The setters store their value and call
 * Update, which creates the native icon on first need, shows it with the current image and
 * tooltip, or hides it. Native activations come back through Click, which tells OnMouse and may
 * open the menu.
 */
#include "gui/tray_icon.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "gui/menu.h"
#include "gui/qt_internal.h"

namespace pelorin::gui {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
  detail::BlockHandlers block;
  native_.reset();
}

namespace {
// Shared by all tray icons. Changing it does not refresh an icon already shown; that waits for its
// next Update.
std::optional<bool> available_override;
}  // namespace

bool TrayIcon::Available() {
  return available_override ? *available_override : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::OverrideAvailable(std::optional<bool> available) { available_override = available; }

void TrayIcon::SetActive(bool active) {
  active_ = active;
  Update();
}

bool TrayIcon::Shown() const { return native_ != nullptr && native_->isVisible(); }

const Image& TrayIcon::Icon() const {
  if (icon_source_) {
    // The source is taken out before it runs, so it is called once at most: a nested call to Icon
    // returns the present image, and a source that throws is not asked again.
    const std::function<Image()> source = std::move(icon_source_);
    icon_source_ = nullptr;
    icon_ = source();
  }
  return icon_;
}

void TrayIcon::SetIcon(const Image& icon) {
  icon_source_ = nullptr;
  icon_ = icon;
  Update();
}

void TrayIcon::SetIconSource(std::function<Image()> source) {
  icon_source_ = std::move(source);
  // The old image is dropped at once. The source runs right away if the icon is active and
  // available, otherwise when Icon is next called.
  icon_ = Image();
  Update();
}

void TrayIcon::SetTooltip(const std::string& tooltip) {
  tooltip_ = tooltip;
  Update();
}

void TrayIcon::Click(MouseButton button, bool double_click) {
  if (OnMouse) {
    OnMouse(*this, button, double_click);
  }
  // OnMouse has already run by now, so a menu_ it sets or changes is the one opened.
  if (button == MouseButton::kRight && !double_click && menu_ != nullptr) {
    const QPoint at = QCursor::pos();
    menu_->Popup(Point{at.x(), at.y()});
  }
}

void TrayIcon::Update() {
  if (!active_ || !Available()) {
    if (native_ != nullptr) {
      // Hidden but kept, so showing it again reuses the object and its connection.
      native_->hide();
    }
    return;
  }
  if (native_ == nullptr) {
    native_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(native_.get(), &QSystemTrayIcon::activated, native_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       detail::Guarded([&] {
                         switch (reason) {
                           case QSystemTrayIcon::Context:
                             Click(MouseButton::kRight, false);
                             break;
                           case QSystemTrayIcon::DoubleClick:
                             Click(MouseButton::kLeft, true);
                             break;
                           case QSystemTrayIcon::MiddleClick:
                             Click(MouseButton::kMiddle, false);
                             break;
                           // A plain click (Trigger) lands here, as does an unknown reason.
                           default:
                             Click(MouseButton::kLeft, false);
                             break;
                         }
                       });
                     });
  }
  const Image& icon = Icon();
  native_->setIcon(icon.IsNull() ? QIcon() : QIcon(QPixmap::fromImage(icon.Native())));
  native_->setToolTip(detail::ToQt(tooltip_));
  native_->show();
}

}  // namespace pelorin::gui
