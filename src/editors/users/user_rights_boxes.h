#pragma once

// The ten rights boxes of the user and group editor: a rights string shown on the boxes and the
// boxes' letters given back.

#include <array>
#include <string>
#include <string_view>

namespace pelorin::editors {

struct UserRightRow {
  char letter;
  const char* caption;
};

// The rights of users and groups, in box order; box 0 is the administrator.
inline constexpr std::array<UserRightRow, 10> kUserRights = {{
    {'A', "Administrator"},
    {'I', "Insert data"},
    {'U', "Modify data"},
    {'D', "Delete data"},
    {'V', "View passwords"},
    {'M', "View passwords in lists"},
    {'P', "Print and export"},
    {'L', "Modify files"},
    {'S', "Extract files"},
    {'F', "Form filling"},
}};

using UserRightsChecks = std::array<bool, kUserRights.size()>;

// An old "O" (its first occurrence) stands for "IUD".
[[nodiscard]] std::string MigrateOldRights(std::string rights);
// Every box checked for empty rights, else the boxes of the letters the rights hold.
[[nodiscard]] UserRightsChecks UserRightsToBoxes(std::string_view rights);
// The letters of the checked boxes in box order, "-" when none is checked.
[[nodiscard]] std::string BoxesToUserRights(const UserRightsChecks& checked);

}  // namespace pelorin::editors
