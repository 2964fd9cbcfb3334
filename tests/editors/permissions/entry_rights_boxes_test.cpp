/*
 * Checks the translation between an entry's allowed and denied right letters and the two columns
 * of check boxes that show them. EntryRightsToBoxes turns the two strings into a checked and an
 * enabled state per box, and BoxesToEntryRights writes the boxes back into the entry. The first
 * test covers the way to the boxes, the second goes there and back with clicks in between. The row
 * order in kItemRightLetters ties a letter to its box.
 */
#include "editors/permissions/entry_rights_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/users/permissions.h"

namespace pelorin::editors {
namespace {

// The letters of the boxes that are checked, and of those that are enabled, in row order.
std::string Letters(const std::array<RightBox, kItemRightRows>& boxes, bool enabled) {
  std::string letters;
  for (size_t row = 0; row < kItemRightRows; ++row) {
    if (enabled ? boxes[row].enabled : boxes[row].checked) letters += kItemRightLetters[row];
  }
  return letters;
}

TEST(EntryRightsBoxesTest, EntryLettersShowOnTheBoxes) {
  struct Case {
    const char* allowed;
    const char* denied;
    bool editable;
    const char* allow_checked;
    const char* allow_enabled;
    const char* deny_checked;
    const char* deny_enabled;
  };
  const std::vector<Case> cases = {
      {"", "", true, "IUDVMLSF", "", "", "IUDVMLSF"},
      {"A", "V", true, "IUDVMLSF", "", "V", "IUDVMLSF"},
      {"-", "", true, "", "IUDVMLSF", "", "IUDVMLSF"},
      {"FVI", "MS", true, "IVF", "IUDVMLSF", "MS", "IUDVMLSF"},
      {"IUP", "", true, "IU", "IUDVMLSF", "", "IUDVMLSF"},
      {"IU", "D", false, "IU", "", "D", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.allowed) + "/" + c.denied);
    TPwdPermissionsList list(nullptr);
    const EntryRightsBoxes boxes =
        EntryRightsToBoxes(list.AddNew(TGuid{}, c.allowed, c.denied), c.editable);
    EXPECT_EQ(Letters(boxes.allow, false), c.allow_checked);
    EXPECT_EQ(Letters(boxes.allow, true), c.allow_enabled);
    EXPECT_EQ(Letters(boxes.deny, false), c.deny_checked);
    EXPECT_EQ(Letters(boxes.deny, true), c.deny_enabled);
  }
  // Without an entry nothing is checked or enabled, even though editable is true.
  const EntryRightsBoxes none = EntryRightsToBoxes(nullptr, true);
  EXPECT_EQ(Letters(none.allow, false) + Letters(none.allow, true) + Letters(none.deny, false) +
                Letters(none.deny, true),
            "");
}

TEST(EntryRightsBoxesTest, BoxesGiveBackRowOrderLettersAndKeepWhatHasNoBox) {
  struct Case {
    const char* what;
    const char* allowed;
    const char* denied;
    const char* toggle_allow;  // letters whose Allow box is clicked, in click order
    const char* toggle_deny;
    const char* stored_allowed;
    const char* stored_denied;
  };
  const std::vector<Case> cases = {
      {"all allowed keeps its letters", "", "", "", "FV", "", "VF"},
      {"\"A\" stays \"A\"", "A", "", "I", "", "A", ""},
      {"clicks in any order store in row order", "-", "", "FVI", "SU", "IVF", "US"},
      {"no Allow box left stores \"-\"", "IU", "D", "UI", "D", "-", ""},
      {"print and export stays allowed", "IP", "", "V", "", "IVP", ""},
      {"only a letter without box", "IP", "", "I", "", "P", ""},
      {"a denied letter without box stays", "I", "PV", "", "V", "I", "P"},
      {"an old \"O\" is no box either", "IO", "", "", "", "IO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPwdPermissionsList list(nullptr);
    TPwdPermission* entry = list.AddNew(TGuid{}, c.allowed, c.denied);
    EntryRightsBoxes boxes = EntryRightsToBoxes(entry, true);
    auto toggle = [](std::array<RightBox, kItemRightRows>& row_boxes, const char* letters) {
      for (const char* l = letters; *l != '\0'; ++l) {
        // A letter without a box would make find return npos and index past the array, so the
        // toggle strings may hold box letters only.
        RightBox& box = row_boxes[kItemRightLetters.find(*l)];
        // A locked box ignores the click, which is how "A" survives a click on I.
        if (box.enabled) box.checked = !box.checked;
      }
    };
    toggle(boxes.allow, c.toggle_allow);
    toggle(boxes.deny, c.toggle_deny);
    BoxesToEntryRights(boxes, *entry);
    EXPECT_EQ(entry->Rights(), c.stored_allowed);
    EXPECT_EQ(entry->DeniedRights(), c.stored_denied);
  }
}

}  // namespace
}  // namespace pelorin::editors
