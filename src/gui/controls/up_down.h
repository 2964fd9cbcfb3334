#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "gui/controls/control.h"

namespace pelorin {

// Options of NewUpDown, combined with "|".
namespace up_down {
constexpr uint32_t kWrap = 1u << 0;         // going past an end continues at the other
constexpr uint32_t kSetBuddyInt = 1u << 1;  // the buddy shows the position (and gives it back)
constexpr uint32_t kAlignRight = 1u << 2;   // stands at the buddy's right edge, inside it
constexpr uint32_t kAlignLeft = 1u << 3;    // stands at the buddy's left edge, inside it
constexpr uint32_t kAutoBuddy = 1u << 4;    // the control made just before becomes the buddy
constexpr uint32_t kArrowKeys = 1u << 5;    // Up and Down in the buddy step the position
constexpr uint32_t kHorizontal = 1u << 6;   // left and right arrows
}  // namespace up_down

// A spin control: two arrows stepping a position within [Min, Max] (any 32-bit range), usually
// beside an edit (its buddy) that shows the number. Binding a buddy that shows the number writes
// the position into it: a caller that fills the buddy itself does so after binding it.
class TUpDown : public gui::Control {
 public:
  static TUpDown* Create(gui::Control& parent, uint32_t options);
  void SetBuddy(gui::Control* buddy);
  gui::Control* Buddy() const { return buddy_; }
  void SetPosition(int value);
  // With a buddy that shows the number: the number it holds, or Min when it holds no number of
  // the range.
  int GetPosition() const;
  void SetMax(int32_t value);
  void SetMin(int32_t value);
  int32_t Max() const { return max_; }
  int32_t Min() const { return min_; }
  // What a click on an arrow does (delta +1 for up or right, -1 for down or left).
  void Step(int delta);

  // Before the position changes by a click or key: the current and the new position (already
  // kept within the range); allow = false cancels the change.
  std::function<void(TUpDown& sender, int old_position, int new_position, bool& allow)> OnChanging;

 private:
  TUpDown(gui::Control& parent, uint32_t options);
  void ShowPosition();
  void PlaceBeside();
  // The number the buddy shows when it is one of the range.
  std::optional<int> BuddyNumber() const;
  uint32_t options_;
  gui::Control* buddy_ = nullptr;
  int32_t max_ = 100;
  int32_t min_ = 0;
  int position_ = 0;
};

inline TUpDown* NewUpDown(gui::Control& parent, uint32_t options) {
  return TUpDown::Create(parent, options);
}

}  // namespace pelorin
