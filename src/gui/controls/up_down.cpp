/*
 * Runs a pair of arrow buttons that step an integer between two limits and, if asked, show it in a
 * buddy control. Button clicks and the Up and Down keys caught in the buddy both end in Step,
 * which finds the current number, clamps or wraps the new one, stores it and writes it to the
 * buddy. With kSetBuddyInt the buddy's text is read first and position_ may lag behind it while
 * the user types.
 */
#include "gui/controls/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

#include "gui/application/qt_internal.h"
#include "platform/text_time/number_text.h"

namespace pelorin {

namespace {

constexpr int kArrowWidth = 17;

class UpDownWidget : public QWidget {
 public:
  UpDownWidget(QWidget* parent, bool horizontal) : QWidget(parent), horizontal_(horizontal) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down_->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    // NoFocus leaves the keyboard in the buddy while an arrow is clicked. A button held down
    // repeats its clicked signal, and each repeat is one more Step.
    for (QToolButton* b : {up_, down_}) {
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
    }
  }
  QToolButton* up() const { return up_; }
  QToolButton* down() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The second button takes the rounding rest, so no gap is left: a height of 21 gives 10 pixels
    // to up and 11 to down.
    if (horizontal_) {
      down_->setGeometry(0, 0, width() / 2, height());
      up_->setGeometry(width() / 2, 0, width() - width() / 2, height());
    } else {
      up_->setGeometry(0, 0, width(), height() / 2);
      down_->setGeometry(0, height() / 2, width(), height() - height() / 2);
    }
  }

 private:
  bool horizontal_;
  QToolButton* up_;
  QToolButton* down_;
};

// Up and Down pressed in the buddy step the control.
class ArrowKeyFilter : public QObject {
 public:
  explicit ArrowKeyFilter(TUpDown* owner) : owner_(owner) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) {
      return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
      return false;
    }
    // Returning true afterwards keeps the key from the buddy, which would otherwise act on it too.
    gui::detail::Guarded([&] { owner_->Step(key == Qt::Key_Up ? 1 : -1); });
    return true;
  }

 private:
  TUpDown* owner_;
};

}  // namespace

TUpDown* TUpDown::Create(gui::Control& parent, uint32_t options) {
  // Looked up before the new control is made, since afterwards the last child could be the new
  // control itself.
  gui::Control* previous =
      parent.ChildCount() > 0 ? parent.Child(parent.ChildCount() - 1) : nullptr;
  TUpDown* control = Adopt(parent, std::unique_ptr<TUpDown>(new TUpDown(parent, options)));
  if ((options & up_down::kAutoBuddy) != 0 && previous != nullptr) {
    control->SetBuddy(previous);
  }
  return control;
}

TUpDown::TUpDown(gui::Control& parent, uint32_t options)
    : gui::Control(gui::ControlKind::kUpDown, &parent,
                   new UpDownWidget(parent.Native(), (options & up_down::kHorizontal) != 0)),
      options_(options) {
  auto* w = static_cast<UpDownWidget*>(Native());
  w->setFocusPolicy(Qt::NoFocus);
  w->resize(kArrowWidth, 21);
  QObject::connect(w->up(), &QToolButton::clicked, w,
                   [this] { gui::detail::Guarded([this] { Step(1); }); });
  QObject::connect(w->down(), &QToolButton::clicked, w,
                   [this] { gui::detail::Guarded([this] { Step(-1); }); });
}

void TUpDown::SetBuddy(gui::Control* buddy) {
  if (buddy_ != nullptr && (options_ & up_down::kArrowKeys) != 0) {
    for (QObject* child : Native()->children()) {
      if (auto* filter = dynamic_cast<ArrowKeyFilter*>(child)) {
        buddy_->Native()->removeEventFilter(filter);
        delete filter;
      }
    }
  }
  buddy_ = buddy;
  if (buddy_ == nullptr) {
    return;
  }
  if ((options_ & up_down::kArrowKeys) != 0) {
    auto* filter = new ArrowKeyFilter(this);
    // As a child of the arrows' widget the filter is deleted with it, and SetBuddy can find it
    // again among the children.
    filter->setParent(Native());
    buddy_->Native()->installEventFilter(filter);
  }
  PlaceBeside();
  ShowPosition();
}

