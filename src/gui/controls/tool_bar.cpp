/*
 * Wraps a QToolBar and keeps one Entry per button or separator in buttons_, so that an index means
 * the same place in both. A click reaches the QAction, whose handler looks up the entry and runs
 * either its linked action or OnButtonClick. Icons are rebuilt from the stored image number
 * whenever that number or the image lists change. Setters ignore an index out of range, and the
 * getters answer it with false, 0 or an empty string.
 */
#include "gui/controls/tool_bar.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "gui/application/qt_internal.h"
#include "gui/drawing/image_list.h"
#include "gui/menus_keys/action.h"

namespace pelorin::gui {

namespace {
QToolBar* W(const Control* c) { return static_cast<QToolBar*>(c->Native()); }
}  // namespace

// The QAction belongs to the toolbar widget; the rest is what Qt does not keep for us. The image
// number stays here so that UpdateIcon can build the icon again from other lists.
struct ToolBar::Entry {
  QAction* action = nullptr;
  bool separator = false;
  bool drop_down = false;
  int image = -1;
  int width = 0;
  Action* linked = nullptr;  // runs instead of OnButtonClick when set
};

ToolBar* ToolBar::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<ToolBar>(new ToolBar(parent)));
}

ToolBar::ToolBar(Control& parent)
    : Control(ControlKind::kToolBar, &parent, new QToolBar(parent.Native())) {
  QToolBar* bar = W(this);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->resize(200, 29);
}

// Defined here because destroying buttons_ needs the complete Entry type, which the header only
// declares.
ToolBar::~ToolBar() { detail::BlockHandlers block; }

int ToolBar::AddButton(const std::string& caption, int image, const std::string& hint,
                       bool drop_down, bool check) {
  QToolBar* bar = W(this);
  auto entry = std::make_unique<Entry>();
  entry->action = bar->addAction(detail::ToQt(caption));
  // Without a hint the caption serves as one: "Save" with an empty hint shows "Save".
  entry->action->setToolTip(detail::ToQt(hint.empty() ? caption : hint));
  entry->action->setCheckable(check);
  entry->drop_down = drop_down;
  entry->image = image;
  // Taken before the entry is appended, so it is the place the entry will get: with 2 entries
  // present, the new one is 2. The handlers capture this number, which holds only while entries
  // are neither removed nor reordered.
  const int index = ButtonCount();
  QObject::connect(entry->action, &QAction::triggered, bar, [this, index] {
    detail::Guarded([&] {
      // Read at each click, so a link set or cleared after AddButton takes effect. A linked action
      // replaces OnButtonClick; the two never both run.
      if (Action* linked = buttons_[static_cast<size_t>(index)]->linked) {
        linked->Execute();
      } else if (OnButtonClick) {
        OnButtonClick(*this, index);
      }
    });
  });
  if (drop_down) {
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(entry->action))) {
      button->setPopupMode(QToolButton::MenuButtonPopup);
      // The arrow asks the program for its menu; an empty menu keeps the arrow shown.
      auto* menu = new QMenu(button);
      button->setMenu(menu);
      QObject::connect(menu, &QMenu::aboutToShow, bar, [this, index, menu] {
        detail::Guarded([&] {
          if (OnDropDown) {
            OnDropDown(*this, index);
          }
        });
        menu->close();
      });
    }
  }
  // The entry has to be in the list before UpdateIcon, which finds it by index.
  buttons_.push_back(std::move(entry));
  UpdateIcon(index);
  return index;
}

// Separators use up a number: button, separator, button are 0, 1 and 2.
int ToolBar::AddSeparator() {
  auto entry = std::make_unique<Entry>();
  entry->action = W(this)->addSeparator();
  entry->separator = true;
  buttons_.push_back(std::move(entry));
  return ButtonCount() - 1;
}

bool ToolBar::IsSeparator(int index) const {
  return index >= 0 && index < ButtonCount() && buttons_[static_cast<size_t>(index)]->separator;
}

bool ToolBar::IsDropDown(int index) const {
  return index >= 0 && index < ButtonCount() && buttons_[static_cast<size_t>(index)]->drop_down;
}

void ToolBar::SetButtonEnabled(int index, bool enabled) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->action->setEnabled(enabled);
  }
}

bool ToolBar::ButtonEnabled(int index) const {
  return index >= 0 && index < ButtonCount() &&
         buttons_[static_cast<size_t>(index)]->action->isEnabled();
}

