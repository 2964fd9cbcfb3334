#pragma once

// The Allow and Deny boxes of the permissions dialog for one permission entry: which boxes are
// shown checked and enabled, and which letters the boxes give back to the entry.

#include <array>
#include <string>
#include <string_view>

namespace pelorin {

class TPwdPermission;

namespace editors {

// The rights of an item, one row each in this order.
inline constexpr std::string_view kItemRightLetters = "IUDVMLSF";
inline constexpr size_t kItemRightRows = kItemRightLetters.size();

struct RightBox {
  bool checked = false;
  bool enabled = false;
};

struct EntryRightsBoxes {
  std::array<RightBox, kItemRightRows> allow{};
  std::array<RightBox, kItemRightRows> deny{};
};

// The boxes for `entry` (none: every box unchecked and disabled). Allowed letters that are
// empty or hold "A" mean everything is allowed: every Allow box is checked and disabled, only
// the Deny boxes can change. `editable` is false while the permissions are inherited or the
// dialog is read-only; then every box is disabled.
[[nodiscard]] EntryRightsBoxes EntryRightsToBoxes(const TPwdPermission* entry, bool editable);

// Writes the boxes back into the entry: the letters of the checked enabled boxes in row order,
// "-" when no Allow box is checked. An all-allowed entry (its checked Allow boxes disabled)
// keeps its allowed letters. Letters that have no box here (such as "P", print and export)
// are kept after the boxes' letters, since the engine's rights checks use them.
void BoxesToEntryRights(const EntryRightsBoxes& boxes, TPwdPermission& entry);

// The letters of `letters` outside kItemRightLetters, "A" and "-", in their order.
[[nodiscard]] std::string LettersWithoutBox(std::string_view letters);

}  // namespace editors
}  // namespace pelorin
