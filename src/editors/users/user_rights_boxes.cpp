/*
 * Converts between rights strings and box states, with the row order of kUserRights fixing both
 * the box index and the letter order.
 */
#include "editors/users/user_rights_boxes.h"

namespace pelorin::editors {

std::string MigrateOldRights(std::string rights) {
  const size_t old = rights.find('O');
  if (old != std::string::npos) rights.replace(old, 1, "IUD");
  return rights;
}

UserRightsChecks UserRightsToBoxes(std::string_view rights) {
  UserRightsChecks checked{};
  for (size_t k = 0; k < kUserRights.size(); ++k) {
    checked[k] = rights.empty() || rights.find(kUserRights[k].letter) != std::string_view::npos;
  }
  return checked;
}

std::string BoxesToUserRights(const UserRightsChecks& checked) {
  std::string rights;
  for (size_t k = 0; k < kUserRights.size(); ++k) {
    if (checked[k]) rights += kUserRights[k].letter;
  }
  // Empty text would read back as every right; "-" matches no letter, so all boxes come back
  // unchecked.
  return rights.empty() ? "-" : rights;
}

}  // namespace pelorin::editors