// Changing the mark from code does not emit triggered, so neither the linked action nor
// OnButtonClick runs.
void ToolBar::SetButtonChecked(int index, bool checked) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->action->setChecked(checked);
  }
}

bool ToolBar::ButtonChecked(int index) const {
  return index >= 0 && index < ButtonCount() &&
         buttons_[static_cast<size_t>(index)]->action->isChecked();
}

void ToolBar::SetButtonVisible(int index, bool visible) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->action->setVisible(visible);
  }
}

void ToolBar::SetButtonImage(int index, int image) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->image = image;
    UpdateIcon(index);
  }
}

// The hint is separate: one that AddButton took from a non-empty old caption stays as it was.
void ToolBar::SetButtonCaption(int index, const std::string& caption) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->action->setText(detail::ToQt(caption));
  }
}

void ToolBar::SetButtonHint(int index, const std::string& hint) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->action->setToolTip(detail::ToQt(hint));
  }
}

std::string ToolBar::ButtonHint(int index) const {
  return index >= 0 && index < ButtonCount()
             ? detail::FromQt(buttons_[static_cast<size_t>(index)]->action->toolTip())
             : std::string();
}

void ToolBar::SetButtonWidth(int index, int width) {
  if (index < 0 || index >= ButtonCount()) {
    return;
  }
  Entry& e = *buttons_[static_cast<size_t>(index)];
  e.width = width;
  if (QWidget* button = W(this)->widgetForAction(e.action)) {
    if (width > 0) {
      button->setFixedWidth(width);
    } else {
      // setFixedWidth sets both the minimum and the maximum, so both must be lifted before the
      // button can follow its content again.
      button->setMinimumWidth(0);
      button->setMaximumWidth(QWIDGETSIZE_MAX);
    }
  }
}

// A fixed width is returned as stored; otherwise the answer is the width the button would like,
// not the one it has on screen.
int ToolBar::ButtonWidth(int index) const {
  if (index < 0 || index >= ButtonCount()) {
    return 0;
  }
  const Entry& e = *buttons_[static_cast<size_t>(index)];
  if (e.width > 0) {
    return e.width;
  }
  QWidget* button = W(this)->widgetForAction(e.action);
  return button != nullptr ? button->sizeHint().width() : 0;
}

// The pointer is not owned and is used at click time, so the action must live as long as the link.
// Null gives the clicks back to OnButtonClick.
void ToolBar::SetButtonAction(int index, Action* action) {
  if (index >= 0 && index < ButtonCount()) {
    buttons_[static_cast<size_t>(index)]->linked = action;
  }
}

// Both lists are kept as plain pointers and read again by later icon updates, so they must outlive
// their use here. The icon size follows the normal list alone.
void ToolBar::SetImages(ImageList* images, ImageList* disabled_images) {
  images_ = images;
  disabled_images_ = disabled_images;
  if (images != nullptr) {
    W(this)->setIconSize(QSize(images->ImageSize().width, images->ImageSize().height));
  }
  for (int i = 0; i < ButtonCount(); ++i) {
    UpdateIcon(i);
  }
}

void ToolBar::UpdateIcon(int index) {
  Entry& e = *buttons_[static_cast<size_t>(index)];
  // Without a normal list the action keeps the icon it has.
  if (e.separator || images_ == nullptr) {
    return;
  }
  QIcon icon;
  const Image normal = images_->Get(e.image);
  if (!normal.IsNull()) {
    icon.addPixmap(QPixmap::fromImage(normal.Native()), QIcon::Normal);
  }
  // The same number is used in both lists: image 3 takes its disabled picture from place 3 of the
  // second list. If there is none, Qt derives a greyed one from the normal picture.
  if (disabled_images_ != nullptr) {
    const Image disabled = disabled_images_->Get(e.image);
    if (!disabled.IsNull()) {
      icon.addPixmap(QPixmap::fromImage(disabled.Native()), QIcon::Disabled);
    }
  }
  e.action->setIcon(icon);
}

void ToolBar::SetShowCaptions(bool on) {
  W(this)->setToolButtonStyle(on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

// Going through the QAction gives the same effects as a real click: a checkable button changes its
// mark first, and a disabled one does nothing.
void ToolBar::ClickButton(int index) {
  if (index >= 0 && index < ButtonCount() && !buttons_[static_cast<size_t>(index)]->separator) {
    buttons_[static_cast<size_t>(index)]->action->trigger();
  }
}

}  // namespace pelorin::gui
