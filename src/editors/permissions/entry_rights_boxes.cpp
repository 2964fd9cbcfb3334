/*
 * Converts between the letter strings of a permission entry and the rows of Allow and Deny boxes.
 * Both directions walk kItemRightLetters, so a row number stands for the same letter each way.
 */
#include "editors/permissions/entry_rights_boxes.h"

#include "database/users/permissions.h"

namespace pelorin::editors {

namespace {

bool Has(std::string_view letters, char letter) {
  return letters.find(letter) != std::string_view::npos;
}

}  // namespace

std::string LettersWithoutBox(std::string_view letters) {
  std::string kept;
  for (const char letter : letters) {
    // The check against `kept` drops repeats: "PIAP-" gives "P".
    if (letter == 'A' || letter == '-' || Has(kItemRightLetters, letter) || Has(kept, letter)) {
      continue;
    }
    kept += letter;
  }
  return kept;
}

EntryRightsBoxes EntryRightsToBoxes(const TPwdPermission* entry, bool editable) {
  EntryRightsBoxes boxes;
  if (entry == nullptr) return boxes;
  const std::string& allowed = entry->Rights();
  // An empty string counts as everything allowed, while "-" holds none of the row letters and
  // leaves every Allow box unchecked.
  const bool all_allowed = allowed.empty() || Has(allowed, 'A');
  for (size_t row = 0; row < kItemRightRows; ++row) {
    const char letter = kItemRightLetters[row];
    boxes.deny[row] = {Has(entry->DeniedRights(), letter), editable};
    boxes.allow[row] = {all_allowed || Has(allowed, letter), editable && !all_allowed};
  }
  return boxes;
}

void BoxesToEntryRights(const EntryRightsBoxes& boxes, TPwdPermission& entry) {
  std::string allowed;
  std::string denied;
  bool keep = false;
  for (size_t row = 0; row < kItemRightRows; ++row) {
    const char letter = kItemRightLetters[row];
    if (boxes.allow[row].checked) {
      if (boxes.allow[row].enabled) {
        allowed += letter;
      } else {
        keep = true;
      }
    }
    if (boxes.deny[row].checked) {
      if (boxes.deny[row].enabled) {
        denied += letter;
      } else {
        keep = true;
      }
    }
  }
  // Denials are written before the early return, so they can change on an all-allowed entry too.
  entry.SetDeniedRights(denied + LettersWithoutBox(entry.DeniedRights()));
  if (keep) return;
  allowed += LettersWithoutBox(entry.Rights());
  // Storing an empty string would turn "nothing allowed" into "everything allowed" on the next
  // read.
  entry.SetRights(allowed.empty() ? "-" : allowed);
}

}  // namespace pelorin::editors
