/*
 * Keeps the wanted state of a notification icon and brings the native one into line with it. The
 * setters for activity, pictures and tooltip store their value and then call Update, which either
 * hides the native icon or creates, refreshes and shows it. A picture source is read at most once,
 * when Update has to show the icon or a caller asks for a picture. Clicks reported by the desktop
 * come back through Click, which serves the handler first and then the menu.
 */
#include "gui/desktop/tray_icon.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>
#include <utility>

#include "gui/application/qt_internal.h"
#include "gui/menus_keys/menu.h"

namespace pelorin::gui {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
  // The native icon goes while the block still stands; left to the member's own destructor, it
  // would go after the block had ended.
  detail::BlockHandlers block;
  native_.reset();
}

namespace {
std::optional<bool> available_override;
}  // namespace

bool TrayIcon::Available() {
  return available_override ? *available_override : QSystemTrayIcon::isSystemTrayAvailable();
}

// An existing icon follows the new answer only at its next Update, which this does not trigger.
void TrayIcon::OverrideAvailable(std::optional<bool> available) { available_override = available; }

void TrayIcon::SetActive(bool active) {
  active_ = active;
  Update();
}

bool TrayIcon::Shown() const { return native_ != nullptr && native_->isVisible(); }

namespace {

QIcon NativeIcon(const std::vector<Image>& pictures) {
  QIcon icon;
  for (const Image& picture : pictures) {
    if (!picture.IsNull()) icon.addPixmap(QPixmap::fromImage(picture.Native()));
  }
  return icon;
}

}  // namespace

const std::vector<Image>& TrayIcon::Pictures() const {
  if (pictures_source_) {
    // The source leaves the member before it is called, so one that throws or asks for the
    // pictures again is not run twice. The explicit null is needed because a moved-from function
    // has no specified state.
    const std::function<std::vector<Image>()> source = std::move(pictures_source_);
    pictures_source_ = nullptr;
    pictures_ = source();
    // Sorted by area, so 16x16 (256) comes before 48x48 (2304) and Icon() can take the last; equal
    // areas keep the source's order.
    std::stable_sort(pictures_.begin(), pictures_.end(), [](const Image& a, const Image& b) {
      return a.Width() * a.Height() < b.Width() * b.Height();
    });
  }
  return pictures_;
}

const Image& TrayIcon::Icon() const {
  static const Image none;
  const std::vector<Image>& pictures = Pictures();
  return pictures.empty() ? none : pictures.back();
}

Image TrayIcon::PictureFor(int width, int height) const {
  const QIcon icon = NativeIcon(Pictures());
  if (icon.isNull() || width <= 0 || height <= 0) return Image();
  return Image::FromNative(icon.pixmap(QSize(width, height)).toImage());
}

void TrayIcon::SetIcon(const Image& icon) {
  // A source left in place would replace this picture at the next read.
  pictures_source_ = nullptr;
  pictures_.clear();
  if (!icon.IsNull()) pictures_.push_back(icon);
  Update();
}

void TrayIcon::SetIconSource(std::function<Image()> source) {
  SetIconPicturesSource([source = std::move(source)] {
    const Image picture = source();
    return picture.IsNull() ? std::vector<Image>() : std::vector<Image>{picture};
  });
}

void TrayIcon::SetIconPicturesSource(std::function<std::vector<Image>()> source) {
  pictures_source_ = std::move(source);
  pictures_.clear();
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
  // The menu is looked up after the handler ran, so a menu set by the handler is the one that
  // opens.
  if (button == MouseButton::kRight && !double_click && menu_ != nullptr) {
    const QPoint at = QCursor::pos();
    menu_->Popup(Point{at.x(), at.y()});
  }
}

void TrayIcon::Update() {
  if (!active_ || !Available()) {
    if (native_ != nullptr) {
      // Hidden rather than destroyed, so a later activation reuses the object and its one
      // connection.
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
                           default:
                             Click(MouseButton::kLeft, false);
                             break;
                         }
                       });
                     });
  }
  // Qt draws the icon at the size the notification area gives it.
  native_->setIcon(NativeIcon(Pictures()));
  native_->setToolTip(detail::ToQt(tooltip_));
  native_->show();
}

}  // namespace pelorin::gui
