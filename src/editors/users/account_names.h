#pragma once

// Checking the operating-system account names typed into the user and group editor: each name
// is completed with its domain and gets its SID and kind, and several names separated by ";"
// pass or fail together.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::editors {

struct VerifiedAccount {
  std::string name;  // "DOMAIN\name" as the system spells it
  std::string sid;   // binary
  uint8_t kind = 0;  // kUserKindWindowsUser or kUserKindWindowsGroup
};

struct AccountCheck {
  bool ok = false;
  VerifiedAccount account;
  std::string error;  // the message to show when not ok
};

// One name through the system's accounts. A bare name that is not found is tried again with
// the logon domain in front.
[[nodiscard]] AccountCheck VerifyWindowsAccount(std::string_view name);

using AccountVerifier = std::function<AccountCheck(std::string_view name)>;

struct AccountNamesCheck {
  bool ok = false;
  std::vector<VerifiedAccount> accounts;  // every name, when ok
  std::string error;                      // the failed name's message
  // For the editor shown again: the names completed so far, then the failed one and those not
  // yet checked, all separated by ";".
  std::string reshown;
};

// Splits at ";" (each part trimmed, empty parts skipped) and checks each part in turn, stopping
// at the first that fails.
[[nodiscard]] AccountNamesCheck VerifyAccountNames(std::string_view text,
                                                   const AccountVerifier& verify);

}  // namespace pelorin::editors
