#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// Addresses the record window opens with ">": web, FTP and mail addresses, or a text without
// a scheme (taken as a web address). Anything else (local files, programs, other schemes) is
// refused: the text comes from the database, possibly from another user.
bool IsOpenableAddress(std::string_view text);

// Whole days from today to a date (dates without their time); 0 for a date in the past.
int32_t DaysUntil(double date, double today);

}  // namespace pelorin
