#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/controls/control.h"
#include "gui/drawing/image.h"

class QSystemTrayIcon;

namespace pelorin::gui {

class Menu;

// The program's icon in the desktop's notification area. Where the desktop has none, the icon
// keeps its state (active, image, tooltip) without showing anything, so the program behaves the
// same; Shown() tells whether it is really on screen. The desktop puts the icon back by itself
// when its panel is restarted.
class TrayIcon : public Component {
 public:
  TrayIcon();
  ~TrayIcon() override;

  // Whether the desktop has a notification area now.
  static bool Available();
  // Tests: the answer Available() gives instead of the desktop's (nullopt: the desktop's again).
  static void OverrideAvailable(std::optional<bool> available);

  bool Active() const { return active_; }
  void SetActive(bool active);
  bool Shown() const;
  // The icon (its largest picture); one given by a source is read here when it was not read
  // yet.
  const Image& Icon() const;
  void SetIcon(const Image& icon);
  // An icon read only when it is first needed (the icon shown, or Icon() asked for): reading
  // a picture may take the desktop's icon theme, which a hidden icon need not wait for.
  void SetIconSource(std::function<Image()> source);
  // The same for an icon drawn at several sizes: the notification area shows the picture that
  // fits the size it gives the icon, scaled down from the next larger one where none is made
  // for it.
  void SetIconPicturesSource(std::function<std::vector<Image>()> source);
  // The icon as the notification area draws it in a place of that size (a null image when
  // there is no icon).
  Image PictureFor(int width, int height) const;
  // Whether an icon was set, or a source for one.
  bool HasIcon() const { return !pictures_.empty() || pictures_source_ != nullptr; }
  const std::string& Tooltip() const { return tooltip_; }
  void SetTooltip(const std::string& tooltip);
  // The menu a right click opens (not owned).
  void SetMenu(Menu* menu) { menu_ = menu; }
  Menu* GetMenu() const { return menu_; }

  // A click of the icon (double_click for the second click of a double click). The right
  // button opens the menu after the handler ran.
  std::function<void(TrayIcon&, MouseButton button, bool double_click)> OnMouse;
  // Acts as the user would (tests, and desktops that report clicks some other way).
  void Click(MouseButton button, bool double_click);

 private:
  void Update();
  // The pictures, read from the source when first needed; largest last.
  const std::vector<Image>& Pictures() const;
  std::unique_ptr<QSystemTrayIcon> native_;
  bool active_ = false;
  mutable std::vector<Image> pictures_;
  mutable std::function<std::vector<Image>()> pictures_source_;
  std::string tooltip_;
  Menu* menu_ = nullptr;
};

inline TrayIcon* NewTrayIcon(Control& owner) { return owner.Own(std::make_unique<TrayIcon>()); }

}  // namespace pelorin::gui