// Bounds are relative to the parent, so only a buddy with the same parent is placed. The arrows
// take their room from the buddy: with kAlignRight, one spanning 10 to 110 shrinks to 10 to 93 and
// the arrows fill 93 to 110.
void TUpDown::PlaceBeside() {
  if (buddy_ == nullptr || buddy_->Parent() != Parent()) {
    return;
  }
  const gui::Rect b = buddy_->Bounds();
  const int w = std::min(kArrowWidth, b.Width());
  if ((options_ & up_down::kAlignRight) != 0) {
    buddy_->SetBounds(b.left, b.top, b.Width() - w, b.Height());
    SetBounds(b.right - w, b.top, w, b.Height());
  } else if ((options_ & up_down::kAlignLeft) != 0) {
    buddy_->SetBounds(b.left + w, b.top, b.Width() - w, b.Height());
    SetBounds(b.left, b.top, w, b.Height());
  }
}

void TUpDown::ShowPosition() {
  if (buddy_ != nullptr && (options_ & up_down::kSetBuddyInt) != 0) {
    buddy_->SetText(std::to_string(position_));
  }
}

void TUpDown::SetPosition(int value) {
  // The limits may come in either order, but std::clamp needs the lower one first.
  position_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  ShowPosition();
}

// Needs a buddy; both callers check for one before calling.
std::optional<int> TUpDown::BuddyNumber() const {
  const std::optional<int32_t> number = ParseDecimalInt32(buddy_->Text());
  if (!number || *number < std::min(min_, max_) || *number > std::max(min_, max_)) {
    return std::nullopt;
  }
  return *number;
}

int TUpDown::GetPosition() const {
  if (buddy_ == nullptr || (options_ & up_down::kSetBuddyInt) == 0) {
    return position_;
  }
  // Unreadable or out-of-range text counts as Min here, while Step falls back to position_.
  return BuddyNumber().value_or(min_);
}

// Clamps the stored position at once: 80 becomes 50 when Max drops to 50, and raising Max again
// does not bring 80 back.
void TUpDown::SetMax(int32_t value) {
  max_ = value;
  SetPosition(position_);
}

void TUpDown::SetMin(int32_t value) {
  min_ = value;
  SetPosition(position_);
}

void TUpDown::Step(int delta) {
  if (!Enabled()) {
    return;
  }
  // A range given from high to low steps the other way.
  if (min_ > max_) {
    // With Min 10 and Max 0, the up arrow takes 5 to 4.
    delta = -delta;
  }
  const int64_t lo = std::min(min_, max_);
  const int64_t hi = std::max(min_, max_);
  // From the number the buddy shows; text that is no number of the range steps from the last
  // position.
  const bool buddy_number = buddy_ != nullptr && (options_ & up_down::kSetBuddyInt) != 0;
  const int current = buddy_number ? BuddyNumber().value_or(position_) : position_;
  // In 64 bits: a step past either end of the 32-bit range stops (or wraps) there.
  const int64_t wanted = static_cast<int64_t>(current) + delta;
  const int clamped = static_cast<int>(std::clamp(wanted, lo, hi));
  // Asked before anything is stored, so a refusal leaves both the position and the buddy's text as
  // they were.
  if (OnChanging) {
    bool allow = true;
    OnChanging(*this, current, clamped, allow);
    if (!allow) {
      return;
    }
  }
  int next = clamped;
  // Only a step beyond an end wraps: in 0 to 100, 99 goes to 100, and the next step wants 101 and
  // lands on 0.
  if ((wanted > hi || wanted < lo) && (options_ & up_down::kWrap) != 0) {
    next = static_cast<int>(wanted > hi ? lo : hi);
  }
  // Stored and shown before OnChange runs, so a handler that asks for the position gets the new
  // one.
  position_ = next;
  ShowPosition();
  if (OnChange) {
    OnChange(*this);
  }
}

}  // namespace pelorin
